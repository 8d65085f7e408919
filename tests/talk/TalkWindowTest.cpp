// The talk server's main window, run in the test process on the headless display: the program's
// own frame on this thread, a driver thread that logs peers in and reads the window through the
// window manager's test driver, then closes it as the Exit menu item would.
#include "PmTest.h"
#include "PrivateNetwork.h"
#include "TalkPeer.h"
#include "TalkServer.h"

#include "vlpmctl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The condition is tested before the clock is looked at, so one that already holds returns at once
// and one that comes true during the last sleep still counts. A false result means only that the
// time ran out, and a caller that ignores it simply carries on.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// What the driver saw of the window at one moment.
struct WindowView {
    std::vector<std::string> people;
    std::string current, maximum, total;
};

// Takes four separate queries, not one snapshot, so the caller first waits for the list to reach
// its expected count.
WindowView viewOf(HWND main)
{
    return WindowView { pmtest::listItems(WinWindowFromID(main, 105)),
        pmtest::windowText(WinWindowFromID(main, 102)), pmtest::windowText(WinWindowFromID(main, 103)),
        pmtest::windowText(WinWindowFromID(main, 104)) };
}

}   // namespace

TEST(TalkWindow, MainWindowListsEachNameOnceWithItsStatisticsAndTheLog)
{
    std::string why;
    // The fatal checks stand before the driver starts: they return from the test, and destroying a
    // std::thread that is still joinable would end the process.
    ASSERT_TRUE(EnterPrivateNetwork(why)) << why;
    // A writable array, because mkdtemp replaces the X's in place. The test then works inside that
    // directory, so files created under relative names go there and are removed with it at the
    // end.
    char directory[] = "/tmp/vltalk-window-XXXXXX";
    ASSERT_TRUE(mkdtemp(directory));
    ASSERT_EQ(chdir(directory), 0);
    pmtest::useHeadlessDisplay();

    // The driver writes these and this thread reads them only after the join, so they need no
    // lock.
    std::vector<WindowView> views;
    std::vector<std::string> log;
    std::string title;
    bool driven = false;
    HWND focusAtStart = NULLHANDLE, focusAfterTab = NULLHANDLE, focusAfterF10 = NULLHANDLE;
    // The driver records and asserts nothing. Once the window is up, a step that fails still leads
    // on to the exit command, without which TalkMain would keep this thread waiting.
    std::thread driver([&] {
        const HAB hab = WinInitialize(0);
        // Sending messages to another thread's window requires a message queue on the sending
        // thread.
        const HMQ queue = WinCreateMsgQueue(hab, 0);
        HWND main = NULLHANDLE;
        // Counted, not read, while it may still change: an item read as it goes is no item.
        const auto people = [&](ULONG count) {
            return waitFor([&] {
                return LONGFROMMR(WinSendDlgItemMsg(main, 105, LM_QUERYITEMCOUNT, MPVOID, MPVOID)) == count;
            });
        };
        // The assignment inside the condition keeps the handle for everything below. Accepting
        // must be on as well, since the peers connect soon afterwards.
        if (waitFor(
                [&] { return (main = talkServer.mainWindow) != NULLHANDLE && talkServer.acceptEnabled; })) {
            // Right after start the keyboard works the main window: Tab moves on, F10 the menu.
            const auto focusIn = [&](HWND parent, HWND other) {
                HWND focus = NULLHANDLE;
                waitFor([&] {
                    focus = WinQueryFocus(HWND_DESKTOP);
                    // Focus counts only on a direct child of the given parent. Passing the
                    // previous item as the other window keeps the poll from accepting it before
                    // Tab has been handled.
                    return focus && focus != other && WinQueryWindow(focus, QW_PARENT) == parent;
                });
                return focus;
            };
            focusAtStart = focusIn(main, NULLHANDLE);
            pmtest::pressKey(VK_TAB);
            focusAfterTab = focusIn(main, focusAtStart);
            pmtest::pressKey(VK_F10);
            const HWND menu = WinWindowFromID(main, FID_MENU);
            if (waitFor([&] { return WinQueryFocus(HWND_DESKTOP) == menu; }))
                focusAfterF10 = menu;
            // Leaves the menu again before the peers log in.
            pmtest::pressKey(VK_ESC);
            TalkPeer bob, ann, annAgain, broken;
            // Each login is seen in the list before the next begins. After the first failure the
            // chain skips the remaining peer steps, yet the views are still taken, so there are
            // three entries either way.
            driven = LogIn(bob, "bob") && people(1) && LogIn(ann, "ann") && people(2);
            views.push_back(viewOf(main));
            // ann again from the same address: the old connection goes, the name stays listed once.
            driven = driven && LogIn(annAgain, "ann") && ann.closedWithin(3000) && people(2);
            views.push_back(viewOf(main));
            driven = driven && bob.sendPacket(TP_LOGOUT) && people(1);
            views.push_back(viewOf(main));
            // Three payload bytes instead of a whole login record. This comes last among the peers
            // because the test expects its message to be the final log entry.
            driven = driven && broken.connect() && broken.sendPacket(TP_LOGIN, { 1, 2, 3 })
                && broken.closedWithin(3000);
            // The closed connection does not prove that the message has reached the list box, so
            // the log is polled separately.
            waitFor([&] {
                return LONGFROMMR(WinSendDlgItemMsg(main, 101, LM_QUERYITEMCOUNT, MPVOID, MPVOID)) >= 1u;
            });
            log = pmtest::listItems(WinWindowFromID(main, 101));
            title = pmtest::windowText(main);
            // Posted, not sent: the driver goes on to its own cleanup without waiting for the
            // window to finish closing.
            WinPostMsg(main, WM_COMMAND, MPFROMSHORT(2), MPFROM2SHORT(CMDSRC_MENU, FALSE));   // ~Exit...
        }
        WinDestroyMsgQueue(queue);
        WinTerminate(hab);
    });
    char program[] = "vltalk";
    char* argv[] = { program, nullptr };
    // Runs the window on this thread and returns after the driver's exit command, so the driver
    // has to be running already.
    EXPECT_EQ(TalkMain(1, argv), 1);
    driver.join();
    std::filesystem::remove_all(directory);

    // Checked first because the recorded views mean little if a step failed.
    ASSERT_TRUE(driven);
    EXPECT_NE(focusAtStart, NULLHANDLE) << "an item of the main window has the focus after start-up";
    EXPECT_NE(focusAfterTab, NULLHANDLE) << "Tab moved it to another item";
    EXPECT_NE(focusAfterF10, NULLHANDLE) << "F10 put the menu bar in use";
    EXPECT_EQ(title, "VLTalk Server v3.16");
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].people, (std::vector<std::string> { "ann", "bob" })) << "in ascending order";
    EXPECT_EQ(views[0].current, "2");
    EXPECT_EQ(views[0].total, "2");
    EXPECT_EQ(views[1].people, (std::vector<std::string> { "ann", "bob" }));
    EXPECT_EQ(views[1].total, "2") << "a name already listed is not counted again";
    EXPECT_EQ(views[2].people, (std::vector<std::string> { "ann" }));
    EXPECT_EQ(views[2].current, "1");
    // The maximum stays at 2 after bob leaves, while the current count falls from 2 to 1.
    EXPECT_EQ(views[2].maximum, "2");
    EXPECT_EQ(views[2].total, "2") << "ann's second login, handled before bob left, added no name";
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(),
        "Size of packet that should be the login packet isn't the same size as the login structure.");
}

TEST(TalkCommandLine, MinHidesByItsFirstFourLettersAndTheLastHostWins)
{
    const std::string longHost(60, 'h');
    std::vector<std::string> arguments
        = { "vltalk", "first.example", "/MINIMIZED", "second.example", longHost };
    // The pointers lead into the strings above, so that vector must not change while they are in
    // use. No null pointer closes the array; the count alone marks its end.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // One less than the full count hides the 60-letter host, leaving second.example as the last
    // one.
    TalkReadCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
    EXPECT_EQ(talkServer.startHidden, 1) << "\"/min\" in any case, longer arguments included";
    EXPECT_EQ(std::string(talkServer.uplinkHost), "second.example");
    EXPECT_EQ(talkServer.uplinkConfigured, 1);

    // Now the long host is the last: of its 60 letters 43 are kept.
    TalkReadCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(std::string(talkServer.uplinkHost), std::string(43, 'h'))
        << "cut to fit, never past the buffer";
}
