// The installer run whole on a headless desktop: typing, the check box, Install, the status
// list, the files written, the desktop entry and the program's end.
#include "DialogLayout.h"
#include "InstallLog.h"
#include "InstallWindows.h"
#include "InstallerFixture.h"
#include "vlpmctl.h"
#include "vlunzip.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::set<std::string> NOTHING;

bool Checked(HWND checkBox) { return LONGFROMMR(WinSendMsg(checkBox, BM_QUERYCHECK, MPVOID, MPVOID)) != 0; }

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(InstallerTest, UnpacksOverAnOlderInstallationLogsEachFileAndClosesThreeSecondsLater)
{
    std::string longName = "docs/" + std::string(120, 'n') + ".txt";
    ASSERT_TRUE(WriteArchive(
        Archive(), { { "readme.txt", "Read me.\n" }, { "bin/vltalk.exe", "talk" }, { longName, "long" } }));
    testing::internal::CaptureStdout();
    Start();
    EXPECT_EQ(pmtest::windowText(main), "Vantorel v3.16 Installation");
    EXPECT_EQ(pmtest::windowText(Item(INSTALL_ID_TARGET)), "C:\\VANTOREL");
    EXPECT_TRUE(Checked(Item(INSTALL_ID_ICON)));
    EXPECT_EQ(LONGFROMMR(WinSendMsg(main, WM_QUERYICON, MPVOID, MPVOID)),
        WinLoadPointer(HWND_DESKTOP, NULLHANDLE, INSTALL_POINTER_MAIN));
    EXPECT_NE(WinLoadPointer(HWND_DESKTOP, NULLHANDLE, INSTALL_POINTER_MAIN), NULLHANDLE);

    std::string target = *this / "target";
    ASSERT_TRUE(std::filesystem::create_directory(target));
    WriteWholeFile(target + "/readme.txt", "an older installation's");
    TypeTarget(target);
    Click(INSTALL_ID_ICON);
    EXPECT_FALSE(Checked(Item(INSTALL_ID_ICON)));
    auto pressed = std::chrono::steady_clock::now();
    Click(INSTALL_ID_INSTALL);
    EXPECT_FALSE(WinIsWindowEnabled(Item(INSTALL_ID_INSTALL)));
    ASSERT_TRUE(RunUntilQuit());
    auto elapsed = std::chrono::steady_clock::now() - pressed;
    std::string out = testing::internal::GetCapturedStdout();

    // A line holds 103 characters at most.
    std::string longLine = ("Decompressed: DOCS/" + std::string(120, 'N') + ".TXT").substr(0, 103);
    std::vector<std::string> want = { "Decompressed: README.TXT", "Decompressed: BIN/VLTALK.EXE", longLine,
        "Installation successful." };
    EXPECT_EQ(StatusLines(), want);
    EXPECT_EQ(out,
        "Decompressed: README.TXT\nDecompressed: BIN/VLTALK.EXE\n" + longLine
            + "\nInstallation successful.\n");
    EXPECT_GE(elapsed, 2900ms);

    EXPECT_EQ(ListTree(target),
        (std::set<std::string> { "bin/", "bin/vltalk.exe", "docs/", longName, "readme.txt" }));
    EXPECT_EQ(ReadWholeFile(target + "/readme.txt"), "Read me.\n");
    EXPECT_EQ(ListTree(*this / "home"), NOTHING);
    EXPECT_EQ(ListTree(*this / "c"), NOTHING);
}

// How a typed directory reaches the disk and the desktop entry. "@" stands for the scratch
// directory; an older entry of the same identity is on the desktop at first.
struct TargetCase {
    const char* why;
    std::optional<std::string> typed;   // none: the default is kept
    std::string installedIn;            // relative to the scratch directory
    bool longest = false;               // typed is the field's whole 259 characters, and more
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.why; }

struct TargetDirectory : InstallerTest, ::testing::WithParamInterface<TargetCase> { };

std::string LongestTarget(const std::string& scratch)
{
    std::string path = scratch;
    while (path.size() < 259)
        path += "/" + std::string(std::min<size_t>(200, 259 - path.size() - 1), 'd');
    return path;
}

TEST_P(TargetDirectory, LandsInOneDirectoryThatTheDesktopEntryNames)
{
    const TargetCase& c = GetParam();
    ASSERT_TRUE(WriteArchive(Archive(), { { "VANTOREL.EXE", "exe" } }));
    ASSERT_TRUE(std::filesystem::create_directory(*this / "home/Desktop"));
    WriteWholeFile(
        DesktopEntry(), "[Desktop Entry]\nType=Application\nName=Vantorel\nExec=/old/VANTOREL.EXE\n");
    std::string installed = c.longest ? LongestTarget(scratch) : *this / c.installedIn;
    Start();
    if (c.longest)
        TypeTarget(installed + "/beyond");
    else if (c.typed)
        TypeTarget(c.typed->starts_with("@") ? scratch + c.typed->substr(1) : *c.typed);
    Click(INSTALL_ID_INSTALL);
    ASSERT_TRUE(RunUntilQuit());

    EXPECT_EQ(StatusLines(),
        (std::vector<std::string> { "Decompressed: VANTOREL.EXE", "Installation successful." }));
    EXPECT_EQ(ReadWholeFile(installed + "/VANTOREL.EXE"), "exe");
    EXPECT_EQ(ListTree(*this / "home/Desktop"), std::set<std::string> { "Vantorel.desktop" });
    std::string entry = ReadWholeFile(DesktopEntry());
    EXPECT_NE(entry.find("\nName=Vantorel\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=\"" + installed + "/VANTOREL.EXE\"\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nPath=" + installed + "\n"), std::string::npos) << entry;
}

INSTANTIATE_TEST_SUITE_P(Installer, TargetDirectory,
    ::testing::Values(TargetCase { "the default, a drive path", std::nullopt, "c/VANTOREL" },
        TargetCase { "a drive path ending in a backslash", "C:\\APPS\\VL\\", "c/APPS/VL" },
        TargetCase { "a native path", "@/native", "native" },
        TargetCase { "a native path ending in a slash", "@/native/", "native" },
        TargetCase { "the longest the field takes", std::nullopt, "", true }),
    [](const ::testing::TestParamInfo<TargetCase>& row) {
        std::string name;
        for (const char* c = row.param.why; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

// The archive's own case is kept on disk; the desktop entry names the file that is there.
TEST_F(InstallerTest, TheDesktopEntryNamesTheProgramInTheCaseTheArchiveGaveIt)
{
    ASSERT_TRUE(WriteArchive(Archive(), { { "Vantorel.exe", "exe" } }));
    ASSERT_TRUE(std::filesystem::create_directory(*this / "home/Desktop"));
    Start();
    TypeTarget("C:\\Vantorel");
    Click(INSTALL_ID_INSTALL);
    ASSERT_TRUE(RunUntilQuit());

    EXPECT_EQ(StatusLines(),
        (std::vector<std::string> { "Decompressed: VANTOREL.EXE", "Installation successful." }));
    std::string installed = *this / "c/Vantorel";
    EXPECT_EQ(ReadWholeFile(installed + "/Vantorel.exe"), "exe");
    std::string entry = ReadWholeFile(DesktopEntry());
    EXPECT_NE(entry.find("\nExec=\"" + installed + "/Vantorel.exe\"\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nPath=" + installed + "\n"), std::string::npos) << entry;
}

TEST_F(InstallerTest, AnIconThatCannotBeMadeIsReportedAndTheInstallationStillSucceeds)
{
    ASSERT_TRUE(WriteArchive(Archive(), { { "a.txt", "a" } }));
    WriteWholeFile(*this / "home/blocked", "a file where the desktop's parent should be");
    setenv("XDG_DESKTOP_DIR", (*this / "home/blocked/Desktop").c_str(), 1);
    Start();
    Click(INSTALL_ID_INSTALL);
    ASSERT_TRUE(RunUntilQuit());

    EXPECT_EQ(StatusLines(),
        (std::vector<std::string> {
            "Decompressed: A.TXT", "Error creating desktop icon", "Installation successful." }));
    EXPECT_EQ(ReadWholeFile(*this / "c/VANTOREL/a.txt"), "a");
}

// Archives that must not install: whatever they hold, nothing lands outside the target, no
// desktop entry is made, no success is reported and the window stays open with Install off.
enum class Hostile {
    SlipUp,
    SlipBackslash,
    SlipDeep,
    Absolute,
    ControlName,
    Truncated,
    DamagedEntry,
    Missing,
    NotAZip
};

struct HostileCase {
    const char* name;
    Hostile kind;
    const char* lastLine;
    std::set<std::string> wantTarget;
    const char* warning = nullptr;   // the start of a line that must be there
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

struct HostileArchive : InstallerTest, ::testing::WithParamInterface<HostileCase> {
    // Writes the archive; "good.txt" comes first wherever there is an archive.
    void Make(Hostile kind)
    {
        std::vector<ArchiveEntry> entries = { { "good.txt", "good" } };
        switch (kind) {
        case Hostile::SlipUp: entries.push_back({ "../outside/slip.txt", "evil" }); break;
        case Hostile::SlipBackslash: entries.push_back({ "..\\outside\\slip.txt", "evil" }); break;
        case Hostile::SlipDeep: entries.push_back({ "a/../../outside/slip.txt", "evil" }); break;
        case Hostile::Absolute: entries.push_back({ *this / "outside/abs.txt", "evil" }); break;
        case Hostile::ControlName: entries.push_back({ "two\nlines\t.txt", "forged" }); break;
        case Hostile::DamagedEntry: entries.push_back({ "data.bin", "0123456789abcdef" }); break;
        case Hostile::Missing: return;
        case Hostile::NotAZip: WriteWholeFile(Archive(), "PK\x03\x04 but nothing after"); return;
        case Hostile::Truncated: break;
        }
        ASSERT_TRUE(WriteArchive(Archive(), entries));
        std::string bytes = ReadWholeFile(Archive());
        if (kind == Hostile::Truncated)
            bytes.resize(bytes.size() / 2);
        if (kind == Hostile::DamagedEntry) {
            size_t at = bytes.find("0123456789abcdef");
            ASSERT_NE(at, std::string::npos);
            bytes[at + 5] ^= 0x20;   // the stored data no longer matches its CRC
        }
        WriteWholeFile(Archive(), bytes);
    }
};

TEST_P(HostileArchive, WritesNothingOutsideTheTargetAndNeverReportsSuccess)
{
    const HostileCase& c = GetParam();
    Make(c.kind);
    std::string target = *this / "target";
    Start();
    TypeTarget(target);
    Click(INSTALL_ID_INSTALL);
    ASSERT_TRUE(RunUntilLine("Unzip returned"));
    EXPECT_FALSE(QuitWaiting());
    EXPECT_FALSE(WinIsWindowEnabled(Item(INSTALL_ID_INSTALL)));

    // Exit is handled only once the installation has returned, so every line is in by the quit.
    ChooseExit();
    ASSERT_TRUE(RunUntilQuit());
    std::vector<std::string> lines = StatusLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.lastLine);
    EXPECT_FALSE(Contains(lines, "Installation successful."));
    if (c.warning) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with(std::string("Warning: ") + c.warning);
        })) << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(ListTree(target), c.wantTarget);
    EXPECT_EQ(ListTree(*this / "outside"), NOTHING);
    EXPECT_EQ(ListTree(*this / "home"), NOTHING);
    EXPECT_EQ(ListTree(*this / "c"), NOTHING);
    EXPECT_EQ(ListTree(*this / "work"),
        c.kind == Hostile::Missing ? NOTHING : std::set<std::string> { "install.zip" });
}

const std::set<std::string> GOOD_ONLY = { "good.txt" };

INSTANTIATE_TEST_SUITE_P(Installer, HostileArchive,
    ::testing::Values(
        HostileCase { "SlipUp", Hostile::SlipUp, "Unzip returned 5.", GOOD_ONLY, "Outside the target" },
        HostileCase {
            "SlipBackslash", Hostile::SlipBackslash, "Unzip returned 5.", GOOD_ONLY, "Outside the target" },
        HostileCase { "SlipDeep", Hostile::SlipDeep, "Unzip returned 5.", GOOD_ONLY, "Outside the target" },
        HostileCase { "Absolute", Hostile::Absolute, "Unzip returned 5.", GOOD_ONLY, "Outside the target" },
        HostileCase { "ControlName", Hostile::ControlName, "Unzip returned 5.", GOOD_ONLY,
            "Control character in the name, not unpacked: two?lines?.txt" },
        HostileCase {
            "Truncated", Hostile::Truncated, "Unzip returned 3.", NOTHING, "Cannot open the archive" },
        HostileCase {
            "DamagedEntry", Hostile::DamagedEntry, "Unzip returned 4.", GOOD_ONLY, "Damaged entry" },
        HostileCase { "Missing", Hostile::Missing, "Unzip returned 2.", NOTHING, "Cannot open the archive" },
        HostileCase { "NotAZip", Hostile::NotAZip, "Unzip returned 3.", NOTHING, "Cannot open the archive" }),
    [](const ::testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.name); });

TEST_F(InstallerTest, AnEmptyTargetIsRefusedAndInstallStaysForAnotherTry)
{
    ASSERT_TRUE(WriteArchive(Archive(), { { "a.txt", "a" } }));
    Start();
    TypeTarget("");
    Click(INSTALL_ID_INSTALL);
    pmtest::runUntil(
        hab, [] { return false; }, 200);   // time for an installation that must not start
    EXPECT_EQ(
        StatusLines(), std::vector<std::string> { "No target directory: enter one and press Install." });
    EXPECT_TRUE(WinIsWindowEnabled(Item(INSTALL_ID_INSTALL)));
    EXPECT_EQ(ListTree(*this / "work"), std::set<std::string> { "install.zip" });

    TypeTarget("C:\\SECOND");
    Click(INSTALL_ID_INSTALL);
    ASSERT_TRUE(RunUntilQuit());
    EXPECT_EQ(StatusLines().back(), "Installation successful.");
    EXPECT_EQ(ReadWholeFile(*this / "c/SECOND/a.txt"), "a");
}

// The library's state is one per process: while another thread is inside Unzip, UnzipInit
// answers that it is busy.
std::atomic<int> otherUnzipPhase = 0;   // 1: inside Unzip and paused; 2: may go on

int PauseInsideUnzip(ULONG, ULONG)
{
    otherUnzipPhase = 1;
    while (otherUnzipPhase != 2)
        std::this_thread::sleep_for(5ms);
    return 0;
}

TEST_F(InstallerTest, AnUnzipLibraryThatCannotBeSetUpStopsTheInstallation)
{
    ASSERT_TRUE(WriteArchive(Archive(), { { "a.txt", "a" } }));
    std::string otherArchive = *this / "other.zip";
    std::string otherTarget = *this / "other";
    ASSERT_TRUE(WriteArchive(otherArchive, { { "x.txt", "x" } }));
    std::thread other([&] {
        UnzipInit(nullptr, nullptr, PauseInsideUnzip);
        char self[] = "test", into[] = "-i";
        PSZ arguments[] = { self, into, otherTarget.data(), nullptr };
        UnzipArgs(3, arguments);
        Unzip(otherArchive.c_str(), nullptr, 0);
    });
    while (otherUnzipPhase != 1)
        std::this_thread::sleep_for(5ms);

    Start();
    Click(INSTALL_ID_INSTALL);
    ASSERT_TRUE(RunUntilLine("Fatal error"));
    otherUnzipPhase = 2;
    other.join();
    ChooseExit();
    ASSERT_TRUE(RunUntilQuit());

    EXPECT_EQ(StatusLines(), std::vector<std::string> { "Fatal error: UnzipInit failed." });
    EXPECT_FALSE(WinIsWindowEnabled(Item(INSTALL_ID_INSTALL)));
    EXPECT_EQ(ListTree(*this / "c"), NOTHING);
    EXPECT_EQ(ListTree(*this / "home"), NOTHING);
}

// Exit chosen at once reaches the object window behind the installation, which therefore runs
// to its end; the window stays up until then, whatever default processing does with a close.
TEST_F(InstallerTest, ClosingDuringTheInstallationLetsItFinish)
{
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back({ "f" + std::to_string(i) + ".txt", std::string(1000, 'x') });
    ASSERT_TRUE(WriteArchive(Archive(), entries));
    Start();
    Click(INSTALL_ID_INSTALL);
    ChooseExit();
    ASSERT_TRUE(RunUntilQuit());

    std::vector<std::string> lines = StatusLines();
    ASSERT_EQ(lines.size(), entries.size() + 1);
    EXPECT_EQ(lines.front(), "Decompressed: F0.TXT");
    EXPECT_EQ(lines.back(), "Installation successful.");
    EXPECT_EQ(ListTree(*this / "c/VANTOREL").size(), entries.size());
    EXPECT_TRUE(WinIsWindowVisible(main));
    // The newest line is in view: the list shows a few rows from its top index on.
    LONG top = LONGFROMMR(WinSendMsg(Item(INSTALL_ID_STATUS), LM_QUERYTOPINDEX, MPVOID, MPVOID));
    EXPECT_GE(top + 10, static_cast<LONG>(lines.size()));
}

TEST_F(InstallerTest, EscapeIsIgnoredAndExitEndsAWaitingInstaller)
{
    Start();
    pmtest::pressKey(VK_ESC);
    pmtest::runUntil(
        hab, [] { return false; }, 200);
    EXPECT_FALSE(QuitWaiting());
    EXPECT_TRUE(WinIsWindowVisible(main));

    ChooseExit();
    ASSERT_TRUE(RunUntilQuit());
    EXPECT_EQ(StatusLines(), std::vector<std::string> {});
}

// A line reaches standard output as it is logged: one whose window is gone, so that the post
// fails, is still seen there.
TEST(InstallerLog, ALineWhosePostFailsStillReachesStandardOutput)
{
    const HWND gone = HWND(0x7ead0001);
    ASSERT_FALSE(WinIsWindow(NULLHANDLE, gone));
    InstallSetLogWindow(gone);
    testing::internal::CaptureStdout();
    std::thread worker([] { LogStatus("Decompressed: %s", "VANTOREL.EXE"); });
    worker.join();
    std::string out = testing::internal::GetCapturedStdout();
    InstallSetLogWindow(NULLHANDLE);
    EXPECT_EQ(out, "Decompressed: VANTOREL.EXE\n");
}

}

TEST_F(InstallerTest, TheWindowShowsEveryTextWholeAndNothingUnderItsBars)
{
    Start();
    WinSetFocus(HWND_DESKTOP, Item(INSTALL_ID_INSTALL));   // no caret in the entry field
    EXPECT_EQ(DialogLayoutFaults(main, { INSTALL_ID_TARGET }), std::vector<std::string> {});
    // The template's 191 x 131 units at 2 pixels a unit, the title and menu bars on top.
    SWP swp;
    WinQueryWindowPos(main, &swp);
    EXPECT_EQ(swp.cx, 382);
    EXPECT_EQ(swp.cy,
        262 + WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) + WinQuerySysValue(HWND_DESKTOP, SV_CYMENU));
    // The system menu shows pointer 105 at half size: its dark blue box, lower left.
    HWND systemMenu = WinWindowFromID(main, FID_SYSMENU);
    ASSERT_NE(systemMenu, NULLHANDLE);
    const LONG corner = (WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) - 16) / 2;
    EXPECT_EQ(pmtest::pixelAt(systemMenu, corner + 3, corner + 3), 0x000080u);
    WinSendMsg(main, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_TRUE(RunUntilQuit());
}
