// The talk server on a private X display: another client destroying its main window (as
// "xdotool windowclose" does) closes it the ordered way, so every connected peer gets the
// shutdown notice, and the X window carries the title and class a desktop reads.
#include <gtest/gtest.h>

#include "PrivateNetwork.h"
#include "TalkPeer.h"
#include "TalkServer.h"
#include "XvfbServer.h"

#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace {

// The top-level window named name, once it is mapped; 0 when none showed within 20 s.
::Window MappedWindowNamed(Display* display, const std::string& name)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        ::Window root, parent, *children = nullptr, found = 0;
        unsigned count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count && !found; ++i) {
            char* text = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(display, children[i], &text) && text && name == text
                && XGetWindowAttributes(display, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found = children[i];
            XFree(text);
        }
        XFree(children);
        if (found)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

}

TEST(TalkOnX, AMainWindowDestroyedByAnotherClientShutsTheServerDownInOrder)
{
    std::string why;
    ASSERT_TRUE(EnterPrivateNetwork(why)) << why;
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.start(800, 600)) << "Xvfb is needed for this test";
    ServerProcess server;
    ASSERT_TRUE(server.start({}, xvfb.display()));
    ASSERT_TRUE(server.waitUntilListening());
    TalkPeer ann;
    ASSERT_TRUE(LogIn(ann, "ann"));

    Display* display = XOpenDisplay(xvfb.display().c_str());
    ASSERT_TRUE(display);
    ::Window main = MappedWindowNamed(display, "VLTalk Server v3.16");
    ASSERT_NE(main, 0u) << "the main window shows under its title bar's text";
    XClassHint hint {};
    ASSERT_TRUE(XGetClassHint(display, main, &hint));
    EXPECT_STREQ(hint.res_name, "vltalk");
    EXPECT_STREQ(hint.res_class, "Vantorel");
    XFree(hint.res_name);
    XFree(hint.res_class);

    XDestroyWindow(display, main);
    XSync(display, False);
    EXPECT_TRUE(ann.expect(TP_SHUTDOWN, 10000)) << "the peer is told of the shutdown";
    EXPECT_TRUE(ann.closedWithin(5000));
    EXPECT_EQ(server.waitForExit(), 1);
    XCloseDisplay(display);
}
