#pragma once

#include <cstdint>
#include <string>

namespace ares {

// The file selection dialog's option and result, owned by the application and lent to the
// dialog. Flags hold -1 for true and 0 for false.
struct FileSelection {
    // Read only by "OK": when -1, a typed plain name that is neither an existing file nor an
    // entry of the file list is refused; when 0 it is taken as a new file in the folder shown.
    int16_t File_Must_Exist = 0;
    // The chosen file is Selected_Folder immediately followed by Selected_File; both are empty
    // after "Cancel". The dialog never joins them.
    std::string Selected_Folder;
    std::string Selected_File;
};

}  // namespace ares
