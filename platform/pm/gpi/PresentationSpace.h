// PresentationSpace.h: the drawing state of one presentation space over a target surface (a
// window's part of its frame, or the bitmap selected into a memory space) and the primitives
// drawn with it. Coordinates in and out are the space's own (origin at the window's or bitmap's
// bottom left); the clip region is kept in target coordinates and nothing is drawn outside it.
// A space is used by one thread at a time.
#pragma once

#include "ColorTable.h"
#include "Font.h"
#include "GpiCore.h"

#include <optional>
#include <string_view>
#include <vector>

namespace gpi {

struct Bitmap;

enum class PSKind { Window, Memory };

// Halftone drawing touches only the pixels of a checkerboard: how disabled things look.
enum class DrawLook { Normal, Halftone };

// What text() may be given beyond the characters and their colour.
struct TextOptions {
    const Rect* clip = nullptr;         // narrows the clip region for this text (space coordinates)
    const LONG* increments = nullptr;   // per-character advances that replace the font's
    bool opaqueCells = false;           // fill each character cell with the background colour first
    DrawLook look = DrawLook::Normal;
};

class PresentationSpace {
public:
    // A window's space: draws into target at origin, never outside clip.
    PresentationSpace(Surface& target, Point origin, Rect clip, const PSDefaults& defaults);
    // A memory space: draws nothing until a bitmap is selected.
    explicit PresentationSpace(HDC hdc);

    PSKind kind() const { return m_kind; }
    HDC deviceContext() const { return m_hdc; }
    Bitmap* selectedBitmap() const { return m_bitmap; }
    HBITMAP selectedBitmapHandle() const { return m_bitmapHandle; }
    // Makes bitmap (or none) the target of a memory space; the clip becomes the whole bitmap.
    void selectBitmap(Bitmap* bitmap, HBITMAP handle);

    // Colour state. Setters return false for values that name no colour in the current mode.
    ColorTable& colorTable() { return m_colors; }
    const ColorTable& colorTable() const { return m_colors; }
    bool setColor(LONG value);
    LONG color() const { return m_color; }
    bool setBackColor(LONG value);
    LONG backColor() const { return m_backColor; }
    bool setBackMix(LONG mix);
    bool overpaintsBackground() const { return m_backMix == BM_OVERPAINT; }
    bool setPattern(LONG pattern);
    LONG pattern() const { return m_pattern; }
    bool setLineType(LONG lineType);
    // The RGB a colour value stands for; CLR_DEFAULT is the default foreground.
    std::optional<uint32_t> resolve(LONG value) const;
    uint32_t foregroundRgb() const;
    uint32_t backgroundRgb() const;

    Point position() const { return m_position; }
    void setPosition(Point p) { m_position = p; }

    const Font* font() const { return m_font; }
    void setFont(std::string_view nameSize) { m_font = Font::forName(nameSize); }

    // Clipping, in space coordinates; the results are RGN_* values.
    LONG excludeClip(Rect rect);
    LONG intersectClip(Rect rect);
    LONG clipComplexity() const;

    // Primitives, in space coordinates.
    void fillRect(Rect rect, uint32_t rgb);
    void fillArea(Rect rect);          // with the current pattern, colour and background mix
    void line(Point from, Point to);   // both ends included, in the current colour and line type
    void box(Point corner1, Point corner2, LONG control, int32_t horizontalRound, int32_t verticalRound);
    void setPel(Point p, uint32_t rgb);
    std::optional<uint32_t> pel(Point p) const;
    // Draws text with its start point on the baseline; returns the concatenation point.
    Point text(Point start, std::string_view chars, uint32_t rgb, const TextOptions& options = {});
    // Copies source pixels into target (both inclusive-exclusive; source in source
    // coordinates), stretched when the sizes differ; options is a BBO_* value. For 1-bit
    // sources the 1 bits take oneColor and the 0 bits zeroColor.
    void blit(const Bitmap& source, Rect sourceRect, Rect target, LONG rop, ULONG options, uint32_t oneColor,
        uint32_t zeroColor, DrawLook look = DrawLook::Normal);
    void erase();

    // For the entry points that scroll or snapshot through a space.
    Surface* target() const { return m_target; }
    Point origin() const { return m_origin; }

private:
    bool inClip(int32_t x, int32_t y) const;
    void plot(int32_t x, int32_t y, uint32_t rgb);   // target coordinates, clipped
    void fillTarget(Rect rect, uint32_t rgb);        // target coordinates, clipped
    void resetClip(Rect clip);

    PSKind m_kind;
    HDC m_hdc = NULLHANDLE;
    Surface* m_target = nullptr;
    Bitmap* m_bitmap = nullptr;
    HBITMAP m_bitmapHandle = NULLHANDLE;
    Point m_origin;
    std::vector<Rect> m_clip;   // disjoint, target coordinates

    ColorTable m_colors;
    uint32_t m_defaultForeground = 0x000000;
    uint32_t m_defaultBackground = 0xFFFFFF;
    LONG m_color = CLR_DEFAULT;
    LONG m_backColor = CLR_DEFAULT;
    LONG m_backMix = BM_LEAVEALONE;
    LONG m_pattern = PATSYM_DEFAULT;
    LONG m_lineType = LINETYPE_DEFAULT;
    Point m_position;
    const Font* m_font = nullptr;
};

}
