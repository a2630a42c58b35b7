# Installing: the program and its helper in bin/, the data pack in share/tessaria/, and the
# desktop integration (entry, icons, MIME type, AppStream metadata, manual page).
include(GNUInstallDirs)

install(TARGETS tessaria tessaria-metafile tessaria-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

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
install(FILES ${PROJECT_SOURCE_DIR}/docs/tessaria.1 ${PROJECT_SOURCE_DIR}/docs/tessaria-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
