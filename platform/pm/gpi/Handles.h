// Handles.h: the handle tables of presentation spaces, device contexts and bitmaps. Handles
// are never reused, carry a tag of their kind, and any thread may look them up; an object
// itself is used by one thread at a time (a space by its drawing thread).
#pragma once

#include "Bitmap.h"
#include "PresentationSpace.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace gpi {

template <typename T> class HandleTable {
public:
    explicit HandleTable(ULONG tag)
        : m_tag(tag)
    {
    }
    // Takes ownership; returns 0 once the table's handles have run out.
    ULONG add(std::unique_ptr<T> object)
    {
        std::lock_guard guard(m_lock);
        if (m_next > 0x00FFFFFF)
            return NULLHANDLE;
        ULONG handle = m_tag | m_next++;
        m_objects.emplace(handle, std::move(object));
        return handle;
    }
    T* find(ULONG handle)
    {
        std::lock_guard guard(m_lock);
        auto found = m_objects.find(handle);
        return found == m_objects.end() ? nullptr : found->second.get();
    }
    std::unique_ptr<T> remove(ULONG handle)
    {
        std::lock_guard guard(m_lock);
        auto found = m_objects.find(handle);
        if (found == m_objects.end())
            return nullptr;
        std::unique_ptr<T> object = std::move(found->second);
        m_objects.erase(found);
        return object;
    }

private:
    std::mutex m_lock;
    std::unordered_map<ULONG, std::unique_ptr<T>> m_objects;
    const ULONG m_tag;
    ULONG m_next = 1;
};

struct DeviceContext {
    HPS associated = NULLHANDLE;
};

HandleTable<PresentationSpace>& PresentationSpaces();
HandleTable<DeviceContext>& DeviceContexts();
HandleTable<Bitmap>& Bitmaps();

// The conversions the entry points share.
inline Rect RectFromRectl(const RECTL& r) { return { r.xLeft, r.yBottom, r.xRight, r.yTop }; }
inline Point PointFromPointl(const POINTL& p) { return { p.x, p.y }; }

}
