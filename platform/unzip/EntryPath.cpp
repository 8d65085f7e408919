// EntryPath.cpp: entry names resolved lexically; the extractor never follows links, so the
// lexical result is where the entry lands.
#include "EntryPath.h"

#include <cctype>

namespace unzip {

namespace {

    // Turns a name into a component list without touching a file. Control bytes are looked for
    // first, then absolute forms, and after that the name is cut at its separators, with the list
    // serving as a stack that ".." pops. What is left on the stack and how the last component
    // looked decide the kind.
    bool entryIsSeparator(char c) { return c == '/' || c == '\\'; }

    bool entryIsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}

EntryPath entryPathFromName(std::string_view name)
{
    EntryPath path;
    for (char c : name) {
        if (entryIsControl(c)) {
            path.kind = EntryPathKind::Control;
            return path;
        }
    }
    bool hasDrive = name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
    if (hasDrive || (!name.empty() && entryIsSeparator(name.front()))) {
        path.kind = EntryPathKind::Outside;
        return path;
    }
    size_t start = 0;
    bool endsInDirectory = true;   // "a/", "a/." and "a/b/.." all name a directory
    // The bound includes name.size() so that a trailing separator yields one last empty component:
    // "a/" gives "a", then "", and ends as Directory.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !entryIsSeparator(name[end]))
            ++end;
        std::string_view component = name.substr(start, end - start);
        endsInDirectory = component.empty() || component == "." || component == "..";
        if (component == "..") {
            // "a/../b" leaves just "b", but "a/../../b" finds the stack empty at its second ".."
            // and is refused there, whatever follows.
            if (path.components.empty()) {
                path.kind = EntryPathKind::Outside;
                path.components.clear();
                return path;
            }
            path.components.pop_back();
        } else if (!component.empty() && component != ".") {
            path.components.emplace_back(component);
        }
        start = end + 1;
    }
    if (path.components.empty())
        path.kind = EntryPathKind::Nothing;
    else if (endsInDirectory)
        path.kind = EntryPathKind::Directory;
    else
        path.kind = EntryPathKind::File;
    return path;
}

}
