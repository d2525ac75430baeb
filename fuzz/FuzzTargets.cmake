# The fuzz targets: for each, its sources and the libraries it links. The libFuzzer build in
# this folder and the corpus replay in the normal test suite both read this list.
set(ARES_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(ARES_FUZZ_REPO ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(ARES_FUZZ_TARGETS
    fuzz_framing
    fuzz_capture_session
    fuzz_settings_file
    fuzz_drive_map
    fuzz_file_dialog_input
    fuzz_stored_query
)

set(fuzz_framing_SOURCES ${ARES_FUZZ_DIR}/FuzzFraming.cpp)
set(fuzz_framing_LIBS ares_capture)

set(fuzz_capture_session_SOURCES
    ${ARES_FUZZ_DIR}/FuzzCaptureSession.cpp
    ${ARES_FUZZ_REPO}/tests/support/ResultsRows.cpp
)
set(fuzz_capture_session_LIBS ares_capture ares_store SQLite::SQLite3)

set(fuzz_settings_file_SOURCES ${ARES_FUZZ_DIR}/FuzzSettingsFile.cpp)
set(fuzz_settings_file_LIBS ares_setup)

set(fuzz_drive_map_SOURCES ${ARES_FUZZ_DIR}/FuzzDriveMap.cpp)
set(fuzz_drive_map_LIBS ares_platform ares_util)

# The dialogs' library links Qt; its folder and pattern code does not, and is built in here.
set(fuzz_file_dialog_input_SOURCES
    ${ARES_FUZZ_DIR}/FuzzFileDialogInput.cpp
    ${ARES_FUZZ_REPO}/src/dialogs/FolderPath.cpp
    ${ARES_FUZZ_REPO}/src/dialogs/Wildcard.cpp
)
set(fuzz_file_dialog_input_LIBS ares_platform ares_util)

set(fuzz_stored_query_SOURCES ${ARES_FUZZ_DIR}/FuzzStoredQuery.cpp)
set(fuzz_stored_query_LIBS ares_store SQLite::SQLite3)

# Include folders of the fuzz sources: this repository (for fuzz/...), its src and the test
# helpers (for the fakes of the capture window's peers).
set(ARES_FUZZ_INCLUDES ${ARES_FUZZ_REPO} ${ARES_FUZZ_REPO}/src ${ARES_FUZZ_REPO}/tests)
