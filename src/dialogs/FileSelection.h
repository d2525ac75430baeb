#pragma once

#include <string>

namespace ares {

// The file selection dialog's option and result, owned by the application and lent to the
// dialog.
struct FileSelection {
    // Read only by "OK": when set, a typed plain name that is neither an existing file nor an
    // entry of the file list is refused; otherwise it is taken as a new file in the folder
    // shown.
    bool fileMustExist = false;
    // The chosen file is selectedFolder immediately followed by selectedFile; both are empty
    // after "Cancel". The dialog never joins them.
    std::string selectedFolder;
    std::string selectedFile;
};

}  // namespace ares
