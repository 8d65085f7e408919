// InstallerFixture.h: the installer run on this thread's headless desktop, in a scratch
// directory that holds the working directory (with "install.zip"), the user's home with its
// desktop, drive C and a directory "outside" that no archive may reach. Input goes through the
// window manager's test driver; archives are made here with the zip library.
#pragma once

#include "PmTest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

struct ArchiveEntry {
    std::string name;   // as the archive holds it, unchecked
    std::string data;
};

// Writes a zip archive of the entries, each stored uncompressed so a test can find its bytes.
// Names other than ASCII (tab and line feed count as ASCII) are read back as code page 437.
bool WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
// Every path below directory, relative to it, directories with a trailing slash; empty when
// the directory is missing.
std::set<std::string> ListTree(const std::string& directory);

struct InstallerTest : ::testing::Test {
    void SetUp() override;
    void TearDown() override;

    std::string operator/(const std::string& name) const { return scratch + "/" + name; }
    std::string Archive() const { return *this / "work/install.zip"; }
    std::string DesktopEntry() const { return *this / "home/Desktop/Vantorel.desktop"; }

    // Starts the installer: its main window, switch-list entry and object thread.
    void Start();
    HWND Item(ULONG id) const;
    // Clicks the middle of the item.
    void Click(ULONG id);
    // Replaces the entry field's text by typing, as a user would: click, Home, Shift+End, keys.
    void TypeTarget(const std::string& text);
    // Chooses File, Exit... from the menu with the keyboard.
    void ChooseExit();

    // Runs the queue until a status line starts with prefix, or the program has quit.
    bool RunUntilLine(const std::string& prefix, ULONG limitMs = 10000);
    // Runs the queue until the main loop would end (a WM_QUIT is waiting).
    bool RunUntilQuit(ULONG limitMs = 15000);
    bool QuitWaiting();
    std::vector<std::string> StatusLines() const;

    std::string scratch;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND main = NULLHANDLE;
};
