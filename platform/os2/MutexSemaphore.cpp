// MutexSemaphore.cpp: process-local and system-wide mutex semaphores and the handle table.
// A system-wide one is created under a private name and published with link(), so of two
// processes creating the same name at once exactly one succeeds and the other sees it exist.
#include "MutexSemaphore.h"

#include "Threads.h"

#include <atomic>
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
#include <shared_mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace os2 {
namespace {

    constexpr ULONG MUTEX_MAX_REQUESTS = 65535;
    constexpr const char* SEM32_PREFIX = "\\SEM32\\";
    constexpr size_t SEM32_NAME_MAX = 200;
    constexpr const char* SHM_DIRECTORY = "/dev/shm";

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
            auto isFree = [this] { return m_owner == 0; };
            if (timeout == SEM_INDEFINITE_WAIT)
                m_released.wait(lock, isFree);
            else if (!m_released.wait_for(lock, std::chrono::milliseconds(timeout), isFree))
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

    // The shared object. handleCount counts the open handles of all processes; once it reaches 0
    // the name is removed and the object is dead: an opener that still finds it opens it again.
    // The owner fields are written only by the owner while it holds mutex.
    struct SharedBlock {
        uint32_t magic;
        uint32_t handleCount;
        pthread_mutex_t control;   // guards handleCount; held for a few instructions only
        pthread_mutex_t mutex;     // the semaphore itself
        std::atomic<uint32_t> ownerPid;
        std::atomic<uint32_t> ownerTid;
        std::atomic<uint32_t> requestCount;
    };
    static_assert(std::atomic<uint32_t>::is_always_lock_free, "owner fields are shared between processes");
    constexpr uint32_t SHARED_BLOCK_MAGIC = 0x564C5333;

    bool initRobustMutex(pthread_mutex_t* mutex, int type)
    {
        pthread_mutexattr_t attributes;
        if (pthread_mutexattr_init(&attributes) != 0)
            return false;
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutexattr_settype(&attributes, type);
        bool made = pthread_mutex_init(mutex, &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
        return made;
    }

    enum class Locked { Yes, YesOwnerDied, TimedOut, Failed };

    Locked lockedFrom(pthread_mutex_t* mutex, int result)
    {
        switch (result) {
        case 0: return Locked::Yes;
        case EOWNERDEAD: pthread_mutex_consistent(mutex); return Locked::YesOwnerDied;
        case EBUSY:
        case ETIMEDOUT: return Locked::TimedOut;
        }
        return Locked::Failed;
    }

    // Takes a robust mutex; a lock whose owner died is made consistent and taken over. A finite
    // wait polls with trylock instead of pthread_mutex_timedlock, whose owner-died hand-over the
    // thread checker misses (it then reports every later release); such waits are rare and short.
    Locked lockRobust(pthread_mutex_t* mutex, ULONG timeout)
    {
        if (timeout == SEM_INDEFINITE_WAIT)
            return lockedFrom(mutex, pthread_mutex_lock(mutex));
        using Clock = std::chrono::steady_clock;
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
        long pauseNanoseconds = 250000;
        for (;;) {
            Locked locked = lockedFrom(mutex, pthread_mutex_trylock(mutex));
            if (locked != Locked::TimedOut || Clock::now() >= deadline)
                return locked;
            timespec pause { 0, pauseNanoseconds };
            nanosleep(&pause, nullptr);
            pauseNanoseconds = pauseNanoseconds < 8000000 ? pauseNanoseconds * 2 : pauseNanoseconds;
        }
    }

    class SharedMutex final : public MutexSemaphore {
    public:
        SharedMutex(std::string objectName, SharedBlock* block)
            : m_objectName(std::move(objectName))
            , m_block(block)
        {
        }

        ~SharedMutex() override
        {
            lockRobust(&m_block->control, SEM_INDEFINITE_WAIT);
            if (--m_block->handleCount == 0)
                shm_unlink(m_objectName.c_str());
            pthread_mutex_unlock(&m_block->control);
            munmap(m_block, sizeof(SharedBlock));
        }

        APIRET request(ULONG timeout) override
        {
            PID pid = currentProcessId();
            TID tid = currentThreadId();
            switch (lockRobust(&m_block->mutex, timeout)) {
            case Locked::TimedOut: return ERROR_TIMEOUT;
            case Locked::Failed: return ERROR_INVALID_HANDLE;
            case Locked::YesOwnerDied: takeOver(pid, tid); return NO_ERROR;
            case Locked::Yes: break;
            }
            if (m_block->ownerPid.load() != pid || m_block->ownerTid.load() != tid) {
                takeOver(pid, tid);
                return NO_ERROR;
            }
            if (m_block->requestCount.load() == MUTEX_MAX_REQUESTS) {
                pthread_mutex_unlock(&m_block->mutex);
                return ERROR_TOO_MANY_SEM_REQUESTS;
            }
            m_block->requestCount.fetch_add(1);
            return NO_ERROR;
        }

        APIRET release() override
        {
            if (m_block->ownerPid.load() != currentProcessId()
                || m_block->ownerTid.load() != currentThreadId())
                return ERROR_NOT_OWNER;
            if (m_block->requestCount.fetch_sub(1) == 1) {
                m_block->ownerTid.store(0);
                m_block->ownerPid.store(0);
            }
            pthread_mutex_unlock(&m_block->mutex);
            return NO_ERROR;
        }

        void query(PID& pid, TID& tid, ULONG& count) override
        {
            pid = m_block->ownerPid.load();
            tid = m_block->ownerTid.load();
            count = m_block->requestCount.load();
        }

    private:
        void takeOver(PID pid, TID tid)
        {
            m_block->ownerPid.store(pid);
            m_block->ownerTid.store(tid);
            m_block->requestCount.store(1);
        }

        std::string m_objectName;
        SharedBlock* m_block;
    };

    SharedBlock* mapBlock(int descriptor)
    {
        void* address = mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        return address == MAP_FAILED ? nullptr : static_cast<SharedBlock*>(address);
    }

    APIRET errorFromErrno(int error)
    {
        switch (error) {
        case ENOMEM:
        case ENOSPC: return ERROR_NOT_ENOUGH_MEMORY;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_HANDLES;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG: return ERROR_INVALID_NAME;
        }
        return ERROR_INVALID_PARAMETER;
    }

    // Every request and release looks its handle up, so lookups share the lock.
    struct HandleTable {
        std::shared_mutex lock;
        std::unordered_map<HMTX, std::shared_ptr<MutexSemaphore>> semaphores;
        HMTX next = 1;
    };

    // Never destroyed: other threads may still request and release semaphores while the
    // process runs its exit handlers, and a table torn down under them would be freed memory.
    HandleTable& handleTable()
    {
        static HandleTable* table = new HandleTable;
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

APIRET createSharedMutex(const std::string& objectName, bool owned, std::unique_ptr<MutexSemaphore>& made)
{
    static std::atomic<unsigned> serial = 0;
    std::string privateName
        = "/vlsem32.~" + std::to_string(getpid()) + "." + std::to_string(serial.fetch_add(1));
    int descriptor = shm_open(privateName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor == -1)
        return errorFromErrno(errno);
    SharedBlock* block = nullptr;
    if (ftruncate(descriptor, sizeof(SharedBlock)) == 0)
        block = mapBlock(descriptor);
    int error = errno;
    close(descriptor);
    if (!block) {
        shm_unlink(privateName.c_str());
        return errorFromErrno(error);
    }
    block->handleCount = 1;
    block->magic = SHARED_BLOCK_MAGIC;
    if (!initRobustMutex(&block->control, PTHREAD_MUTEX_NORMAL)
        || !initRobustMutex(&block->mutex, PTHREAD_MUTEX_RECURSIVE)) {
        munmap(block, sizeof(SharedBlock));
        shm_unlink(privateName.c_str());
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (owned) {
        pthread_mutex_lock(&block->mutex);
        block->ownerPid.store(currentProcessId());
        block->ownerTid.store(currentThreadId());
        block->requestCount.store(1);
    }

    std::string from = SHM_DIRECTORY + privateName;
    std::string to = SHM_DIRECTORY + objectName;
    int published = link(from.c_str(), to.c_str());
    error = errno;
    shm_unlink(privateName.c_str());
    if (published != 0) {
        // Never published, so nobody else saw it; a held robust mutex is released before its
        // memory goes, as the thread's list of held robust mutexes runs through it.
        if (owned)
            pthread_mutex_unlock(&block->mutex);
        munmap(block, sizeof(SharedBlock));
        return error == EEXIST ? ERROR_DUPLICATE_NAME : errorFromErrno(error);
    }
    made = std::make_unique<SharedMutex>(objectName, block);
    return NO_ERROR;
}

APIRET openSharedMutex(const std::string& objectName, std::unique_ptr<MutexSemaphore>& opened)
{
    for (;;) {
        int descriptor = shm_open(objectName.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (descriptor == -1)
            return errno == ENOENT ? ERROR_SEM_NOT_FOUND : errorFromErrno(errno);
        struct stat status;
        SharedBlock* block = nullptr;
        if (fstat(descriptor, &status) == 0 && static_cast<size_t>(status.st_size) >= sizeof(SharedBlock))
            block = mapBlock(descriptor);
        close(descriptor);
        if (!block || block->magic != SHARED_BLOCK_MAGIC) {
            if (block)
                munmap(block, sizeof(SharedBlock));
            return ERROR_SEM_NOT_FOUND;
        }
        lockRobust(&block->control, SEM_INDEFINITE_WAIT);
        bool alive = block->handleCount > 0;
        if (alive)
            ++block->handleCount;
        pthread_mutex_unlock(&block->control);
        if (alive) {
            opened = std::make_unique<SharedMutex>(objectName, block);
            return NO_ERROR;
        }
        // Its last handle was just closed and its name is on the way out: look again.
        munmap(block, sizeof(SharedBlock));
        sched_yield();
    }
}

HMTX addMutexHandle(std::unique_ptr<MutexSemaphore> semaphore)
{
    HandleTable& table = handleTable();
    std::lock_guard lock(table.lock);
    HMTX handle = table.next++;
    table.semaphores.emplace(handle, std::move(semaphore));
    return handle;
}

std::shared_ptr<MutexSemaphore> findMutexHandle(HMTX handle)
{
    HandleTable& table = handleTable();
    std::shared_lock lock(table.lock);
    auto found = table.semaphores.find(handle);
    return found == table.semaphores.end() ? nullptr : found->second;
}

APIRET closeMutexHandle(HMTX handle)
{
    std::shared_ptr<MutexSemaphore> closing;
    HandleTable& table = handleTable();
    std::lock_guard lock(table.lock);
    auto found = table.semaphores.find(handle);
    if (found == table.semaphores.end())
        return ERROR_INVALID_HANDLE;
    if (found->second->isOwnedByThisProcess())
        return ERROR_SEM_BUSY;
    closing = std::move(found->second);
    table.semaphores.erase(found);
    return NO_ERROR;
}

}
