// EntryPath.h: an archive entry's name checked and split into the path components it will have
// under the target directory. Knows nothing of files; the extractor walks the components.
#ifndef VL_UNZIP_ENTRYPATH_H
#define VL_UNZIP_ENTRYPATH_H

#include <string>
#include <string_view>
#include <vector>

namespace unzip {

enum class EntryPathKind {
    File,        // components name a file; the last is its name
    Directory,   // the name ends in a separator, "." or "..": the components name a directory
    Nothing,     // "", "./" and the like: the target itself, nothing to write
    Outside,     // absolute, a drive letter, or ".." above the target: never written
    Control,     // a control byte (below 0x20, or 0x7F) in the name: never written
};

struct EntryPath {
    EntryPathKind kind = EntryPathKind::Nothing;
    std::vector<std::string> components;
};

// Both separators count ('/' and '\'); "." and empty components vanish; ".." removes the
// component before it and makes the entry Outside when there is none. A name holding a control
// byte anywhere is Control, whatever else it holds.
EntryPath entryPathFromName(std::string_view name);

}

#endif
