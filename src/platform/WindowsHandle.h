#pragma once

#include <utility>

namespace ares {

// Owns one Win32 handle and closes it when it goes. The handle is kept as void* (HANDLE's own
// type), so that headers above the platform need no <windows.h>; null and
// INVALID_HANDLE_VALUE both mean none.
class WindowsHandle {
public:
    WindowsHandle() = default;
    explicit WindowsHandle(void* handle) noexcept : m_handle(handle) {}
    ~WindowsHandle() { Reset(); }

    WindowsHandle(const WindowsHandle&) = delete;
    WindowsHandle& operator=(const WindowsHandle&) = delete;
    WindowsHandle(WindowsHandle&& other) noexcept : m_handle(other.Release()) {}
    WindowsHandle& operator=(WindowsHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    void* Get() const { return m_handle; }
    bool Valid() const;

    // Gives the handle up without closing it.
    void* Release() noexcept { return std::exchange(m_handle, nullptr); }

    void Reset(void* handle = nullptr) noexcept;

private:
    void* m_handle = nullptr;
};

}  // namespace ares
