// Brute-force exact geometry for checking the geometry module: orientations and segment
// intersections in 128-bit integers, point in polygon by crossing count.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/sys/wintypes.h"

namespace geotest {

inline int orient(const POINT &a, const POINT &b, const POINT &c)
{
    const __int128 v =
        static_cast<__int128>(static_cast<int64_t>(b.x) - a.x) * (static_cast<int64_t>(c.y) - a.y) -
        static_cast<__int128>(static_cast<int64_t>(b.y) - a.y) * (static_cast<int64_t>(c.x) - a.x);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

inline bool onSegment(const POINT &p, const POINT &a, const POINT &b)
{
    return orient(a, b, p) == 0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) &&
           p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y);
}

// Closed segments share at least one point.
inline bool intersects(const POINT &a, const POINT &b, const POINT &c, const POINT &d)
{
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    return onSegment(c, a, b) || onSegment(d, a, b) || onSegment(a, c, d) || onSegment(b, c, d);
}

// The interiors cross at one point that is an end point of neither.
inline bool properCross(const POINT &a, const POINT &b, const POINT &c, const POINT &d)
{
    return orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0;
}

// Point inside a closed ring (count includes the closing point) or on its boundary.
inline bool insideOrOn(const POINT *ring, int count, const POINT &p)
{
    bool in = false;
    for (int i = 0; i + 1 < count; ++i) {
        const POINT &a = ring[i];
        const POINT &b = ring[i + 1];
        if (onSegment(p, a, b)) return true;
        if ((a.y > p.y) != (b.y > p.y)) {
            // x of the edge at p.y compared with p.x, exactly: sign of orient by edge direction.
            const int o = orient(a, b, p);
            if ((b.y > a.y && o > 0) || (b.y < a.y && o < 0)) in = !in;
        }
    }
    return in;
}

}  // namespace geotest
