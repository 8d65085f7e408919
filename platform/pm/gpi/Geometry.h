// Geometry.h: the points and rectangles of the window manager and drawing cores. Rectangles
// are inclusive-exclusive, [left, right) x [bottom, top), with y growing upwards.
#pragma once

#include <algorithm>
#include <cstdint>

namespace gpi {

// Plain value types with the rectangle arithmetic that clipping and blitting build on. Operations
// return new values and leave their operands alone, and an empty rectangle is a legal input.
struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    int32_t top = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return top - bottom; }
    bool isEmpty() const { return right <= left || top <= bottom; }
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= bottom && p.y < top; }
    Rect offsetBy(int32_t dx, int32_t dy) const { return { left + dx, bottom + dy, right + dx, top + dy }; }
    Rect intersectedWith(const Rect& other) const
    {
        Rect r { std::max(left, other.left), std::max(bottom, other.bottom), std::min(right, other.right),
            std::min(top, other.top) };
        // Disjoint inputs would leave inverted edges, so each empty result becomes the same
        // all-zero rectangle.
        return r.isEmpty() ? Rect {} : r;
    }
    Rect unitedWith(const Rect& other) const
    {
        // An empty side is skipped, since its coordinates would otherwise stretch the result:
        // uniting {0,0,0,0} with {5,5,9,9} gives {5,5,9,9}.
        if (isEmpty())
            return other;
        if (other.isEmpty())
            return *this;
        return { std::min(left, other.left), std::min(bottom, other.bottom), std::max(right, other.right),
            std::max(top, other.top) };
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}
