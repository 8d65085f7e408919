// XvfbServer.h: a private X server for one test. Xvfb picks a free display itself
// (-displayfd) and says when it is ready, so tests can run in parallel. screenshot() reads the
// whole screen back as a surface in desktop coordinates (bottom row first).
#pragma once

#include "gpi/Surface.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer()
    {
        if (m_pid > 0 && !m_keepUntilExit) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Starts the server and points DISPLAY at it; false when Xvfb is missing or never got ready.
    bool start(int width, int height)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(ready[1]);
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM);   // a test that dies takes its server with it
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        pollfd wait { ready[0], POLLIN, 0 };
        while (m_pid > 0 && poll(&wait, 1, 20000) > 0) {
            char c;
            if (read(ready[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(ready[0]);
        if (number.empty())
            return false;
        m_display = ":" + number;
        setenv("DISPLAY", m_display.c_str(), 1);
        return true;
    }

    const std::string& display() const { return m_display; }

    // Leaves the server running until the test process ends (it dies with it), for a process
    // whose window manager keeps its display connection to the end.
    void keepUntilExit() { m_keepUntilExit = true; }

    // The screen as the X server shows it now; with an area (desktop coordinates) only that
    // part is read and the rest of the surface stays black.
    gpi::Surface screenshot(gpi::Rect area = { 0, 0, 1 << 20, 1 << 20 }) const
    {
        gpi::Surface shot;
        Display* display = XOpenDisplay(m_display.c_str());
        if (!display)
            return shot;
        const int screen = DefaultScreen(display);
        const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
        area = area.intersectedWith({ 0, 0, width, height });
        XImage* image = area.isEmpty()
            ? nullptr
            : XGetImage(display, RootWindow(display, screen), area.left, height - area.top,
                unsigned(area.width()), unsigned(area.height()), AllPlanes, ZPixmap);
        shot = gpi::Surface(width, height);
        if (image) {
            for (int y = 0; y < area.height(); ++y)
                for (int x = 0; x < area.width(); ++x)
                    shot.at(area.left + x, area.top - 1 - y) = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
            XDestroyImage(image);
        }
        XCloseDisplay(display);
        return shot;
    }

private:
    pid_t m_pid = -1;
    bool m_keepUntilExit = false;
    std::string m_display;
};
