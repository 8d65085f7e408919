// MutexSemaphore.cpp: process-local and system-wide mutex semaphores and the handle table.
// A system-wide one is a file that every local user shares, held through locks the kernel keeps
// and drops with a process that dies; nothing of it lives in memory another process can write.
#include "MutexSemaphore.h"

#include "SemaphoreTable.h"
#include "Threads.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace os2 {
namespace {

    constexpr ULONG MUTEX_MAX_REQUESTS = 65535;
    constexpr const char* SEM32_PREFIX = "\\SEM32\\";
    constexpr size_t SEM32_NAME_MAX = 200;
    constexpr const char* SEM_DIRECTORY = "/dev/shm";

    PID currentProcessId() { return static_cast<PID>(getpid()); }

    class LocalMutex final : public MutexSemaphore {
    public:
        explicit LocalMutex(bool owned)
        {
            if (owned) {
                m_owner = currentThreadId();
                m_count = 1;
            }
        }

        APIRET request(ULONG timeout) override
        {
            TID self = currentThreadId();
            std::unique_lock lock(m_lock);
            if (m_owner == self) {
                if (m_count == MUTEX_MAX_REQUESTS)
                    return ERROR_TOO_MANY_SEM_REQUESTS;
                ++m_count;
                return NO_ERROR;
            }
            if (!semWaitReady(m_released, lock, timeout, [this] { return m_owner == 0; }))
                return ERROR_TIMEOUT;
            m_owner = self;
            m_count = 1;
            return NO_ERROR;
        }

        APIRET release() override
        {
            std::lock_guard lock(m_lock);
            if (m_owner != currentThreadId())
                return ERROR_NOT_OWNER;
            if (--m_count == 0) {
                m_owner = 0;
                m_released.notify_one();
            }
            return NO_ERROR;
        }

        void query(PID& pid, TID& tid, ULONG& count) override
        {
            std::lock_guard lock(m_lock);
            pid = m_owner ? currentProcessId() : 0;
            tid = m_owner;
            count = m_count;
        }

    private:
        std::mutex m_lock;
        std::condition_variable m_released;
        TID m_owner = 0;
        ULONG m_count = 0;
    };

    // A system-wide semaphore is a file in SEM_DIRECTORY (world-writable and sticky, so nobody
    // removes another user's file) that every user can open read-only. All its state is in locks
    // the kernel keeps, which go with the process that holds them, so no process can scribble
    // over another's view of it:
    //   whole-file flock, exclusive    the semaphore itself, held by the owning process
    //   OFD read lock on byte 0        "a handle is open": one per process with a handle
    //   POSIX read lock from byte 1    the owner's mark: starts at 1 + tid * 65536, is as many
    //                                  bytes long as the owner's request count (F_GETLK tells
    //                                  another process the owner's pid, tid and count)
    // Creating, opening and closing are serialised by an flock on SEM_DIRECTORY itself. A file
    // whose handles are all closed is dead: the next creator takes it over, an opener ignores it.
    constexpr off_t OWNER_MARK_BASE = 1;
    constexpr off_t OWNER_MARK_STRIDE = 65536;   // more than MUTEX_MAX_REQUESTS
    static_assert(OWNER_MARK_STRIDE > MUTEX_MAX_REQUESTS, "one owner's mark never reaches the next");

    bool lockRange(int fd, int command, short type, off_t start, off_t length)
    {
        struct flock range { };
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = start;
        range.l_len = length;
        return fcntl(fd, command, &range) == 0;
    }

    // True when some other open file description holds a handle lock on the file.
    bool hasOtherHandles(int fd)
    {
        struct flock range { };
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = 0;
        range.l_len = 1;
        return fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
    }

    // Holds the directory's flock for one create, open or close.
    class NameGuard {
    public:
        NameGuard()
            : m_fd(::open(SEM_DIRECTORY, O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        {
            while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
        }
        ~NameGuard()
        {
            if (m_fd >= 0)
                close(m_fd);
        }
        NameGuard(const NameGuard&) = delete;
        NameGuard& operator=(const NameGuard&) = delete;

    private:
        int m_fd;
    };

    // One named semaphore as this process has it open: one descriptor, however many handles.
    // Threads of the process take turns through m_lock before the file lock; a process forked
    // from the one that opened it gets a descriptor of its own at its first use.
    class SharedSemaphore {
    public:
        SharedSemaphore(std::string path, int fd)
            : m_path(std::move(path))
            , m_fd(fd)
            , m_pid(getpid())
        {
        }
        ~SharedSemaphore()
        {
            if (m_fd >= 0)
                close(m_fd);
        }

        APIRET request(ULONG timeout)
        {
            using Clock = std::chrono::steady_clock;
            const TID self = currentThreadId();
            const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
            std::unique_lock lock(m_lock);
            adoptAfterFork();
            if (m_owner == self && m_count > 0) {
                if (m_count == MUTEX_MAX_REQUESTS)
                    return ERROR_TOO_MANY_SEM_REQUESTS;
                markOwner(++m_count);
                return NO_ERROR;
            }
            auto isFree = [this] { return m_owner == 0; };
            if (timeout == SEM_INDEFINITE_WAIT)
                m_released.wait(lock, isFree);
            else if (!m_released.wait_until(lock, deadline, isFree))
                return ERROR_TIMEOUT;
            m_owner = self;   // this thread's turn: the others of the process wait above
            lock.unlock();
            Taken taken = takeFile(timeout == SEM_INDEFINITE_WAIT ? nullptr : &deadline);
            lock.lock();
            if (taken != Taken::Yes) {
                m_owner = 0;
                m_released.notify_one();
                return taken == Taken::TimedOut ? ERROR_TIMEOUT : ERROR_INVALID_HANDLE;
            }
            m_count = 1;
            markOwner(1);
            return NO_ERROR;
        }

        APIRET release()
        {
            std::lock_guard lock(m_lock);
            adoptAfterFork();
            if (m_owner != currentThreadId() || m_count == 0)
                return ERROR_NOT_OWNER;
            if (--m_count > 0) {
                markOwner(m_count);
                return NO_ERROR;
            }
            lockRange(m_fd, F_SETLK, F_UNLCK, OWNER_MARK_BASE, 0);
            flock(m_fd, LOCK_UN);
            m_owner = 0;
            m_released.notify_one();
            return NO_ERROR;
        }

        void query(PID& pid, TID& tid, ULONG& count)
        {
            std::lock_guard lock(m_lock);
            adoptAfterFork();
            pid = 0;
            tid = 0;
            count = 0;
            if (m_count > 0) {
                pid = static_cast<PID>(getpid());
                tid = m_owner;
                count = m_count;
                return;
            }
            struct flock mark { };
            mark.l_type = F_WRLCK;
            mark.l_whence = SEEK_SET;
            mark.l_start = OWNER_MARK_BASE;
            mark.l_len = 0;
            if (m_fd < 0 || fcntl(m_fd, F_GETLK, &mark) != 0 || mark.l_type == F_UNLCK || mark.l_pid <= 0)
                return;
            pid = static_cast<PID>(mark.l_pid);
            tid = static_cast<TID>((mark.l_start - OWNER_MARK_BASE) / OWNER_MARK_STRIDE);
            count = static_cast<ULONG>(mark.l_len);
        }

        const std::string& path() const { return m_path; }
        int fd() const { return m_fd; }
        int handles = 1;   // this process's handles; changed under the registry's lock

        // Gives up the descriptor and with it every lock of this process on the file. In a child
        // of fork, where the descriptor is the parent's, it only keeps the parent's locks from
        // outliving the parent.
        void closeDescriptor()
        {
            if (m_fd >= 0)
                close(m_fd);
            m_fd = -1;
        }

    private:
        enum class Taken { Yes, TimedOut, Failed };

        // A forked child shares nothing of its parent's ownership: it opens the file afresh.
        void adoptAfterFork()
        {
            if (m_pid == getpid())
                return;
            if (m_fd >= 0)
                close(m_fd);
            m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (m_fd >= 0)
                lockRange(m_fd, F_OFD_SETLK, F_RDLCK, 0, 1);
            m_pid = getpid();
            m_owner = 0;
            m_count = 0;
        }

        // The file lock, for ever or until the deadline. A finite wait polls, as flock itself
        // knows no time-out; such waits are rare and short.
        Taken takeFile(const std::chrono::steady_clock::time_point* deadline)
        {
            if (m_fd < 0)
                return Taken::Failed;
            if (!deadline) {
                while (flock(m_fd, LOCK_EX) != 0)
                    if (errno != EINTR)
                        return Taken::Failed;
                return Taken::Yes;
            }
            long pauseNanoseconds = 250000;
            for (;;) {
                if (flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                    return Taken::Yes;
                if (errno != EWOULDBLOCK && errno != EINTR)
                    return Taken::Failed;
                if (std::chrono::steady_clock::now() >= *deadline)
                    return Taken::TimedOut;
                timespec pause { 0, pauseNanoseconds };
                nanosleep(&pause, nullptr);
                pauseNanoseconds = pauseNanoseconds < 8000000 ? pauseNanoseconds * 2 : pauseNanoseconds;
            }
        }

        // The owner's mark, count bytes long; the tail beyond it goes first, so a query never
        // finds the mark missing while it shrinks or grows.
        void markOwner(ULONG count)
        {
            const off_t start = OWNER_MARK_BASE + off_t(m_owner) * OWNER_MARK_STRIDE;
            lockRange(m_fd, F_SETLK, F_UNLCK, start + off_t(count), 0);
            lockRange(m_fd, F_SETLK, F_RDLCK, start, off_t(count));
        }

        std::string m_path;
        int m_fd;
        pid_t m_pid;
        std::mutex m_lock;
        std::condition_variable m_released;
        TID m_owner = 0;   // the thread whose turn it is; owner once m_count > 0
        ULONG m_count = 0;
    };

    // The named semaphores this process has open, by object name.
    struct SharedRegistry {
        std::mutex lock;
        std::unordered_map<std::string, std::shared_ptr<SharedSemaphore>> open;
    };

    SharedRegistry& sharedRegistry();

    // A child of fork closes the descriptors it inherited, so that a parent that dies holding a
    // semaphore leaves it free even while the child lives on.
    void registryBeforeFork() { sharedRegistry().lock.lock(); }
    void registryAfterForkInParent() { sharedRegistry().lock.unlock(); }
    void registryAfterForkInChild()
    {
        for (auto& [name, semaphore] : sharedRegistry().open)
            semaphore->closeDescriptor();
        sharedRegistry().lock.unlock();
    }

    // Never destroyed, like the handle table.
    SharedRegistry& sharedRegistry()
    {
        static SharedRegistry* registry = [] {
            auto* made = new SharedRegistry;
            pthread_atfork(registryBeforeFork, registryAfterForkInParent, registryAfterForkInChild);
            return made;
        }();
        return *registry;
    }

    // Closes one handle; the last of the process gives up the descriptor, and the file goes once
    // no process has a handle (another user's file stays, dead, for the next creator to take).
    void closeShared(const std::shared_ptr<SharedSemaphore>& semaphore)
    {
        SharedRegistry& registry = sharedRegistry();
        std::lock_guard lock(registry.lock);
        if (--semaphore->handles > 0)
            return;
        for (auto it = registry.open.begin(); it != registry.open.end(); ++it) {
            if (it->second == semaphore) {
                registry.open.erase(it);
                break;
            }
        }
        NameGuard guard;
        semaphore->closeDescriptor();
        int check = ::open(semaphore->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (check < 0)
            return;
        if (!hasOtherHandles(check))
            unlink(semaphore->path().c_str());
        close(check);
    }

    class SharedMutex final : public MutexSemaphore {
    public:
        explicit SharedMutex(std::shared_ptr<SharedSemaphore> semaphore)
            : m_semaphore(std::move(semaphore))
        {
        }
        ~SharedMutex() override { closeShared(m_semaphore); }
        APIRET request(ULONG timeout) override { return m_semaphore->request(timeout); }
        APIRET release() override { return m_semaphore->release(); }
        void query(PID& pid, TID& tid, ULONG& count) override { m_semaphore->query(pid, tid, count); }

    private:
        std::shared_ptr<SharedSemaphore> m_semaphore;
    };

    APIRET errorFromErrno(int error)
    {
        switch (error) {
        case ENOMEM:
        case ENOSPC: return ERROR_NOT_ENOUGH_MEMORY;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_HANDLES;
        case EACCES:
        case EPERM:
        case ELOOP: return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG: return ERROR_INVALID_NAME;
        }
        return ERROR_INVALID_PARAMETER;
    }

    using MutexTable = SemaphoreTable<HMTX, MutexSemaphore>;

    // Never destroyed: other threads may still request and release semaphores while the
    // process runs its exit handlers, and a table torn down under them would be freed memory.
    MutexTable& mutexTable()
    {
        static MutexTable* table = new MutexTable(1);
        return *table;
    }

}

bool MutexSemaphore::isOwnedByThisProcess()
{
    PID pid;
    TID tid;
    ULONG count;
    query(pid, tid, count);
    return tid != 0 && pid == currentProcessId();
}

std::unique_ptr<MutexSemaphore> createLocalMutex(bool owned)
{
    return std::unique_ptr<MutexSemaphore>(new (std::nothrow) LocalMutex(owned));
}

std::string sharedMutexObjectName(const char* os2Name)
{
    size_t prefixLength = strlen(SEM32_PREFIX);
    if (!os2Name || strncasecmp(os2Name, SEM32_PREFIX, prefixLength) != 0)
        return "";
    const char* rest = os2Name + prefixLength;
    size_t length = strlen(rest);
    if (length == 0 || length > SEM32_NAME_MAX)
        return "";
    std::string objectName = "/vlsem32.";
    if (const char* scope = getenv("VANTOREL_SEM_SCOPE"); scope && *scope) {
        for (const char* c = scope; *c; ++c)
            if (!isalnum(static_cast<unsigned char>(*c)) && *c != '-' && *c != '_')
                return "";
        objectName += std::string(scope) + ".";
    }
    for (const char* c = rest; *c; ++c) {
        unsigned char ch = static_cast<unsigned char>(*c);
        if (ch == '\\')
            objectName += '.';
        else if (ch <= ' ' || ch >= 0x7F || ch == '/')
            return "";
        else
            objectName += static_cast<char>(toupper(ch));
    }
    return objectName;
}

namespace {

    // Opens a live semaphore's file read-only and adds this process's handle lock; a file that
    // is missing, dead or no regular file is not found. Under the NameGuard.
    APIRET openSharedFile(const std::string& path, int& fd)
    {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return errno == ENOENT ? ERROR_SEM_NOT_FOUND : errorFromErrno(errno);
        struct stat status;
        if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !hasOtherHandles(fd)
            || !lockRange(fd, F_OFD_SETLK, F_RDLCK, 0, 1)) {
            close(fd);
            fd = -1;
            return ERROR_SEM_NOT_FOUND;
        }
        return NO_ERROR;
    }

    std::shared_ptr<SharedSemaphore> openedHere(SharedRegistry& registry, const std::string& objectName)
    {
        auto found = registry.open.find(objectName);
        return found == registry.open.end() ? nullptr : found->second;
    }

}

APIRET createSharedMutex(const std::string& objectName, bool owned, std::unique_ptr<MutexSemaphore>& made)
{
    SharedRegistry& registry = sharedRegistry();
    std::unique_lock registryLock(registry.lock);
    if (openedHere(registry, objectName))
        return ERROR_DUPLICATE_NAME;
    const std::string path = SEM_DIRECTORY + objectName;
    int fd = -1;
    {
        NameGuard guard;
        APIRET existing = openSharedFile(path, fd);
        if (existing == NO_ERROR) {
            close(fd);
            return ERROR_DUPLICATE_NAME;
        }
        // Absent, or dead and left behind: made new, or taken over as it is.
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0)
            return errorFromErrno(errno);
        struct stat status;
        if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            close(fd);
            return ERROR_ACCESS_DENIED;
        }
        if (status.st_uid == geteuid())
            fchmod(fd, 0644);   // readable by every user whatever the umask
        if (!lockRange(fd, F_OFD_SETLK, F_RDLCK, 0, 1)) {
            close(fd);
            return ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    auto semaphore = std::make_shared<SharedSemaphore>(path, fd);
    registry.open.emplace(objectName, semaphore);
    registryLock.unlock();
    made = std::make_unique<SharedMutex>(semaphore);
    if (owned)
        made->request(SEM_INDEFINITE_WAIT);
    return NO_ERROR;
}

APIRET openSharedMutex(const std::string& objectName, std::unique_ptr<MutexSemaphore>& opened)
{
    SharedRegistry& registry = sharedRegistry();
    std::lock_guard registryLock(registry.lock);
    std::shared_ptr<SharedSemaphore> semaphore = openedHere(registry, objectName);
    if (semaphore) {
        ++semaphore->handles;
    } else {
        const std::string path = SEM_DIRECTORY + objectName;
        int fd = -1;
        NameGuard guard;
        APIRET result = openSharedFile(path, fd);
        if (result != NO_ERROR)
            return result;
        semaphore = std::make_shared<SharedSemaphore>(path, fd);
        registry.open.emplace(objectName, semaphore);
    }
    opened = std::make_unique<SharedMutex>(semaphore);
    return NO_ERROR;
}

HMTX addMutexHandle(std::unique_ptr<MutexSemaphore> semaphore)
{
    return mutexTable().add(std::move(semaphore));
}

std::shared_ptr<MutexSemaphore> findMutexHandle(HMTX handle) { return mutexTable().find(handle); }

APIRET closeMutexHandle(HMTX handle)
{
    return mutexTable().close(
        handle, [](MutexSemaphore& semaphore) { return semaphore.isOwnedByThisProcess(); });
}

}
