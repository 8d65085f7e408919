// NamespaceTree.h: several network namespaces of the test's own joined by veth pairs, one server
// per namespace, so servers that all use the same fixed ports can link to each other (see
// TestSupport.h).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class NamespaceTree {
public:
    NamespaceTree() = default;
    NamespaceTree(const NamespaceTree&) = delete;
    NamespaceTree& operator=(const NamespaceTree&) = delete;
    ~NamespaceTree();

    // Moves the test into a namespace of its own (EnterPrivateNetwork), then makes count more with
    // their loopbacks up and joins each pair of joins by a veth pair: join j gives its first
    // namespace JoinAddress(j, 0) and its second JoinAddress(j, 1). Call it while the test has one
    // thread. The namespaces keep no name once built, so they end with the test however it ends.
    // False, with the reason in why, when a step failed (what was made is undone).
    bool build(size_t count, const std::vector<std::pair<size_t, size_t>>& joins, std::string& why);
    // Runs body with the calling thread in namespace index: the sockets it makes and the children
    // it forks belong there. False (body not run) for an unknown namespace.
    bool inside(size_t index, const std::function<void()>& body) const;
    size_t count() const { return m_namespaces.size(); }

    // The dotted address of one end of join j: side 0 in its first namespace, 1 in its second.
    static std::string JoinAddress(size_t join, int side);

private:
    void removeNames();
    std::vector<int> m_namespaces;      // open handles of /proc/.../ns/net
    std::vector<std::string> m_names;   // names still registered with ip netns
    int m_home = -1;
};
