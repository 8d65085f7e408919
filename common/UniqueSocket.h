// UniqueSocket.h: the owner of one socket handle, closed with soclose when the owner goes.
// Moves hand the socket on; nothing else closes it.
#pragma once

#include "vlsock.h"

class UniqueSocket {
public:
    UniqueSocket() = default;
    explicit UniqueSocket(int socket)
        : m_socket(socket)
    {
    }
    ~UniqueSocket() { reset(); }
    UniqueSocket(UniqueSocket&& other) noexcept
        : m_socket(other.release())
    {
    }
    UniqueSocket& operator=(UniqueSocket&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueSocket(const UniqueSocket&) = delete;
    UniqueSocket& operator=(const UniqueSocket&) = delete;

    int get() const { return m_socket; }
    explicit operator bool() const { return m_socket != -1; }
    // Gives the socket up without closing it.
    int release()
    {
        int socket = m_socket;
        m_socket = -1;
        return socket;
    }
    void reset(int socket = -1)
    {
        if (m_socket != -1)
            soclose(m_socket);
        m_socket = socket;
    }

private:
    int m_socket = -1;
};
