/* vlcodepage.h: the code page of every text in the system, 850, and its conversion to Unicode.
 * Texts are single bytes: 0x00-0x7F are ASCII, 0x80-0xFF the code page's letters, signs and box
 * characters (none of them a control). Standard output and X window names carry texts as UTF-8;
 * the window manager's fonts look glyphs up by the Unicode code point. Header only, so the
 * programs' shared library and the window manager convert through the one table. */
#ifndef VLCODEPAGE_H
#define VLCODEPAGE_H

#define VL_CODE_PAGE 850

#ifdef __cplusplus

#include <cstdint>
#include <string>
#include <string_view>

/* The Unicode code points of bytes 0x80-0xFF of code page 850. */
inline constexpr uint16_t VL_CODE_PAGE_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,   // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,   // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,   // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,   // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,   // 0xA0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,   // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,   // 0xB0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,   // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,   // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,   // 0xC8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,   // 0xD0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,   // 0xD8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,   // 0xE0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,   // 0xE8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,   // 0xF0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,   // 0xF8
};

/* The Unicode code point of one code-page byte. */
constexpr uint32_t VlCodePageToUnicode(uint8_t byte)
{
    return byte < 0x80 ? byte : VL_CODE_PAGE_HIGH[byte - 0x80];
}

/* Appends the UTF-8 form of one code-page byte. */
inline void VlAppendCodePageUtf8(std::string& out, uint8_t byte)
{
    const uint32_t code = VlCodePageToUnicode(byte);
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

/* The code-page text as UTF-8, byte for character; controls pass as they are. */
inline std::string VlCodePageToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text)
        VlAppendCodePageUtf8(out, static_cast<uint8_t>(c));
    return out;
}

/* The code-page text in ISO 8859-1 (the X STRING type), for readers that know no UTF-8: a
 * character that Latin-1 lacks (the box characters, for one) becomes '?'. */
inline std::string VlCodePageToLatin1(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const uint32_t code = VlCodePageToUnicode(static_cast<uint8_t>(c));
        out += code <= 0xFF ? char(code) : '?';
    }
    return out;
}

#endif

#endif
