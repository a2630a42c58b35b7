# The Debian package: `make deb` (cpack -G DEB in the release build) gives
# tessaria_<version>_<arch>.deb installing under /usr, its dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaria)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tessaria")
set(CPACK_PACKAGE_CONTACT "Tessaria developers <developers@tessaria.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo collage editor")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tessaria.example.org")
# The synopsis is the summary above; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tessaria puts photos on a canvas as layers that can be moved, sized, turned\nand ordered, and decorated with masks, frames, shadows, halos, borders, crops\nand perspective. Collages are saved as layered projects, exported as pictures\nor printed; a templates wizard, an auto collage and the tessaria-cli command\nbuild whole collages.")
# Beside what dpkg-shlibdeps finds: libheif and libavif are opened when a HEIF/AVIF picture is first read,
# and Qt needs its platform plugins to open a window. The libraries that are opened on first use
# (src/core/CMakeLists.txt) are not among the programs' links either.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libheif1, libavif15, qt6-qpa-plugins")
if(TESSARIA_LAZY_LIBRARIES_USED)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libjpeg62-turbo, libtiff6, libgif7, libwebp7, libwebpdemux2, libwebpmux3, libexif12,"
         " libimagequant0, liblcms2-2, libcairo2, libqt6svg6, libqt6printsupport6")
endif()
include(CPack)
