#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace ares::testing {

// A new folder in the temporary folder, with everything in it removed when it goes. By
// default its name holds a letter outside ASCII, so that every path the tests use does.
class WindowsFolder {
public:
    enum class Name { WithAccent, Ascii };

    explicit WindowsFolder(Name kind = Name::WithAccent) {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        const std::u8string stem = kind == Name::WithAccent ? u8"ares-résultats-" : u8"ares-";
        for (int attempt = 0;; ++attempt) {
            m_path = base /
                     (stem + std::u8string(reinterpret_cast<const char8_t*>(
                                 std::to_string(::GetCurrentProcessId() * 100 + attempt).c_str())));
            std::error_code ec;
            if (std::filesystem::create_directory(m_path, ec)) break;
        }
    }
    ~WindowsFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    WindowsFolder(const WindowsFolder&) = delete;
    WindowsFolder& operator=(const WindowsFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // A path in the folder as the program's users write it: UTF-8 text.
    std::string Text(const std::string& name) const {
        const std::u8string text = (m_path / name).u8string();
        return std::string(text.begin(), text.end());
    }

private:
    std::filesystem::path m_path;
};

}  // namespace ares::testing
