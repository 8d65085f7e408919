// HostPorts.h: the machine's own I/O ports, reached through Linux. The means is chosen at the
// first access and kept: ioperm with inb/outb (x86, needs CAP_SYS_RAWIO), else reads and writes
// of /dev/port at the port's offset, else no access at all (reads 0xFF, writes dropped).
#ifndef PORTIO_HOSTPORTS_H
#define PORTIO_HOSTPORTS_H

#include "vlportio.h"

#include <mutex>

namespace portio {

class HostPorts final : public PortProvider {
public:
    static HostPorts& instance();

    uint8_t in(uint16_t port) override;
    void out(uint16_t port, uint8_t value) override;

private:
    enum class Access { Instructions, DevicePort, None };

    HostPorts() = default;
    Access access();

    std::once_flag m_chosen;
    Access m_access = Access::None;
    int m_devicePort = -1;
};

}

#endif
