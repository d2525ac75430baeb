#include "platform/WindowsPortListener.h"

#include <windows.h>

#include "platform/SerialReadLimit.h"
#include "platform/WindowsCommDevice.h"
#include "platform/WindowsErrorText.h"

namespace ares {
namespace {

class WindowsListenedPort final : public ListenedPort {
public:
    WindowsListenedPort(HANDLE handle, const DCB& before, const COMMTIMEOUTS& timeouts,
                        std::string name)
        : m_handle(handle), m_before(before), m_timeouts(timeouts), m_name(std::move(name)) {}

    ~WindowsListenedPort() override {
        DCB before = m_before;
        ::SetCommState(m_handle, &before);
        COMMTIMEOUTS timeouts = m_timeouts;
        ::SetCommTimeouts(m_handle, &timeouts);
        ::CloseHandle(m_handle);
    }
    WindowsListenedPort(const WindowsListenedPort&) = delete;
    WindowsListenedPort& operator=(const WindowsListenedPort&) = delete;

    void Listen(const LineSettings& settings) override {
        ApplyCommSettings(m_handle, settings, m_name);
        ::PurgeComm(m_handle, PURGE_RXABORT | PURGE_RXCLEAR);
    }

    std::string Read() override {
        std::string bytes;
        char buffer[4096];
        while (bytes.size() < kMostBytesPerRead) {
            DWORD got = 0;
            if (!::ReadFile(m_handle, buffer, sizeof buffer, &got, nullptr)) {
                throw std::runtime_error(m_name +
                                         ": the device went away while it was listened "
                                         "to (" +
                                         WindowsErrorText(::GetLastError()) + ")");
            }
            if (got == 0) break;
            bytes.append(buffer, got);
        }
        return bytes;
    }

private:
    HANDLE m_handle;
    DCB m_before;
    COMMTIMEOUTS m_timeouts;
    std::string m_name;
};

}  // namespace

std::unique_ptr<ListenedPort> WindowsPortListener::Open(const SerialPortInfo& port) {
    // Named, so that no temporary is freed between the call and GetLastError.
    const std::wstring device = port.device.wstring();
    // Read access only, and no sharing: Windows keeps a COM port to one program at a time.
    HANDLE handle =
        ::CreateFileW(device.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw PortUnavailable(CommOpenFailureReason(::GetLastError()));
    }
    DCB before{};
    before.DCBlength = sizeof before;
    COMMTIMEOUTS timeouts{};
    if (!::GetCommState(handle, &before) || !::GetCommTimeouts(handle, &timeouts)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        throw PortUnavailable("it is not a serial device (" + WindowsErrorText(error) + ")");
    }
    return std::make_unique<WindowsListenedPort>(handle, before, timeouts, port.Describe());
}

}  // namespace ares
