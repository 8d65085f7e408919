// Mutex semaphores: process-local ones across threads, named ones across real processes,
// including an owner killed while it holds the semaphore.
#include "ChildProcess.h"
#include "PrivateSemaphores.h"
#include "vlos2.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Named semaphores of this test alone, the camera's name among them.
struct NamedMutex : ::testing::Test {
    // Lives as long as each test. Its scope() becomes part of the file name behind a named
    // semaphore, which keeps a run apart from others that use the same names.
    PrivateSemaphoreNames privateNames;
};

// What DosQueryMutexSem reports: the process and thread that hold the semaphore, and how many
// requests they have not yet released. A free semaphore has tid 0.
struct Owner {
    PID pid;
    TID tid;
    ULONG count;
};

Owner queryOwner(HMTX mutex)
{
    Owner owner {};
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that gives a result. If the query fails, the caller is left with a zeroed owner.
    EXPECT_EQ(DosQueryMutexSem(mutex, &owner.pid, &owner.tid, &owner.count), NO_ERROR);
    return owner;
}

// Tries the semaphore as somebody other than the caller. The thread is joined before the result is
// read, and a successful request is released by the same thread, so the semaphore is never left
// with an owner that has ended.
APIRET requestFromAnotherThread(HMTX mutex, ULONG timeout)
{
    APIRET result = 0;
    std::thread([&] {
        result = DosRequestMutexSem(mutex, timeout);
        if (result == NO_ERROR)
            DosReleaseMutexSem(mutex);
    }).join();
    return result;
}

}

TEST(LocalMutex, IsRecursiveForItsOwnerAndExcludesOthers)
{
    HMTX mutex = NULLHANDLE;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mutex, 0, FALSE), NO_ERROR);
    EXPECT_EQ(queryOwner(mutex).tid, 0u);

    ASSERT_EQ(DosRequestMutexSem(mutex, SEM_INDEFINITE_WAIT), NO_ERROR);
    // A time-out of 0 is enough for the owner: a nested request has nothing to wait for and only
    // raises the count to 2.
    ASSERT_EQ(DosRequestMutexSem(mutex, 0), NO_ERROR);
    Owner owner = queryOwner(mutex);
    EXPECT_EQ(owner.pid, static_cast<PID>(getpid()));
    // The main thread is number 1, in this process and, as the later tests check, in a child.
    EXPECT_EQ(owner.tid, 1u);
    EXPECT_EQ(owner.count, 2u);

    EXPECT_EQ(requestFromAnotherThread(mutex, 0), static_cast<APIRET>(ERROR_TIMEOUT));
    // 0 tests the immediate refusal, 30 the one that comes after a real wait.
    EXPECT_EQ(requestFromAnotherThread(mutex, 30), static_cast<APIRET>(ERROR_TIMEOUT));
    APIRET foreignRelease = 0;
    // Releasing is bound to the thread that owns the semaphore, so a different thread of the same
    // process is refused too.
    std::thread([&] { foreignRelease = DosReleaseMutexSem(mutex); }).join();
    EXPECT_EQ(foreignRelease, static_cast<APIRET>(ERROR_NOT_OWNER));
    // A held semaphore refuses to close and stays usable; the releases below still work on it.
    EXPECT_EQ(DosCloseMutexSem(mutex), static_cast<APIRET>(ERROR_SEM_BUSY));

    EXPECT_EQ(DosReleaseMutexSem(mutex), NO_ERROR);
    EXPECT_EQ(requestFromAnotherThread(mutex, 0), static_cast<APIRET>(ERROR_TIMEOUT))
        << "one level still held";
    EXPECT_EQ(DosReleaseMutexSem(mutex), NO_ERROR);
    // Two requests needed two releases; only now can another thread get in.
    EXPECT_EQ(requestFromAnotherThread(mutex, 0), NO_ERROR);
    // One release more than was requested: the count does not go below zero, the caller is simply
    // no owner any more.
    EXPECT_EQ(DosReleaseMutexSem(mutex), static_cast<APIRET>(ERROR_NOT_OWNER));

    EXPECT_EQ(DosCloseMutexSem(mutex), NO_ERROR);
    EXPECT_EQ(DosRequestMutexSem(mutex, 0), static_cast<APIRET>(ERROR_INVALID_HANDLE));
}

TEST(LocalMutex, IndefiniteWaitEndsWhenTheOwnerReleases)
{
    HMTX mutex = NULLHANDLE;
    // Created with TRUE, so this thread owns it before the waiter starts and the waiter cannot get
    // in early.
    ASSERT_EQ(DosCreateMutexSem("", &mutex, 0, TRUE), NO_ERROR);
    std::atomic<bool> waiting = false;
    // Starts at 1, which is not NO_ERROR, so a result that was never stored would fail the check.
    std::atomic<APIRET> result = 1;
    std::atomic<TID> ownerSeen = 0;
    std::thread waiter([&] {
        waiting = true;
        result = DosRequestMutexSem(mutex, SEM_INDEFINITE_WAIT);
        // Asked while the waiter still holds the semaphore, so the answer names the waiter itself
        // and cannot be 1, the main thread.
        ownerSeen = queryOwner(mutex).tid;
        DosReleaseMutexSem(mutex);
    });
    // Shows only that the waiter has started, not that it waits already. Either order is fine: a
    // release before the request lets it through at once, a later one wakes it.
    while (!waiting)
        std::this_thread::yield();
    EXPECT_EQ(DosReleaseMutexSem(mutex), NO_ERROR);
    waiter.join();
    EXPECT_EQ(result.load(), NO_ERROR);
    EXPECT_NE(ownerSeen.load(), 1u);
    EXPECT_EQ(DosCloseMutexSem(mutex), NO_ERROR);
}

TEST_F(NamedMutex, NamesAreCheckedAndExistingOnesAreDuplicates)
{
    const std::string name = "\\SEM32\\VLTEST\\NAMES";
    HMTX first = NULLHANDLE, second = NULLHANDLE, opened = NULLHANDLE;
    // Opening does not create: the name is unknown until the create below.
    EXPECT_EQ(DosOpenMutexSem(name.c_str(), &opened), static_cast<APIRET>(ERROR_SEM_NOT_FOUND));
    ASSERT_EQ(DosCreateMutexSem(name.c_str(), &first, 0, FALSE), NO_ERROR);
    EXPECT_EQ(DosCreateMutexSem(name.c_str(), &second, 0, FALSE), static_cast<APIRET>(ERROR_DUPLICATE_NAME));

    std::string otherCase = name;
    for (char& c : otherCase)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(DosOpenMutexSem(otherCase.c_str(), &opened), NO_ERROR) << "names ignore case";

    // Both handles are one semaphore: the owner's nested request through either counts.
    ASSERT_EQ(DosRequestMutexSem(first, 0), NO_ERROR);
    ASSERT_EQ(DosRequestMutexSem(opened, 0), NO_ERROR);
    EXPECT_EQ(queryOwner(first).count, 2u);
    EXPECT_EQ(DosReleaseMutexSem(opened), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(first), NO_ERROR);

    EXPECT_EQ(DosCloseMutexSem(opened), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(first), NO_ERROR);
    EXPECT_EQ(DosOpenMutexSem(name.c_str(), &opened), static_cast<APIRET>(ERROR_SEM_NOT_FOUND))
        << "gone with its last handle";

    // In turn: nothing after the prefix, a slash in the name, a space, another prefix, and no
    // prefix at all. Create and open must apply the same rules.
    for (const char* bad : { "\\SEM32\\", "\\SEM32\\A/B", "\\SEM32\\A B", "\\QUEUES\\X", "SEM32" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DosCreateMutexSem(bad, &first, 0, FALSE), static_cast<APIRET>(ERROR_INVALID_NAME));
        EXPECT_EQ(DosOpenMutexSem(bad, &opened), static_cast<APIRET>(ERROR_INVALID_NAME));
    }
}

TEST_F(NamedMutex, TwoProcessesExcludeEachOther)
{
    const std::string name = "\\SEM32\\QUICKCAM";
    HMTX mutex = NULLHANDLE;
    // Owned from the start, so the child is sure to find the semaphore held until the release
    // below.
    ASSERT_EQ(DosCreateMutexSem(name.c_str(), &mutex, 0, TRUE), NO_ERROR);

    // A counter both processes increment without atomics: only the semaphore keeps updates whole.
    constexpr int ROUNDS = 2000;
    // Must be mapped before the child starts: a shared anonymous mapping is inherited by the
    // child, while an ordinary variable would become a copy of its own.
    void* shared = mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    // volatile makes each round really read and write the memory; it does not make the increment
    // indivisible.
    volatile int* counter = static_cast<volatile int*>(shared);
    *counter = 0;
    auto increment = [&](HMTX handle) {
        for (int i = 0; i < ROUNDS; ++i) {
            if (DosRequestMutexSem(handle, SEM_INDEFINITE_WAIT) != NO_ERROR)
                return false;
            int seen = *counter;
            // Gives up the processor between reading and writing to make a clash likely. Without
            // exclusion both processes could read 5 and both write 6, and one increment would be
            // lost.
            sched_yield();
            *counter = seen + 1;
            DosReleaseMutexSem(handle);
        }
        return true;
    };

    ChildProcess child;
    ASSERT_TRUE(child.startFunction([&] {
        HMTX own = NULLHANDLE;
        // Creating an existing name must fail in another process too, and opening it gives the
        // child a handle of its own. The exit codes 2 and 3 tell a failure here from one while
        // counting.
        if (DosCreateMutexSem(name.c_str(), &own, 0, FALSE) != ERROR_DUPLICATE_NAME
            || DosOpenMutexSem(name.c_str(), &own) != NO_ERROR)
            return 2;
        ChildProcess::Say(DosRequestMutexSem(own, 0) == ERROR_TIMEOUT ? "busy" : "not busy");
        bool counted = increment(own);
        DosCloseMutexSem(own);
        return counted ? 0 : 3;
    }));
    EXPECT_TRUE(child.waitForLine("busy", 10000));
    // "not busy" contains "busy" as well, so the line is compared as a whole.
    EXPECT_EQ(child.lines().back(), "busy") << "the creator owns it from the start";
    // Comes only after the child's answer; an earlier release could let the child's first request
    // succeed.
    ASSERT_EQ(DosReleaseMutexSem(mutex), NO_ERROR);
    EXPECT_TRUE(increment(mutex));
    // The child must have ended before the counter is read. The status is in the form of waitpid,
    // hence the WIFEXITED macros.
    std::optional<int> status = child.wait(60000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // 2000 rounds in each process give 4000; every lost update would make it less.
    EXPECT_EQ(*counter, 2 * ROUNDS);
    munmap(shared, sizeof(int));
    EXPECT_EQ(DosCloseMutexSem(mutex), NO_ERROR);
}

TEST_F(NamedMutex, AnOwnerKilledWhileHoldingItLeavesItFree)
{
    const std::string name = "\\SEM32\\QUICKCAM";
    HMTX mutex = NULLHANDLE;
    ASSERT_EQ(DosCreateMutexSem(name.c_str(), &mutex, 0, FALSE), NO_ERROR);

    ChildProcess child;
    ASSERT_TRUE(child.startFunction([&] {
        HMTX own = NULLHANDLE;
        // Requested twice, so that the death has to undo a nested ownership and not just a single
        // one.
        if (DosOpenMutexSem(name.c_str(), &own) != NO_ERROR || DosRequestMutexSem(own, 0) != NO_ERROR
            || DosRequestMutexSem(own, 0) != NO_ERROR)
            return 2;
        ChildProcess::Say("holding");
        // Keeps the child alive and holding until the signal arrives.
        pause();
        return 0;
    }));
    ASSERT_TRUE(child.waitForLine("holding", 10000));
    // Owner and count are visible from the other process, through the parent's own handle.
    Owner owner = queryOwner(mutex);
    EXPECT_EQ(owner.pid, static_cast<PID>(child.pid()));
    EXPECT_EQ(owner.tid, 1u);
    EXPECT_EQ(owner.count, 2u);
    EXPECT_EQ(DosRequestMutexSem(mutex, 0), static_cast<APIRET>(ERROR_TIMEOUT));

    // SIGKILL cannot be caught, so no code of the child gets a chance to release anything.
    ASSERT_TRUE(child.signal(SIGKILL));
    // Waits for the end of the child, so that the request below meets a dead owner and not one
    // about to die.
    ASSERT_TRUE(child.wait(10000).has_value());
    ASSERT_EQ(DosRequestMutexSem(mutex, 5000), NO_ERROR);
    owner = queryOwner(mutex);
    EXPECT_EQ(owner.pid, static_cast<PID>(getpid()));
    EXPECT_EQ(owner.tid, 1u);
    // The new owner starts with 1 and does not inherit the child's count of 2, so a single release
    // frees the semaphore.
    EXPECT_EQ(owner.count, 1u);
    EXPECT_EQ(DosReleaseMutexSem(mutex), NO_ERROR);
    EXPECT_EQ(queryOwner(mutex).tid, 0u);
    EXPECT_EQ(requestFromAnotherThread(mutex, 0), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(mutex), NO_ERROR);
}

// Every local user shares one semaphore of a name, and none can spoil it for the others: the
// file is another user's to read only, and the lock itself is the kernel's.
TEST_F(NamedMutex, EveryLocalUserSharesItAndNoneCanSpoilItForAnother)
{
    if (getuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";
    const std::string name = "\\SEM32\\QUICKCAM";
    // The file behind the semaphore, named after the scope and the part of the name that follows
    // \SEM32\. The child needs it to go past the semaphore calls and try the file itself.
    const std::string path = "/dev/shm/vlsem32." + privateNames.scope() + ".QUICKCAM";
    HMTX mutex = NULLHANDLE;
    ASSERT_EQ(DosCreateMutexSem(name.c_str(), &mutex, 0, TRUE), NO_ERROR);

    ChildProcess child;
    ASSERT_TRUE(child.startFunction([&] {
        // The group goes first: after setuid the process has no right left to change it.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return 2;
        HMTX own = NULLHANDLE;
        if (DosCreateMutexSem(name.c_str(), &own, 0, FALSE) != ERROR_DUPLICATE_NAME
            || DosOpenMutexSem(name.c_str(), &own) != NO_ERROR)
            return 3;
        // The query must work for a user who may only read the file, and must name the parent,
        // with the one request that came from creating it owned.
        Owner owner = queryOwner(own);
        ChildProcess::Say(DosRequestMutexSem(own, 0) == ERROR_TIMEOUT && owner.pid == PID(getppid())
                    && owner.tid == 1 && owner.count == 1
                ? "excluded"
                : "not excluded");
        // Tries in turn to open for writing, delete, change the mode and cut to zero length; the
        // first success ends the chain and counts as spoiled.
        const bool spoiled = open(path.c_str(), O_WRONLY) >= 0 || unlink(path.c_str()) == 0
            || chmod(path.c_str(), 0) == 0 || truncate(path.c_str(), 0) == 0;
        ChildProcess::Say(spoiled ? "spoiled" : "cannot spoil");
        // Blocks until the parent releases, which shows that a user without write access can still
        // take the lock.
        if (DosRequestMutexSem(own, SEM_INDEFINITE_WAIT) != NO_ERROR)
            return 4;
        ChildProcess::Say("taken");
        pause();
        return 0;
    }));
    EXPECT_TRUE(child.waitForLine("excluded", 10000));
    EXPECT_TRUE(child.waitForLine("spoil", 10000));
    // "excluded" and "spoil" are also part of the unwanted answers, so only this comparison of
    // whole lines decides.
    EXPECT_EQ(child.lines(), (std::vector<std::string> { "excluded", "cannot spoil" }));

    // Released only after both answers, so the child's attempts on the file were made while the
    // parent held the semaphore.
    ASSERT_EQ(DosReleaseMutexSem(mutex), NO_ERROR);
    ASSERT_TRUE(child.waitForLine("taken", 10000));
    Owner owner = queryOwner(mutex);
    EXPECT_EQ(owner.pid, static_cast<PID>(child.pid()));
    EXPECT_EQ(DosRequestMutexSem(mutex, 0), static_cast<APIRET>(ERROR_TIMEOUT));

    // The other user's process dies holding it: it is free again at once.
    ASSERT_TRUE(child.signal(SIGKILL));
    ASSERT_TRUE(child.wait(10000).has_value());
    EXPECT_EQ(DosRequestMutexSem(mutex, 5000), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(mutex), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(mutex), NO_ERROR);
}

TEST(NamedMutexScope, ScopesKeepTheSameNameApart)
{
    HMTX outside = NULLHANDLE, inside = NULLHANDLE, again = NULLHANDLE;
    const char* name = "\\SEM32\\VLTEST\\SCOPED";
    {
        // Its scope is the one in force for the outer semaphore, and must outlive every use of
        // that name below.
        PrivateSemaphoreNames first;
        ASSERT_EQ(DosCreateMutexSem(name, &outside, 0, TRUE), NO_ERROR);
        {
            // The scope is read from the environment at each call, so changing the variable is
            // enough to reach another set of names.
            setenv("VANTOREL_SEM_SCOPE", (first.scope() + "-other").c_str(), 1);
            EXPECT_EQ(DosCreateMutexSem(name, &inside, 0, FALSE), NO_ERROR)
                << "another scope, another semaphore";
            // The outer semaphore is held by this same thread, so the create above, which did not
            // report a duplicate, is what proves that the two are separate.
            EXPECT_EQ(DosRequestMutexSem(inside, 0), NO_ERROR);
            EXPECT_EQ(DosReleaseMutexSem(inside), NO_ERROR);
            EXPECT_EQ(DosCloseMutexSem(inside), NO_ERROR);
            // A scope becomes part of a file name, so a slash in it must be refused and not be
            // taken for a directory.
            setenv("VANTOREL_SEM_SCOPE", "no/slash", 1);
            EXPECT_EQ(DosCreateMutexSem(name, &again, 0, FALSE), static_cast<APIRET>(ERROR_INVALID_NAME));
            // Puts the first scope back, since the duplicate check below has to look where the
            // outer semaphore was made.
            setenv("VANTOREL_SEM_SCOPE", first.scope().c_str(), 1);
        }
        // The outer semaphore still exists under its name: closing the inner one of the same name
        // did not remove it.
        EXPECT_EQ(DosCreateMutexSem(name, &again, 0, FALSE), static_cast<APIRET>(ERROR_DUPLICATE_NAME));
        EXPECT_EQ(DosReleaseMutexSem(outside), NO_ERROR);
        EXPECT_EQ(DosCloseMutexSem(outside), NO_ERROR);
    }
}
