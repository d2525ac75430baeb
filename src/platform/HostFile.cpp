#include "platform/HostFile.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/WindowsErrorText.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <string>
#include <utility>

namespace ares {
namespace {

// A writing mode found a symbolic link in the file's place.
class RefusedLinkCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "link"; }
    std::string message(int) const override {
        return "it is a symbolic link, and the program does not write through links";
    }
};

const std::error_category& RefusedLinks() {
    static const RefusedLinkCategory category;
    return category;
}

[[noreturn]] void ThrowRefusedLink() {
    throw std::system_error(std::error_code(1, RefusedLinks()), "open");
}

}  // namespace

bool HostFile::IsRefusedLink(const std::system_error& error) {
    return error.code().category() == RefusedLinks();
}

#ifdef _WIN32

namespace {

[[noreturn]] void ThrowLastError(const char* what) {
    throw std::system_error(static_cast<int>(::GetLastError()), WindowsErrors(), what);
}

}  // namespace

HostFile::HostFile(const std::filesystem::path& path, Mode mode) {
    DWORD access = GENERIC_WRITE;
    DWORD disposition = OPEN_ALWAYS;
    // Writing opens the link itself, not what it names, and refuses it below.
    DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    switch (mode) {
        case Mode::Read:
            access = GENERIC_READ;
            disposition = OPEN_EXISTING;
            flags = FILE_ATTRIBUTE_NORMAL;
            break;
        case Mode::Append:
            // Without FILE_WRITE_DATA every write goes to the end of the file.
            access = FILE_APPEND_DATA | SYNCHRONIZE;
            break;
        case Mode::CreateNew:
            disposition = CREATE_NEW;
            break;
        case Mode::Truncate:
            // Opened as it is and emptied once it is known to be no link.
            disposition = OPEN_ALWAYS;
            break;
    }
    // Shared for reading and writing, as POSIX files are: the meet software may read the log.
    // Named, so that no temporary is freed between the call and GetLastError.
    const std::wstring name = path.wstring();
    HANDLE handle =
        ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) ThrowLastError("open");
    m_handle = handle;
    if (mode == Mode::Read) return;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(handle, &information);
    const DWORD error = ::GetLastError();
    if (known && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ::CloseHandle(std::exchange(m_handle, nullptr));
        ThrowRefusedLink();
    }
    if (!known || (mode == Mode::Truncate && !::SetEndOfFile(handle))) {
        const DWORD failure = known ? ::GetLastError() : error;
        ::CloseHandle(std::exchange(m_handle, nullptr));
        throw std::system_error(static_cast<int>(failure), WindowsErrors(), "open");
    }
}

HostFile::~HostFile() {
    if (m_handle != nullptr) ::CloseHandle(m_handle);
}

HostFile::HostFile(HostFile&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
    if (this != &other) {
        if (m_handle != nullptr) ::CloseHandle(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

size_t HostFile::Read(char* buffer, size_t size) {
    DWORD got = 0;
    const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::ReadFile(m_handle, buffer, want, &got, nullptr)) {
        if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
        ThrowLastError("read");
    }
    return got;
}

void HostFile::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD want =
            bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        if (!::WriteFile(m_handle, bytes.data(), want, &written, nullptr)) ThrowLastError("write");
        bytes.remove_prefix(written);
    }
}

void HostFile::Flush() {
    if (!::FlushFileBuffers(m_handle)) ThrowLastError("flush");
}

std::optional<uint64_t> HostFile::RegularFileSize() const {
    if (::GetFileType(m_handle) != FILE_TYPE_DISK) return std::nullopt;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(m_handle, &size)) return std::nullopt;
    return static_cast<uint64_t>(size.QuadPart);
}

void HostFile::Close() {
    HANDLE handle = std::exchange(m_handle, nullptr);
    if (handle != nullptr && !::CloseHandle(handle)) ThrowLastError("close");
}

bool HostFile::AlreadyExists(const std::system_error& error) {
    return error.code() == std::error_code(ERROR_FILE_EXISTS, WindowsErrors()) ||
           error.code() == std::error_code(ERROR_ALREADY_EXISTS, WindowsErrors());
}

void PutFileInPlace(const std::filesystem::path& source, const std::filesystem::path& target) {
    const std::wstring from = source.wstring();
    const std::wstring to = target.wstring();
    if (!::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ThrowLastError("rename");
    }
}

#else

namespace {

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::system_category(), what);
}

}  // namespace

HostFile::HostFile(const std::filesystem::path& path, Mode mode) {
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (mode) {
        case Mode::Read:
            flags |= O_RDONLY;
            break;
        case Mode::Append:
            flags |= O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW;
            break;
        case Mode::CreateNew:
            flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
            break;
        case Mode::Truncate:
            flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
            break;
    }
    m_fd = ::open(path.c_str(), flags, 0644);
    if (m_fd < 0) {
        // O_NOFOLLOW fails with ELOOP on a link in the file's own place (EEXIST for O_EXCL).
        struct stat link {};
        if (errno == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            ThrowRefusedLink();
        }
        ThrowErrno("open");
    }
}

HostFile::~HostFile() {
    if (m_fd >= 0) ::close(m_fd);
}

HostFile::HostFile(HostFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

size_t HostFile::Read(char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, size);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) ThrowErrno("read");
    }
}

void HostFile::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("write");
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

void HostFile::Flush() {
    if (::fsync(m_fd) != 0) ThrowErrno("fsync");
}

std::optional<uint64_t> HostFile::RegularFileSize() const {
    struct stat file {};
    if (::fstat(m_fd, &file) != 0 || !S_ISREG(file.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(file.st_size);
}

void HostFile::Close() {
    const int fd = std::exchange(m_fd, -1);
    if (fd >= 0 && ::close(fd) != 0) ThrowErrno("close");
}

bool HostFile::AlreadyExists(const std::system_error& error) {
    return error.code() == std::error_code(EEXIST, std::system_category());
}

void PutFileInPlace(const std::filesystem::path& source, const std::filesystem::path& target) {
    if (::rename(source.c_str(), target.c_str()) != 0) ThrowErrno("rename");
}

#endif

}  // namespace ares
