// HostPorts.cpp: Linux port access for PORTIO. ioperm reaches only the ports below 0x400, which
// holds every parallel-port base the camera library uses.
#include "HostPorts.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define PORTIO_HAVE_INSTRUCTIONS 1
#endif

namespace portio {

namespace {

    constexpr unsigned PORTIO_IOPERM_LIMIT = 0x400;

}

HostPorts& HostPorts::instance()
{
    static HostPorts* ports = new HostPorts;   // never destroyed: ports may be used during exit
    return *ports;
}

HostPorts::Access HostPorts::access()
{
    std::call_once(m_chosen, [this] {
#ifdef PORTIO_HAVE_INSTRUCTIONS
        if (ioperm(0, PORTIO_IOPERM_LIMIT, 1) == 0) {
            m_access = Access::Instructions;
            return;
        }
#endif
        m_devicePort = open("/dev/port", O_RDWR | O_CLOEXEC);
        if (m_devicePort >= 0)
            m_access = Access::DevicePort;
    });
    return m_access;
}

uint8_t HostPorts::in(uint16_t port)
{
    switch (access()) {
#ifdef PORTIO_HAVE_INSTRUCTIONS
    case Access::Instructions:
        if (port < PORTIO_IOPERM_LIMIT)
            return inb(port);
        break;
#endif
    case Access::DevicePort: {
        uint8_t value = 0xFF;
        if (pread(m_devicePort, &value, 1, port) == 1)
            return value;
        break;
    }
    default: break;
    }
    return 0xFF;
}

void HostPorts::out(uint16_t port, uint8_t value)
{
    switch (access()) {
#ifdef PORTIO_HAVE_INSTRUCTIONS
    case Access::Instructions:
        if (port < PORTIO_IOPERM_LIMIT)
            outb(value, port);
        break;
#endif
    case Access::DevicePort: {
        ssize_t written = pwrite(m_devicePort, &value, 1, port);
        (void)written;   // a write the kernel refuses is dropped, as without any access
        break;
    }
    default: break;
    }
}

}
