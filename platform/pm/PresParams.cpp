// PresParams.cpp: presentation parameters of windows (setting them, looking them up along the
// owner chain, the font and colours a window's spaces start with) and parameter blocks.
#include "PresParams.h"

#include "Desktop.h"

#include <algorithm>
#include <cstring>

namespace pm {

namespace {

    // Stores presentation parameters per window and resolves them by searching a window first and
    // then its owners. The overloads taking an HWND lock the desktop, find the window and call the
    // forms taking a Window, which do no locking and so need the lock held already. Results leave
    // as copies, because the internal pointers lead into a vector that setPresParam changes.
    // PresParamBlock is separate: it packs parameters into one contiguous buffer.
    constexpr const char* DEFAULT_FONT = "8.Helv";
    constexpr int MAX_OWNER_CHAIN = 64;   // owners may form a loop: never follow one for ever

    const PresParam* ownParam(const Window& window, ULONG id1, ULONG id2)
    {
        // id1 is tried against the whole list before id2, so an RGB colour beats a colour index
        // whatever order they were set in. An id of 0 means there is no alternative.
        for (ULONG id : { id1, id2 }) {
            if (id == 0)
                continue;
            for (const PresParam& param : window.presParams) {
                if (param.id == id)
                    return &param;
            }
        }
        return nullptr;
    }

    LONG longOf(const PresParam& param)
    {
        LONG value = 0;
        // Short data leaves the remaining bytes zero and long data is cut off: on a little-endian
        // machine the bytes 34 12 give 0x1234.
        std::memcpy(&value, param.bytes.data(), std::min(param.bytes.size(), sizeof value));
        return value;
    }

}

const PresParam* Desktop::findPresParam(Window& window, ULONG id1, ULONG id2, Inherit inherit)
{
    Window* at = &window;
    for (int depth = 0; at && depth < MAX_OWNER_CHAIN; ++depth) {
        // Both ids are tried on one window before moving to its owner, so a window's own colour
        // index wins over its owner's RGB colour.
        if (const PresParam* param = ownParam(*at, id1, id2))
            return param;
        if (inherit == Inherit::No)
            break;
        at = find(at->owner);
    }
    return nullptr;
}

std::string Desktop::fontOf(Window& window)
{
    const PresParam* font = findPresParam(window, PP_FONTNAMESIZE, 0, Inherit::Yes);
    if (!font || font->bytes.empty())
        return DEFAULT_FONT;
    std::string name(reinterpret_cast<const char*>(font->bytes.data()), font->bytes.size());
    // The stored bytes may or may not include a terminating zero; this cuts at the first one, so
    // the seven bytes of "8.Helv" with its zero become six characters.
    name.resize(std::strlen(name.c_str()));
    return name.empty() ? DEFAULT_FONT : name;
}

gpi::PSDefaults Desktop::psDefaultsOf(Window& window)
{
    gpi::PSDefaults defaults;
    defaults.fontNameSize = fontOf(window);
    if (const PresParam* fore
        = findPresParam(window, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, Inherit::Yes)) {
        // The id found tells which form the value has. For RGB only the low 24 bits are kept:
        // 0xff112233 becomes 0x112233.
        if (fore->id == PP_FOREGROUNDCOLOR)
            defaults.foregroundRgb = longOf(*fore) & 0xffffff;
        else
            defaults.foreground = longOf(*fore);
    }
    if (const PresParam* back
        = findPresParam(window, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, Inherit::Yes)) {
        if (back->id == PP_BACKGROUNDCOLOR)
            defaults.backgroundRgb = longOf(*back) & 0xffffff;
        else
            defaults.background = longOf(*back);
    }
    return defaults;
}

bool Desktop::setPresParam(HWND hwnd, ULONG id, const uint8_t* bytes, ULONG count)
{
    LockHolder held(m_lock);
    Window* window = find(hwnd);
    if (!window || isRoot(*window))
        return failWith(PMERR_INVALID_HWND);
    // Removing the old entry first keeps one value per id. A count of 0 stores an empty entry,
    // which lookups still find, so it hides the owner's value.
    std::erase_if(window->presParams, [&](const PresParam& p) { return p.id == id; });
    window->presParams.push_back(PresParam { id, std::vector<uint8_t>(bytes, bytes + count) });
    return true;
}

std::optional<PresParam> Desktop::presParam(HWND hwnd, ULONG id1, ULONG id2, Inherit inherit)
{
    LockHolder held(m_lock);
    Window* window = findOrFail(hwnd);
    if (!window)
        return std::nullopt;
    const PresParam* param = findPresParam(*window, id1, id2, inherit);
    if (!param)
        return std::nullopt;
    return *param;
}

std::optional<std::string> Desktop::fontOf(HWND hwnd)
{
    LockHolder held(m_lock);
    Window* window = findOrFail(hwnd);
    if (!window)
        return std::nullopt;
    return fontOf(*window);
}

void PresParamBlock::add(ULONG id, const void* bytes, ULONG count)
{
    size_t at = m_bytes.size();
    // Each record is id, count, then the bytes, with no padding. Growing may move the buffer, so
    // positions are kept as offsets, and a pointer from an earlier data() call is no longer valid.
    m_bytes.resize(at + 2 * sizeof(ULONG) + count);
    std::memcpy(m_bytes.data() + at, &id, sizeof id);
    std::memcpy(m_bytes.data() + at + sizeof(ULONG), &count, sizeof count);
    if (count)
        std::memcpy(m_bytes.data() + at + 2 * sizeof(ULONG), bytes, count);
    // The leading total leaves out its own field. With four-byte ULONG and LONG, one addLong on an
    // empty block makes 16 bytes and a total of 12.
    ULONG total = static_cast<ULONG>(m_bytes.size() - sizeof(ULONG));
    std::memcpy(m_bytes.data(), &total, sizeof total);
}

void PresParamBlock::addText(ULONG id, const std::string& text)
{
    add(id, text.c_str(), static_cast<ULONG>(text.size() + 1));
}

void PresParamBlock::addLong(ULONG id, LONG value) { add(id, &value, sizeof value); }

}
