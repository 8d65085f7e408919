// NamespaceTree.cpp: namespaces made with ip netns, joined with ip link veth pairs, held by open
// handles once their names are gone; setns moves a thread between them.
#include "NamespaceTree.h"

#include "ChildProcess.h"
#include "PrivateNetwork.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs ip with the arguments; false, with the command in why, unless it ends with 0.
bool runIp(const std::vector<std::string>& arguments, std::string& why)
{
    std::vector<std::string> command = { "ip" };
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess ip;
    std::optional<int> status;
    if (ip.start(command))
        status = ip.wait(10000);
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        return true;
    why = "failed:";
    for (const std::string& word : command)
        why += " " + word;
    return false;
}

}   // namespace

NamespaceTree::~NamespaceTree()
{
    removeNames();
    for (int handle : m_namespaces)
        close(handle);
    if (m_home != -1)
        close(m_home);
}

void NamespaceTree::removeNames()
{
    std::string ignored;
    for (const std::string& name : m_names)
        runIp({ "netns", "delete", name }, ignored);
    m_names.clear();
}

std::string NamespaceTree::JoinAddress(size_t join, int side)
{
    return "10.77." + std::to_string(join + 1) + "." + std::to_string(side + 1);
}

bool NamespaceTree::build(size_t count, const std::vector<std::pair<size_t, size_t>>& joins, std::string& why)
{
    if (m_home != -1 || !EnterPrivateNetwork(why))
        return false;
    m_home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_home == -1) {
        why = std::string("opening this namespace: ") + strerror(errno);
        return false;
    }
    // Names are seen by every process on the machine: the test's process id keeps them apart.
    const std::string prefix = "vltest-" + std::to_string(getpid()) + "-";
    for (size_t i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i);
        if (!runIp({ "netns", "add", name }, why))
            return false;
        m_names.push_back(name);
        const int handle = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (handle == -1) {
            why = "opening namespace " + name + ": " + strerror(errno);
            return false;
        }
        m_namespaces.push_back(handle);
        if (!runIp({ "-n", name, "link", "set", "lo", "up" }, why))
            return false;
    }
    for (size_t j = 0; j < joins.size(); ++j) {
        const auto [first, second] = joins[j];
        if (first >= count || second >= count || first == second) {
            why = "join " + std::to_string(j) + " names an unknown namespace";
            return false;
        }
        // Both ends are made here, in the test's own namespace, and each is moved to its side.
        const std::string ends[2] = { "vlj" + std::to_string(j) + "a", "vlj" + std::to_string(j) + "b" };
        const std::string names[2] = { m_names[first], m_names[second] };
        if (!runIp({ "link", "add", ends[0], "type", "veth", "peer", "name", ends[1] }, why))
            return false;
        for (int side = 0; side < 2; ++side) {
            if (!runIp({ "link", "set", ends[side], "netns", names[side] }, why)
                || !runIp(
                    { "-n", names[side], "addr", "add", JoinAddress(j, side) + "/24", "dev", ends[side] },
                    why)
                || !runIp({ "-n", names[side], "link", "set", ends[side], "up" }, why))
                return false;
        }
    }
    // From here on the open handles alone keep the namespaces: nothing is left behind.
    removeNames();
    return true;
}

bool NamespaceTree::inside(size_t index, const std::function<void()>& body) const
{
    if (index >= m_namespaces.size() || setns(m_namespaces[index], CLONE_NEWNET) != 0)
        return false;
    body();
    setns(m_home, CLONE_NEWNET);
    return true;
}
