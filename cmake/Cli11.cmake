# CLI11 reads every program's command line and writes its help: Debian's libcli11-dev,
# header-only. The Windows build uses the same headers: they are copied into its build
# folder, so that no other header of this machine reaches the cross-compiler.
if(CMAKE_CROSSCOMPILING AND WIN32)
    find_path(ARES_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH
              NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(COPY ${ARES_CLI11_INCLUDE_DIR}/CLI DESTINATION ${CMAKE_BINARY_DIR}/cli11)
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                                                  ${CMAKE_BINARY_DIR}/cli11)
else()
    find_package(CLI11 2.1 REQUIRED CONFIG)
endif()
