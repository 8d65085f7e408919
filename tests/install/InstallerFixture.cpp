// InstallerFixture.cpp: the scratch user, the archives and the driving of the installer.
#include "InstallerFixture.h"

#include "InstallProgram.h"
#include "InstallWindows.h"
#include "vlpmctl.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

// Builds zip archives and file trees for the tests and drives the installer's window from the
// test's own thread. SetUp makes a scratch directory, points the environment and working directory
// into it, then creates the anchor block and message queue that Start needs. Input helpers send
// mouse and key events and run the queue until they take effect, and the RunUntil functions pump
// it until a status line or WM_QUIT appears. TearDown undoes this in reverse order.
bool WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ArchiveEntry& entry : entries) {
        // The final 0 leaves the bytes owned by the entry: libzip reads them only in zip_close, so
        // entries must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        zip_int64_t index = source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_GUESS) : -1;
        // A successful add hands the source to the archive; only after a failure is it still ours
        // to free. The -1 sends a source that could not be created down the same path.
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    return zip_close(archive) == 0;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::set<std::string> ListTree(const std::string& directory)
{
    std::set<std::string> names;
    std::error_code error;
    // The error_code overloads keep a missing directory from throwing: the loop is skipped and the
    // set stays empty.
    for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::string name = std::filesystem::relative(it->path(), directory).string();
        // is_directory follows links, so the second test lists a link to a directory without the
        // slash, like a file.
        names.insert(it->is_directory() && !it->is_symlink() ? name + "/" : name);
    }
    return names;
}

void InstallerTest::SetUp()
{
    std::string pattern = testing::TempDir() + "vl-install-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // mkdtemp has replaced the X's in place. Until this assignment scratch is empty, which tells
    // TearDown there is nothing to delete.
    scratch = pattern;
    for (const char* directory : { "work", "home", "c", "outside" })
        ASSERT_TRUE(std::filesystem::create_directory(*this / directory));
    setenv("HOME", (*this / "home").c_str(), 1);
    unsetenv("XDG_DESKTOP_DIR");
    unsetenv("XDG_CONFIG_HOME");
    setenv("VANTOREL_DRIVE_C", (*this / "c").c_str(), 1);
    ASSERT_EQ(chdir((*this / "work").c_str()), 0);

    pmtest::useHeadlessDisplay();
    hab = WinInitialize(0);
    ASSERT_NE(hab, NULLHANDLE);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, NULLHANDLE);
}

// Runs even when SetUp failed part way, so each step first checks that its resource exists.
void InstallerTest::TearDown()
{
    if (main) {
        // A program left running is closed the way Exit closes it, so its thread ends.
        if (!QuitWaiting()) {
            WinPostMsg(main, WM_CLOSE, MPVOID, MPVOID);
            RunUntilQuit();
        }
        InstallFinish();
    }
    if (hmq)
        WinDestroyMsgQueue(hmq);
    if (hab)
        WinTerminate(hab);
    std::error_code ignored;
    // Leaves the scratch tree before deleting it, since the working directory lies inside.
    if (!scratch.empty() && chdir("/") == 0)
        std::filesystem::remove_all(scratch, ignored);
}

void InstallerTest::Start()
{
    main = InstallStart(hab);
    ASSERT_NE(main, NULLHANDLE);
    pmtest::runUntilIdle(hab);
}

HWND InstallerTest::Item(ULONG id) const { return WinWindowFromID(main, id); }

void InstallerTest::Click(ULONG id)
{
    HWND item = Item(id);
    ASSERT_NE(item, NULLHANDLE);
    RECTL rect;
    WinQueryWindowRect(item, &rect);
    pmtest::click(item, 1, (rect.xLeft + rect.xRight) / 2, (rect.yBottom + rect.yTop) / 2);
    pmtest::runUntilIdle(hab);
}

void InstallerTest::TypeTarget(const std::string& text)
{
    Click(INSTALL_ID_TARGET);
    ASSERT_TRUE(
        pmtest::runUntil(hab, [&] { return WinQueryFocus(HWND_DESKTOP) == Item(INSTALL_ID_TARGET); }));
    pmtest::pressKey(VK_HOME);
    pmtest::keyDown(VK_END, 0, KC_SHIFT);
    pmtest::keyUp(VK_END, 0, KC_SHIFT);
    pmtest::pressKey(VK_DELETE);
    pmtest::runUntilIdle(hab);
    for (char c : text) {
        // The cast keeps bytes above 127 from being sign-extended into a different character code.
        pmtest::pressKey(0, static_cast<UCHAR>(c));
        pmtest::runUntilIdle(hab);
    }
}

// Each key waits for what the one before it did: a key routed while the one before is still
// on its way would go to the window that had the focus before.
void InstallerTest::ChooseExit()
{
    HWND menu = WinWindowFromID(main, FID_MENU);
    MENUITEM file {};
    // Fills in hwndSubMenu, which the wait below needs to see that Exit is selected.
    ASSERT_TRUE(
        LONGFROMMR(WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(INSTALL_ID_FILE, FALSE), MPFROMP(&file))));
    pmtest::pressKey(VK_F10);
    ASSERT_TRUE(pmtest::runUntil(hab, [&] { return WinQueryFocus(HWND_DESKTOP) == menu; }));
    pmtest::pressKey(0, 'f');
    ASSERT_TRUE(pmtest::runUntil(hab, [&] {
        return SHORT1FROMMR(WinSendMsg(file.hwndSubMenu, MM_QUERYSELITEMID, MPVOID, MPVOID))
            == INSTALL_ID_EXIT;
    }));
    pmtest::pressKey(0, 'e');
    pmtest::runUntilIdle(hab);
}

bool InstallerTest::QuitWaiting()
{
    QMSG message;
    // PM_NOREMOVE leaves WM_QUIT queued, so repeated calls give the same answer.
    return WinPeekMsg(hab, &message, NULLHANDLE, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

bool InstallerTest::RunUntilLine(const std::string& prefix, ULONG limitMs)
{
    return pmtest::runUntil(
        hab,
        [&] {
            for (const std::string& line : StatusLines())
                if (line.starts_with(prefix))
                    return true;
            // Quitting also ends the wait as true, so a caller that needs the line itself must
            // check StatusLines.
            return QuitWaiting();
        },
        limitMs);
}

bool InstallerTest::RunUntilQuit(ULONG limitMs)
{
    return pmtest::runUntil(
        hab, [&] { return QuitWaiting(); }, limitMs);
}

std::vector<std::string> InstallerTest::StatusLines() const
{
    return pmtest::listItems(Item(INSTALL_ID_STATUS));
}
