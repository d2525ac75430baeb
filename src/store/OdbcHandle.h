#pragma once

#include <utility>

#include "platform/OdbcHeaders.h"

namespace ares {

// Owner of one ODBC handle (environment, connection or statement), freed when it goes. A
// connection handle is disconnected by its owner (OdbcConnection) before it is freed.
class OdbcHandle {
public:
    OdbcHandle() = default;
    OdbcHandle(SQLSMALLINT type, SQLHANDLE handle) : m_type(type), m_handle(handle) {}
    ~OdbcHandle() { Reset(); }
    OdbcHandle(OdbcHandle&& other) noexcept
        : m_type(other.m_type), m_handle(std::exchange(other.m_handle, nullptr)) {}
    OdbcHandle& operator=(OdbcHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            m_type = other.m_type;
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    SQLSMALLINT Type() const { return m_type; }
    SQLHANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

    void Reset() {
        if (m_handle != nullptr) SQLFreeHandle(m_type, std::exchange(m_handle, nullptr));
    }

    // A statement's handle that went with its connection (SQLDisconnect frees the statements
    // of the connection): it is forgotten, not freed a second time.
    void Abandon() { m_handle = nullptr; }

private:
    SQLSMALLINT m_type = SQL_HANDLE_STMT;
    SQLHANDLE m_handle = nullptr;
};

}  // namespace ares
