// OpenSpaces.h: the presentation spaces handed out for painting (WinBeginPaint, WinGetPS) and
// not yet given back, each with the frame it draws into and its clip there, so that closing
// one tells that frame what may have been drawn. It has a lock of its own: opening a space
// adds it while the desktop's lock is held, closing takes it without.
#pragma once

#include "Lock.h"
#include "gpi/Geometry.h"
#include "vlpm.h"

#include <map>
#include <optional>

namespace pm {

class OpenSpaces {
public:
    struct Space {
        HWND frame = NULLHANDLE;
        gpi::Rect clip;   // in the frame's surface
    };

    void add(HPS hps, const Space& space)
    {
        LockHolder held(m_lock);
        m_spaces[hps] = space;
    }

    // The space, which is no longer open; none for a handle that is not open.
    std::optional<Space> take(HPS hps)
    {
        LockHolder held(m_lock);
        auto found = m_spaces.find(hps);
        if (found == m_spaces.end())
            return std::nullopt;
        Space space = found->second;
        m_spaces.erase(found);
        return space;
    }

private:
    Lock m_lock;
    std::map<HPS, Space> m_spaces GUARDED_BY(m_lock);
};

}
