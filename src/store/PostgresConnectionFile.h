#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ares {

// The connection string of a connection file, blanks and line ends around it removed, checked
// with CheckConnectionString. Throws StoreError naming shownPath when the file cannot be read.
std::string ReadConnectionFile(const std::filesystem::path& host, std::string_view shownPath);

// Throws StoreError beginning with "what" for a connection string libpq cannot read (its own
// reason follows) or one that holds a password.
void CheckConnectionString(std::string_view connectionString, std::string_view what);

}  // namespace ares
