# The Debian package ares-capture_VERSION_ARCH.deb: both programs, the icon, the desktop entry,
# the AppStream metainfo, manual pages and the package's documents. In a build folder:
#   cpack -G DEB            (tools/make-deb configures, builds and packs in one go)
# Dependencies are computed from the binaries (dpkg-shlibdeps) plus what the windows need at
# run time and no binary names.

set(ARES_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package-files)
set(ARES_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/ares-capture)
set(ARES_MAN_PAGES)

find_program(ARES_HELP2MAN help2man)
if(ARES_HELP2MAN)
    add_custom_command(
        OUTPUT ${ARES_PACKAGE_FILES}/ares-capture-cli.1.gz
        COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:ares-capture-cli> -DHELP2MAN=${ARES_HELP2MAN}
                -DVERSION=${PROJECT_VERSION} -DOUTPUT=${ARES_PACKAGE_FILES}/ares-capture-cli.1.gz
                -P ${PROJECT_SOURCE_DIR}/cmake/CliManPage.cmake
        DEPENDS ares-capture-cli ${PROJECT_SOURCE_DIR}/cmake/CliManPage.cmake
        COMMENT "Writing the manual page of ares-capture-cli")
    list(APPEND ARES_MAN_PAGES ${ARES_PACKAGE_FILES}/ares-capture-cli.1.gz)
else()
    message(STATUS "help2man not found: no manual page for ares-capture-cli (tools/setup installs it)")
endif()

if(TARGET ares-capture)
    configure_file(${PROJECT_SOURCE_DIR}/data/ares-capture.1.in ${ARES_PACKAGE_FILES}/ares-capture.1 @ONLY)
    add_custom_command(
        OUTPUT ${ARES_PACKAGE_FILES}/ares-capture.1.gz
        COMMAND gzip -9nkf ${ARES_PACKAGE_FILES}/ares-capture.1
        DEPENDS ${ARES_PACKAGE_FILES}/ares-capture.1
        COMMENT "Compressing the manual page of ares-capture")
    list(APPEND ARES_MAN_PAGES ${ARES_PACKAGE_FILES}/ares-capture.1.gz)
    install(FILES ${PROJECT_SOURCE_DIR}/data/org.aresdatacapture.AresCapture.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

if(TARGET ares-capture-board)
    configure_file(${PROJECT_SOURCE_DIR}/data/ares-capture-board.1.in
                   ${ARES_PACKAGE_FILES}/ares-capture-board.1 @ONLY)
    add_custom_command(
        OUTPUT ${ARES_PACKAGE_FILES}/ares-capture-board.1.gz
        COMMAND gzip -9nkf ${ARES_PACKAGE_FILES}/ares-capture-board.1
        DEPENDS ${ARES_PACKAGE_FILES}/ares-capture-board.1
        COMMENT "Compressing the manual page of ares-capture-board")
    list(APPEND ARES_MAN_PAGES ${ARES_PACKAGE_FILES}/ares-capture-board.1.gz)
endif()

add_custom_command(
    OUTPUT ${ARES_PACKAGE_FILES}/changelog.gz
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/data/changelog > ${ARES_PACKAGE_FILES}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/data/changelog
    COMMENT "Compressing the package's changelog")
add_custom_target(ares_package_files ALL DEPENDS ${ARES_MAN_PAGES} ${ARES_PACKAGE_FILES}/changelog.gz)
install(FILES ${ARES_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright ${ARES_PACKAGE_FILES}/changelog.gz
        DESTINATION ${ARES_DOC_DIR})

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE ARES_DEB_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT ARES_DEB_ARCH)
    set(ARES_DEB_ARCH amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ares-capture)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ARES Data Capture developers")
set(CPACK_PACKAGE_CONTACT "ARES Data Capture developers <timing-desk@aresdatacapture.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "capture an ARES swimming timing console's results")
set(CPACK_PACKAGE_DESCRIPTION
    "The timing desk's link between an ARES swimming timing console and the
meet management software: it polls the console's serial line, shows the
latest result of every lane on a ten-lane board and appends every lane
time to the meet's results database (a SQLite file or a PostgreSQL
server). ares-capture is the desktop program, ares-capture-cli the same
capture without windows, with a replay of saved logs and a console
simulator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME ${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${ARES_DEB_ARCH}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ARES_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The faces the windows ask for, and Qt's display plugins, which no binary links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-liberation2, qt6-qpa-plugins")
include(CPack)

if(BUILD_TESTING)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/package ${CMAKE_BINARY_DIR}/tests/package)
endif()
