# Installing: the program and its helper in bin/, the data pack in share/tessaria/, and the
# desktop integration (entry, icons, MIME type, AppStream metadata, manual page).
include(GNUInstallDirs)

install(TARGETS tessaria tessaria-metafile tessaria-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The face finder module, opened by the program when faces are first asked for.
if(TARGET tessaria-faces)
  install(TARGETS tessaria-faces LIBRARY DESTINATION ${TESSARIA_FACES_DIR})
endif()
if(TARGET tessaria-faces-avx2)
  install(TARGETS tessaria-faces-avx2 LIBRARY DESTINATION ${TESSARIA_FACES_DIR})
endif()

foreach(folder Albums Captions Cards Compos Covers Decor Decos Help Icons Masks Patterns Plasma Prewe SFrames
               Samples Templates Textures)
  install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder} DESTINATION ${CMAKE_INSTALL_DATADIR}/tessaria)
endforeach()

set(TESSARIA_ID org.tessaria.Tessaria)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/${TESSARIA_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/${TESSARIA_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/${TESSARIA_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Icons/tessaria.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${TESSARIA_ID}.svg)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Icons/tessaria-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${TESSARIA_ID}.png)
endforeach()
# Manual pages and the changelog compressed as Debian ships them (man and zless read them as they are).
find_program(GZIP gzip REQUIRED)
set(TESSARIA_GZ_DIR ${CMAKE_BINARY_DIR}/gz)
set(TESSARIA_GZ_FILES)
foreach(src docs/tessaria.1 docs/tessaria-cli.1 docs/tessaria-metafile.1 docs/changelog)
  get_filename_component(name ${src} NAME)
  add_custom_command(OUTPUT ${TESSARIA_GZ_DIR}/${name}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARIA_GZ_DIR}
                     COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/${src} > ${TESSARIA_GZ_DIR}/${name}.gz
                     DEPENDS ${PROJECT_SOURCE_DIR}/${src} VERBATIM)
  list(APPEND TESSARIA_GZ_FILES ${TESSARIA_GZ_DIR}/${name}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${TESSARIA_GZ_FILES})
install(FILES ${TESSARIA_GZ_DIR}/tessaria.1.gz ${TESSARIA_GZ_DIR}/tessaria-cli.1.gz ${TESSARIA_GZ_DIR}/tessaria-metafile.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TESSARIA_GZ_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaria)
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaria)
