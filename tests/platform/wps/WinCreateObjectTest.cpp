// Desktop-object stand-in: WinCreateObject with HOME and the XDG variables pointed into a scratch
// directory; the desktop entry is read back line by line.
#include "ScratchDirectory.h"
#include "vlwps.h"

#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

// getline does not report an empty line after the final line feed, so the result can be compared
// as a whole. An added, missing or moved line then fails the comparison.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A user whose home is a scratch directory, with no XDG settings of their own.
struct ScratchUser : ::testing::Test {
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path.empty());
        // The environment is shared by the process, so each test sets or clears what it depends on
        // before the first call.
        setenv("HOME", scratch.path.c_str(), 1);
        unsetenv("XDG_DESKTOP_DIR");
        unsetenv("XDG_CONFIG_HOME");
        // Drive C: maps to a directory that is never created here; the programs named in the tests
        // need not exist.
        setenv("VANTOREL_DRIVE_C", (scratch / "c").c_str(), 1);
    }
    ScratchDirectory scratch;
};

HOBJECT CreateVantorelIcon(const std::string& targetDirectory, ULONG flags = CO_REPLACEIFEXISTS)
{
    std::string setup
        = "EXENAME=" + targetDirectory + "VANTOREL.EXE;PROGTYPE=PM;STARTUPDIR=" + targetDirectory;
    return WinCreateObject("WPProgram", "Vantorel", setup.c_str(), "<WP_DESKTOP>", flags);
}

TEST_F(ScratchUser, TheInstallersObjectBecomesADesktopEntry)
{
    // A nonzero handle means success and 0 a refusal. The Desktop directory does not exist yet, so
    // the call has to create it.
    EXPECT_NE(CreateVantorelIcon("C:\\VANTOREL\\"), 0u);

    std::string entry = scratch / "Desktop/Vantorel.desktop";
    std::string c = scratch / "c";
    // Both paths are translated from drive C:, but only Exec is quoted, and Path loses the
    // trailing separator.
    EXPECT_EQ(Lines(ReadWholeFile(entry)),
        (std::vector<std::string> { "[Desktop Entry]", "Type=Application", "Version=1.0", "Name=Vantorel",
            "Exec=\"" + c + "/VANTOREL/VANTOREL.EXE\"", "Path=" + c + "/VANTOREL", "Terminal=false" }));
    struct stat info;
    ASSERT_EQ(stat(entry.c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
}

TEST_F(ScratchUser, AnObjectOfTheSameIdentityIsReplacedOnlyWhenAsked)
{
    ASSERT_NE(CreateVantorelIcon("/opt/first/"), 0u);
    // The directories differ between the calls, so the Path line tells which call wrote the file.
    // The refused call must leave the first one's entry alone.
    EXPECT_EQ(CreateVantorelIcon("/opt/second/", CO_FAILIFEXISTS), 0u);
    EXPECT_NE(
        ReadWholeFile(scratch / "Desktop/Vantorel.desktop").find("Path=/opt/first\n"), std::string::npos);

    EXPECT_NE(CreateVantorelIcon("/opt/second/", CO_REPLACEIFEXISTS), 0u);
    EXPECT_NE(
        ReadWholeFile(scratch / "Desktop/Vantorel.desktop").find("Path=/opt/second\n"), std::string::npos);
    // The title is the same each time and names the file, so replacing leaves one entry and no
    // temporary file.
    EXPECT_EQ(ListTree(scratch / "Desktop"), std::set<std::string> { "Vantorel.desktop" });
}

// Backslashes are path separators to the system, so the one in EXENAME arrives as a slash.
TEST_F(ScratchUser, HostilePathsAndTitlesCannotAddKeysOrLines)
{
    // Only ';' separates the parts, so the line feeds and the text after them belong to the values
    // of EXENAME and STARTUPDIR.
    std::string setup = "EXENAME=/opt/a\nExec=rm -rf ~\n\"$(evil)`x`%f\\;STARTUPDIR=/opt/a\nTerminal=true ";
    ASSERT_NE(WinCreateObject("WPProgram", " ../../Evil\nHidden=true", setup.c_str(), "<WP_DESKTOP>", 1), 0u);

    // Space, dot, slash, line feed and '=' in the title become %20, %2E, %2F, %0A and %3D. Without
    // this the title would climb out of the Desktop directory.
    EXPECT_EQ(ListTree(scratch / "Desktop"),
        std::set<std::string> { "%20%2E%2E%2F%2E%2E%2FEvil%0AHidden%3Dtrue.desktop" });
    std::string text = ReadWholeFile(scratch / "Desktop/%20%2E%2E%2F%2E%2E%2FEvil%0AHidden%3Dtrue.desktop");
    // Exec is escaped twice: a quote first gets a backslash for the quoted argument, then that
    // backslash is doubled for the file format, giving two backslashes and the quote. A percent
    // sign is doubled so that %f is not a field code, and the leading space of the name becomes \s
    // so that a reader keeps it.
    EXPECT_EQ(Lines(text),
        (std::vector<std::string> { "[Desktop Entry]", "Type=Application", "Version=1.0",
            "Name=\\s../../Evil\\nHidden=true",
            "Exec=\"/opt/a\\nExec=rm -rf ~\\n\\\\\"\\\\$(evil)\\\\`x\\\\`%%f/\"",
            "Path=/opt/a\\nTerminal=true ", "Terminal=false" }));
}

TEST_F(ScratchUser, WhatCannotBeAProgramObjectIsRefused)
{
    struct Case {
        const char* why;
        const char* className;
        const char* title;
        const char* setup;
        const char* location;
        ULONG flags;
    };
    // Each case spoils one thing in a call that would otherwise work. The control character is an
    // escape: unlike the line feeds in the test above, it is refused and not escaped.
    const Case cases[] = {
        { "another class", "WPFolder", "Vantorel", "EXENAME=/a", "<WP_DESKTOP>", 1 },
        { "another location", "WPProgram", "Vantorel", "EXENAME=/a", "<WP_START>", 1 },
        { "unknown flags", "WPProgram", "Vantorel", "EXENAME=/a", "<WP_DESKTOP>", 7 },
        { "no program", "WPProgram", "Vantorel", "PROGTYPE=PM;STARTUPDIR=/a", "<WP_DESKTOP>", 1 },
        { "a part without '='", "WPProgram", "Vantorel", "EXENAME=/a;junk", "<WP_DESKTOP>", 1 },
        { "a key given twice", "WPProgram", "Vantorel", "EXENAME=/a;EXENAME=/b", "<WP_DESKTOP>", 1 },
        { "a control character", "WPProgram", "Vantorel", "EXENAME=/a\x1b[2J", "<WP_DESKTOP>", 1 },
        { "an empty title", "WPProgram", "", "EXENAME=/a", "<WP_DESKTOP>", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(WinCreateObject(c.className, c.title, c.setup, c.location, c.flags), 0u);
    }
    EXPECT_EQ(WinCreateObject(nullptr, "Vantorel", "EXENAME=/a", "<WP_DESKTOP>", 1), 0u);
    // Checked once after all the calls, since an accepted one with the usual title would have left
    // this file.
    EXPECT_FALSE(std::filesystem::exists(scratch / "Desktop/Vantorel.desktop"));
}

TEST_F(ScratchUser, TheDesktopIsTheUsersXdgDesktopDirectory)
{
    std::filesystem::create_directories(scratch / "config");
    // The reader has to skip the comment and the other key, replace $HOME and keep the space in
    // the name.
    WriteWholeFile(scratch / "config/user-dirs.dirs",
        "# written by the desktop\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DESKTOP_DIR=\"$HOME/Schreib "
        "tisch\"\n");
    struct Case {
        const char* why;
        const char* configHome;        // null: unset
        std::string desktopVariable;   // empty: unset
        std::string wantDirectory;
    };
    // Each case expects a different directory, so an entry left by an earlier round cannot satisfy
    // a later check. In the last one the file still exists, but nothing points to its directory
    // any more.
    const Case cases[] = {
        { "the user-dirs.dirs setting", "config", "", scratch / "Schreib tisch" },
        { "the variable wins", "config", scratch / "Elsewhere", scratch / "Elsewhere" },
        { "no setting at all", nullptr, "", scratch / "Desktop" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.configHome)
            setenv("XDG_CONFIG_HOME", (scratch / c.configHome).c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // Unset explicitly, because the value from the round before would still win over the other
        // settings.
        if (c.desktopVariable.empty())
            unsetenv("XDG_DESKTOP_DIR");
        else
            setenv("XDG_DESKTOP_DIR", c.desktopVariable.c_str(), 1);
        ASSERT_NE(CreateVantorelIcon("/opt/v/"), 0u);
        EXPECT_TRUE(std::filesystem::exists(c.wantDirectory + "/Vantorel.desktop"));
    }
}

}
