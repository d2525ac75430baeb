# The web board's libraries, both header-only: Boost (Asio and Beast, Debian's libboost-dev) and
# nlohmann-json (nlohmann-json3-dev). The Windows build compiles the very headers the Linux build
# uses: its build folder has a folder of links to them, and that folder holds nothing else, so
# that no other header of this machine reaches the cross-compiler. Links rather than a copy:
# Boost's headers are 160 MB, and a link cannot fall behind the installed package.
set(ARES_BOOST_MINIMUM 1.74)
if(CMAKE_CROSSCOMPILING AND WIN32)
    set(ARES_BOARD_HEADERS ${CMAKE_BINARY_DIR}/board-headers)
    find_path(ARES_BOOST_INCLUDE_DIR boost/version.hpp PATHS /usr/include NO_DEFAULT_PATH
              NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    find_path(ARES_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
              NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(MAKE_DIRECTORY ${ARES_BOARD_HEADERS})
    file(CREATE_LINK ${ARES_BOOST_INCLUDE_DIR}/boost ${ARES_BOARD_HEADERS}/boost SYMBOLIC)
    file(CREATE_LINK ${ARES_JSON_INCLUDE_DIR}/nlohmann ${ARES_BOARD_HEADERS}/nlohmann SYMBOLIC)

    # The version find_package checks in the Linux build.
    file(STRINGS ${ARES_BOARD_HEADERS}/boost/version.hpp boost_version
         REGEX "^#define BOOST_VERSION [0-9]+")
    string(REGEX REPLACE ".* ([0-9]+)$" "\\1" boost_version "${boost_version}")
    math(EXPR boost_major "${boost_version} / 100000")
    math(EXPR boost_minor "${boost_version} / 100 % 1000")
    if("${boost_major}.${boost_minor}" VERSION_LESS ARES_BOOST_MINIMUM)
        message(FATAL_ERROR "The web board needs Boost ${ARES_BOOST_MINIMUM}; "
                            "${ARES_BOOST_INCLUDE_DIR} has ${boost_major}.${boost_minor}")
    endif()

    add_library(Boost::headers INTERFACE IMPORTED)
    set_target_properties(Boost::headers PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${ARES_BOARD_HEADERS})
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${ARES_BOARD_HEADERS})
else()
    find_package(Boost ${ARES_BOOST_MINIMUM} REQUIRED)
    find_package(nlohmann_json REQUIRED)
endif()
