// PrivateSemaphores.cpp: a scope named after the process, and the clean-up of its objects.
#include "PrivateSemaphores.h"

#include <cstdlib>
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// Gives this process's named semaphores a scope made of test and the process id, such as test4711,
// through an environment variable. Children inherit the variable when they start, so the object
// must exist before them. The destructor removes the shared memory objects left under that scope.
PrivateSemaphoreNames::PrivateSemaphoreNames()
    : m_scope("test" + std::to_string(getpid()))
{
    setenv("VANTOREL_SEM_SCOPE", m_scope.c_str(), 1);
}

PrivateSemaphoreNames::~PrivateSemaphoreNames()
{
    unsetenv("VANTOREL_SEM_SCOPE");
    // The closing dot keeps scope test12 from matching objects of test123.
    std::string prefix = "vlsem32." + m_scope + ".";
    std::vector<std::string> leftovers;
    if (DIR* shared = opendir("/dev/shm")) {
        while (dirent* entry = readdir(shared))
            if (std::string(entry->d_name).rfind(prefix, 0) == 0)
                leftovers.push_back(entry->d_name);
        closedir(shared);
    }
    // Unlinking waits until the scan is over, so the directory is not changed while it is being
    // read.
    for (const std::string& name : leftovers)
        shm_unlink(("/" + name).c_str());
}
