#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace ares {

// One open file of this machine, closed when it goes: the few ways the program opens files
// itself (the communications log, the settings file, a log being replayed, a new database or
// connection file), on POSIX descriptors or Win32 handles. Failures throw std::system_error
// whose code().message() is the system's own text ("No space left on device").
class HostFile {
public:
    enum class Mode {
        Read,       // reading from the start
        Append,     // writing at the end, created when missing; never truncated
        CreateNew,  // writing a new file; fails with AlreadyExists() when anything is there
        Truncate,   // writing from the start, created when missing, emptied when present
    };
    // The writing modes never follow a symbolic link (or another reparse point) in the file's
    // own place: another user's link there (the log in a shared temporary folder) must not
    // make the program write where the link points. Such a file is refused with an error whose
    // message says so (IsRefusedLink).

    HostFile(const std::filesystem::path& path, Mode mode);
    ~HostFile();
    HostFile(HostFile&& other) noexcept;
    HostFile& operator=(HostFile&& other) noexcept;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    // Reads up to `size` bytes; 0 at the end of the file.
    size_t Read(char* buffer, size_t size);
    // Writes every byte (in Append mode at the end of the file, whoever else writes it).
    void WriteAll(std::string_view bytes);
    // Waits until what was written is on the disk.
    void Flush();
    // The size of a regular file; nothing for a device or a pipe.
    std::optional<uint64_t> RegularFileSize() const;
    // Closes the file, reporting a failure; the destructor closes quietly.
    void Close();

    // Whether an error says the file was there already (CreateNew).
    static bool AlreadyExists(const std::system_error& error);
    // Whether an error says the file's place holds a symbolic link, which is not followed.
    static bool IsRefusedLink(const std::system_error& error);

private:
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// Puts `source` in the place of `target` in one step, replacing what is there.
void PutFileInPlace(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace ares
