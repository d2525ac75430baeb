#include "platform/WindowsCommDevice.h"

#include <windows.h>

#include <stdexcept>

#include "platform/WindowsErrorText.h"

namespace ares {
namespace {

BYTE ParityCode(Parity parity) {
    switch (parity) {
        case Parity::None:
            return NOPARITY;
        case Parity::Even:
            return EVENPARITY;
        case Parity::Odd:
            return ODDPARITY;
        case Parity::Mark:
            return MARKPARITY;
        case Parity::Space:
            return SPACEPARITY;
    }
    return NOPARITY;
}

}  // namespace

std::string CommOpenFailureReason(uint32_t error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "the device does not exist";
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return "the port is in use by another program (" + WindowsErrorText(error) + ")";
        default:
            return WindowsErrorText(error);
    }
}

bool IsCommDeviceGone(uint32_t error) {
    // USB serial drivers answer a read on the handle of an adapter pulled out with "access
    // denied" as often as with "the device does not recognize the command"; on a handle this
    // program holds open for reading, neither means anything else.
    return error == ERROR_BAD_COMMAND || error == ERROR_ACCESS_DENIED ||
           error == ERROR_DEVICE_REMOVED || error == ERROR_OPERATION_ABORTED ||
           error == ERROR_GEN_FAILURE || error == ERROR_INVALID_HANDLE ||
           error == ERROR_DEVICE_NOT_CONNECTED;
}

void ApplyCommSettings(void* handle, const LineSettings& settings, const std::string& what) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(static_cast<HANDLE>(handle), &dcb)) {
        throw std::runtime_error(
            what + ": cannot read its settings: " + WindowsErrorText(::GetLastError()));
    }
    dcb.BaudRate = static_cast<DWORD>(settings.baud);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = ParityCode(settings.parity);
    dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = settings.parity != Parity::None;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(static_cast<HANDLE>(handle), &dcb)) {
        throw std::runtime_error(what + ": cannot set \"" + settings.Text() +
                                 "\": " + WindowsErrorText(::GetLastError()));
    }
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;  // with the two below 0: never wait
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    if (!::SetCommTimeouts(static_cast<HANDLE>(handle), &timeouts)) {
        throw std::runtime_error(
            what + ": cannot set its timeouts: " + WindowsErrorText(::GetLastError()));
    }
}

}  // namespace ares
