#include "platform/WindowsHandle.h"

#include <windows.h>

namespace ares {

bool WindowsHandle::Valid() const {
    return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE;
}

void WindowsHandle::Reset(void* handle) noexcept {
    void* const old = std::exchange(m_handle, handle);
    if (old != nullptr && old != INVALID_HANDLE_VALUE) ::CloseHandle(old);
}

}  // namespace ares
