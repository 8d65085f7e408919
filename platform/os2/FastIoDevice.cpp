// FastIoDevice.cpp: the fast port-I/O driver "/dev/fastio$" over Linux's ppdev. The device is
// registered at load when the machine has a parallel port that ppdev serves; its IOCtl opens
// every such port and returns the gate, through which FastIoGateCall claims, releases, reads and
// writes them. Which port is which comes from /proc/sys/dev/parport/parportN/base-addr.
#include "vlfastio.h"
#include "vlos2.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr USHORT FASTIO_GATE = 1;
constexpr uint8_t FASTIO_CONTROL_INPUT = 0x20;   // the data lines turned towards us

struct ParallelPort {
    unsigned base;
    int device;
    bool input = false;
};

// The parports ppdev offers: "parportN" with its base address and its device node.
std::vector<std::pair<unsigned, std::string>> fastIoListPorts()
{
    std::vector<std::pair<unsigned, std::string>> ports;
    DIR* directory = opendir("/proc/sys/dev/parport");
    if (!directory)
        return ports;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.rfind("parport", 0) != 0)
            continue;
        FILE* addresses = std::fopen(("/proc/sys/dev/parport/" + name + "/base-addr").c_str(), "r");
        if (!addresses)
            continue;
        unsigned base = 0;
        const bool parsed = std::fscanf(addresses, "%u", &base) == 1;
        std::fclose(addresses);
        const std::string node = "/dev/" + name;
        if (parsed && access(node.c_str(), F_OK) == 0)
            ports.emplace_back(base, node);
    }
    closedir(directory);
    return ports;
}

// The machine's parports through ppdev. Opening a port claims nothing; the kernel's claim,
// which waits while another process holds the port, is taken by claim() alone.
class PpdevPorts final : public fastio::ParallelPorts {
public:
    // Opens the ports once; true when at least one could be opened.
    bool open()
    {
        std::call_once(m_opened, [this] {
            for (const auto& [base, node] : fastIoListPorts()) {
                const int device = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
                if (device >= 0)
                    m_ports.push_back(ParallelPort { base, device });
            }
        });
        return !m_ports.empty();
    }

    void claim() override
    {
        for (ParallelPort& parallel : m_ports) {
            ioctl(parallel.device, PPCLAIM);
            parallel.input = false;   // a claim starts with the port's data lines driven
        }
    }

    void release() override
    {
        for (ParallelPort& parallel : m_ports)
            ioctl(parallel.device, PPRELEASE);
    }

    // The port table is fixed once open() has returned, so accesses read it without a lock.
    uint8_t read(uint16_t port) override
    {
        ParallelPort* parallel = find(port);
        unsigned char value = 0xFF;
        if (!parallel)
            return value;
        static const unsigned long requests[] = { PPRDATA, PPRSTATUS, PPRCONTROL };
        if (ioctl(parallel->device, requests[port - parallel->base], &value) != 0)
            return 0xFF;
        return value;
    }

    void write(uint16_t port, uint8_t value) override
    {
        ParallelPort* parallel = find(port);
        if (!parallel || port - parallel->base == 1)
            return;   // the status register is read only
        unsigned char byte = value;
        if (port == parallel->base) {
            ioctl(parallel->device, PPWDATA, &byte);
            return;
        }
        // ppdev keeps the direction bit out of control writes: it is set with PPDATADIR.
        const bool input = (value & FASTIO_CONTROL_INPUT) != 0;
        if (input != parallel->input) {
            int direction = input ? 1 : 0;
            if (ioctl(parallel->device, PPDATADIR, &direction) == 0)
                parallel->input = input;
        }
        byte = uint8_t(value & ~FASTIO_CONTROL_INPUT);
        ioctl(parallel->device, PPWCONTROL, &byte);
    }

private:
    ParallelPort* find(uint16_t port)
    {
        for (ParallelPort& parallel : m_ports)
            if (port >= parallel.base && port < parallel.base + 3)
                return &parallel;
        return nullptr;
    }

    std::once_flag m_opened;
    std::vector<ParallelPort> m_ports;
};

PpdevPorts& ppdevPorts()
{
    static PpdevPorts* ports = new PpdevPorts;   // never destroyed: ports may be used during exit
    return *ports;
}

std::atomic<fastio::ParallelPorts*> installedPorts { nullptr };

fastio::ParallelPorts& fastIoPorts()
{
    fastio::ParallelPorts* ports = installedPorts.load(std::memory_order_acquire);
    return ports ? *ports : ppdevPorts();
}

// The claim is the process's: nested claims count, and an access outside any claim claims the
// ports for itself alone.
std::mutex claimLock;
int claimDepth = 0;   // guarded by claimLock
std::atomic<bool> claimed { false };

void fastIoClaim()
{
    std::lock_guard hold(claimLock);
    if (claimDepth++ == 0) {
        fastIoPorts().claim();
        claimed.store(true);
    }
}

void fastIoRelease()
{
    std::lock_guard hold(claimLock);
    if (claimDepth == 0 || --claimDepth > 0)
        return;
    claimed.store(false);
    fastIoPorts().release();
}

class AccessClaim {
public:
    AccessClaim()
        : m_own(!claimed.load())
    {
        if (m_own)
            fastIoClaim();
    }
    ~AccessClaim()
    {
        if (m_own)
            fastIoRelease();
    }
    AccessClaim(const AccessClaim&) = delete;
    AccessClaim& operator=(const AccessClaim&) = delete;

private:
    bool m_own;
};

APIRET fastIoControl(
    void*, ULONG category, ULONG function, PVOID, ULONG, PULONG, PVOID data, ULONG dataMax, PULONG dataLength)
{
    if (category != FASTIO_IOCTL_CATEGORY)
        return ERROR_INVALID_CATEGORY;
    if (function != FASTIO_IOCTL_QUERYGATE)
        return ERROR_INVALID_FUNCTION;
    if (!data || dataMax < sizeof(USHORT))
        return ERROR_BUFFER_OVERFLOW;
    if (!installedPorts.load() && !ppdevPorts().open())
        return ERROR_OPEN_FAILED;
    const USHORT gate = FASTIO_GATE;
    static_cast<uint8_t*>(data)[0] = uint8_t(gate);
    static_cast<uint8_t*>(data)[1] = uint8_t(gate >> 8);
    if (dataLength)
        *dataLength = sizeof gate;
    return NO_ERROR;
}

// The driver is there only where ppdev has a port to offer.
[[maybe_unused]] const bool fastIoRegistered
    = !fastIoListPorts().empty() && VlRegisterDevice(FASTIO_DEVICE_NAME, fastIoControl, nullptr);

}

namespace fastio {

ParallelPorts::~ParallelPorts() = default;

ParallelPorts* FastIoInstallPorts(ParallelPorts* ports)
{
    if (ports)
        VlRegisterDevice(FASTIO_DEVICE_NAME, fastIoControl, nullptr);
    else if (fastIoListPorts().empty())
        VlRegisterDevice(FASTIO_DEVICE_NAME, nullptr, nullptr);
    return installedPorts.exchange(ports, std::memory_order_acq_rel);
}

}

USHORT APIENTRY FastIoGateCall(USHORT gate, USHORT function, USHORT port, USHORT value)
{
    if (gate != FASTIO_GATE)
        return 0xFF;
    switch (function) {
    case FASTIO_GATE_READ: {
        AccessClaim claim;
        return fastIoPorts().read(port);
    }
    case FASTIO_GATE_WRITE: {
        AccessClaim claim;
        fastIoPorts().write(port, uint8_t(value));
        return 0;
    }
    case FASTIO_GATE_CLAIM: fastIoClaim(); return 0;
    case FASTIO_GATE_RELEASE: fastIoRelease(); return 0;
    }
    return 0xFF;
}
