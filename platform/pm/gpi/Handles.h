// Handles.h: the handle tables of presentation spaces, device contexts and bitmaps. A handle
// carries a tag of its kind in its top byte and a number that counts up, wrapping after 2^24
// and skipping numbers still in use, so a handle is reused only after sixteen million others
// (a window space is made at every paint). Any thread may look handles up; an object itself is
// used by one thread at a time (a space by its drawing thread).
#pragma once

#include "Bitmap.h"
#include "PresentationSpace.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace gpi {

template <typename T> class HandleTable {
public:
    // numbers: how many handles the table counts through before wrapping, at most 2^24 - 1.
    explicit HandleTable(ULONG tag, ULONG numbers = 0x00FFFFFF)
        : m_tag(tag)
        , m_numbers(numbers)
    {
    }
    // Takes ownership; returns 0 when every number is in use.
    ULONG add(std::unique_ptr<T> object)
    {
        std::lock_guard guard(m_lock);
        for (ULONG tries = 0; tries < m_numbers; ++tries) {
            ULONG handle = m_tag | m_next;
            m_next = m_next == m_numbers ? 1 : m_next + 1;
            if (m_objects.try_emplace(handle, std::move(object)).second)   // moves only when it goes in
                return handle;
        }
        return NULLHANDLE;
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
    const ULONG m_numbers;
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
