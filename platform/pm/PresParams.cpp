// PresParams.cpp: presentation parameter lookup, inheritance and blocks.
#include "PresParams.h"

#include <cstring>

namespace pm {

namespace {

    constexpr const char* DEFAULT_FONT = "8.Helv";
    constexpr int MAX_OWNER_CHAIN = 64;   // owners may form a loop: never follow one for ever

    const PresParam* ownParam(const Window& window, ULONG id1, ULONG id2)
    {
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
        std::memcpy(&value, param.bytes.data(), std::min(param.bytes.size(), sizeof value));
        return value;
    }

}

const PresParam* findPresParam(Desktop& desktop, Window& window, ULONG id1, ULONG id2, Inherit inherit)
{
    Window* at = &window;
    for (int depth = 0; at && depth < MAX_OWNER_CHAIN; ++depth) {
        if (const PresParam* param = ownParam(*at, id1, id2))
            return param;
        if (inherit == Inherit::No)
            break;
        at = desktop.find(at->owner);
    }
    return nullptr;
}

std::string fontOf(Desktop& desktop, Window& window)
{
    const PresParam* font = findPresParam(desktop, window, PP_FONTNAMESIZE, 0, Inherit::Yes);
    if (!font || font->bytes.empty())
        return DEFAULT_FONT;
    std::string name(reinterpret_cast<const char*>(font->bytes.data()), font->bytes.size());
    name.resize(std::strlen(name.c_str()));
    return name.empty() ? DEFAULT_FONT : name;
}

gpi::PSDefaults psDefaultsOf(Desktop& desktop, Window& window)
{
    gpi::PSDefaults defaults;
    defaults.fontNameSize = fontOf(desktop, window);
    if (const PresParam* fore
        = findPresParam(desktop, window, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, Inherit::Yes)) {
        if (fore->id == PP_FOREGROUNDCOLOR)
            defaults.foregroundRgb = longOf(*fore) & 0xffffff;
        else
            defaults.foreground = longOf(*fore);
    }
    if (const PresParam* back
        = findPresParam(desktop, window, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, Inherit::Yes)) {
        if (back->id == PP_BACKGROUNDCOLOR)
            defaults.backgroundRgb = longOf(*back) & 0xffffff;
        else
            defaults.background = longOf(*back);
    }
    return defaults;
}

void PresParamBlock::add(ULONG id, const void* bytes, ULONG count)
{
    size_t at = m_bytes.size();
    m_bytes.resize(at + 2 * sizeof(ULONG) + count);
    std::memcpy(m_bytes.data() + at, &id, sizeof id);
    std::memcpy(m_bytes.data() + at + sizeof(ULONG), &count, sizeof count);
    if (count)
        std::memcpy(m_bytes.data() + at + 2 * sizeof(ULONG), bytes, count);
    ULONG total = static_cast<ULONG>(m_bytes.size() - sizeof(ULONG));
    std::memcpy(m_bytes.data(), &total, sizeof total);
}

void PresParamBlock::addText(ULONG id, const std::string& text)
{
    add(id, text.c_str(), static_cast<ULONG>(text.size() + 1));
}

void PresParamBlock::addLong(ULONG id, LONG value) { add(id, &value, sizeof value); }

}
