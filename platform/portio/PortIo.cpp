// PortIo.cpp: inp and outp, and the choice of provider behind them. The machine's own ports
// are in HostPorts.cpp, the simulated camera in SimulatedCamera.cpp.
#include "HostPorts.h"
#include "vlportio.h"

#include <atomic>

namespace portio {

namespace {

    std::atomic<PortProvider*> installedProvider { nullptr };

    PortProvider& portioProvider()
    {
        PortProvider* provider = installedProvider.load(std::memory_order_acquire);
        return provider ? *provider : HostPorts::instance();
    }

}

PortProvider::~PortProvider() = default;

PortProvider* PortioInstallProvider(PortProvider* provider)
{
    return installedProvider.exchange(provider, std::memory_order_acq_rel);
}

}

UCHAR APIENTRY inp(USHORT port) { return portio::portioProvider().in(port); }

void APIENTRY outp(USHORT port, UCHAR value) { portio::portioProvider().out(port, value); }

BOOL APIENTRY PortioIsSimulated(void)
{
    return portio::installedProvider.load(std::memory_order_acquire) ? TRUE : FALSE;
}
