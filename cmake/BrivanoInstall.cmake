# Installation and the Debian package: the two programs, the desktop entry, the icon, the
# AppStream metainfo and the documents. `cmake --install build [--prefix DIR]` (DESTDIR is
# honoured); `cpack -G DEB` in the build folder, or `make install`/`make package` at the top.
include(GNUInstallDirs)

set(BRIVANO_SCREENSHOT_URL "${BRIVANO_WEBSITE_URL}/screenshot.png" CACHE STRING
    "Where software centres fetch the screenshot (the README's docs/screenshot.png)")

install(TARGETS brivano brivano-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(data ${PROJECT_SOURCE_DIR}/data)
configure_file(${data}/brivano.desktop.in ${PROJECT_BINARY_DIR}/data/${BRIVANO_APP_ID}.desktop
               @ONLY)
configure_file(${data}/brivano.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/data/${BRIVANO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/data/${BRIVANO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/data/${BRIVANO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${data}/icons/brivano.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${BRIVANO_APP_ID}.svg)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${data}/icons/hicolor/${size}x${size}/apps/icon.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${BRIVANO_APP_ID}.png)
endforeach()
# The help pages are compiled into the program, which shows them wherever it is installed.
install(FILES README.md LICENSE docs/screenshot.png DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brivano)

# The Debian package. Its library dependencies are read from the programs by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brivano)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KELDORA")
set(CPACK_PACKAGE_CONTACT "${BRIVANO_SUPPORT_EMAIL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music-practice player: slower or faster at the same pitch, loops")
set(CPACK_PACKAGE_DESCRIPTION
    "Brivano plays audio files slower or faster without changing the pitch, shifts the pitch,\
 and loops a passage between a start and an end pointer, with thirty named loops per file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found at run time rather than linked: the ALSA plugins reach PulseAudio and PipeWire, and
# dbus-send shows a file in the file manager.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2-plugins, dbus-bin")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRIVANO_WEBSITE_URL}")
include(CPack)

# The install tree, the validators and the package (tests/install/check-install.sh).
add_test(NAME install_tree
         COMMAND ${PROJECT_SOURCE_DIR}/tests/install/check-install.sh ${PROJECT_BINARY_DIR}
                 ${BRIVANO_APP_ID} --package)
set_tests_properties(install_tree PROPERTIES LABELS install TIMEOUT 600)
