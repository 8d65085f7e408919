// BackendChoice.cpp: picks the process's display backend once, at the first anchor block.
#include "Backend.h"

#include <cstdlib>

namespace pm::display {

#ifdef VL_HAVE_X11
std::unique_ptr<Backend> createX11Backend(InputSink& sink);
#endif

std::unique_ptr<Backend> createBackend([[maybe_unused]] InputSink& sink)
{
#ifdef VL_HAVE_X11
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        if (auto backend = createX11Backend(sink))
            return backend;
    }
#endif
    return createHeadlessBackend();
}

}
