// zentrap, aperture shapes: evaluates standard templates and aperture macros into closed
// outlines (curves cut into chords) and writes outlines as Gerber text for the macro file.
// Exact Boolean evaluation of macros goes through the Clipper library.
#include <algorithm>
#include <clipper.hpp>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "siblings/zentrap/zentrap.h"

namespace {

constexpr double PI = 3.14159265358979323846;
// Bounds the corners of a circle in ztCircleChords and the vertex count of macro primitive 5. At
// 3600 a full circle has one chord for each tenth of a degree.
constexpr int MAX_CHORDS = 3600;
// toPath multiplies by this and fromTree divides by it, so both must use the same value. A
// coordinate of 0.5 becomes 50000000, and differences below about 1e-8 are lost in the rounding.
constexpr double BOOL_SCALE = 1e8;  // aperture units to Clipper integers

using Pt = std::pair<double, double>;

// Recursive-descent evaluator of the macro arithmetic: + - x / and parentheses.
struct ExprParser {
    const std::string &s;
    // Indexed by the variable's own number, so $1 is vars[1] and entry 0 is only a filler.
    const std::vector<double> &vars;
    size_t i = 0;
    // Once false it stays false: the operator loops stop and the value returned no longer means
    // anything, so the caller must test it before using the result.
    bool ok = true;

    // Reads one operand: a bracketed sum, a signed operand, a variable or a number. Text that ends
    // where an operand is due, as in "1+", clears ok.
    double primary()
    {
        if (i >= s.size()) {
            ok = false;
            return 0;
        }
        char c = s[i];
        if (c == '(') {
            ++i;
            double v = sum();
            if (i < s.size() && s[i] == ')') ++i;
            else ok = false;
            return v;
        }
        // The sign applies to the next operand alone, and a sign may follow an operator: "2x-3"
        // gives -6.
        if (c == '-') {
            ++i;
            return -primary();
        }
        if (c == '+') {
            ++i;
            return primary();
        }
        if (c == '$') {
            ++i;
            size_t start = i;
            while (i < s.size() && isdigit((unsigned char)s[i])) ++i;
            if (start == i) {
                ok = false;
                return 0;
            }
            size_t n = strtoul(s.c_str() + start, nullptr, 10);
            return n < vars.size() ? vars[n] : 0.0;  // an unset variable is 0
        }
        if (isdigit((unsigned char)c) || c == '.') {
            const char *b = s.c_str() + i;
            char *e = nullptr;
            double v = strtod(b, &e);
            if (e == b) {
                ok = false;
                return 0;
            }
            i += (size_t)(e - b);
            return v;
        }
        ok = false;
        return 0;
    }
    // Operators of equal rank are taken from left to right, so 8/2x3 is 12.
    double product()
    {
        double v = primary();
        while (ok && i < s.size() && (s[i] == 'x' || s[i] == 'X' || s[i] == '/')) {
            char op = s[i++];
            double r = primary();
            // Division by zero gives 0 rather than an infinity, which would otherwise spread into
            // the coordinates.
            v = op == '/' ? (r != 0 ? v / r : 0.0) : v * r;
        }
        return v;
    }
    // Entry point of the grammar. Each term is a whole product, so 1+2x3 is 7, and 7-2-1 is taken
    // from the left as 4. It stops at the first character it can't use and leaves i there.
    double sum()
    {
        double v = product();
        while (ok && i < s.size() && (s[i] == '+' || s[i] == '-')) {
            char op = s[i++];
            double r = product();
            v = op == '+' ? v + r : v - r;
        }
        return v;
    }
};

// Turns counterclockwise about the origin: (1, 0) by 90 degrees gives (0, 1), apart from rounding.
// Angle 0 returns the point unchanged, without rounding error.
Pt rotate(Pt p, double deg)
{
    if (deg == 0) return p;
    double a = deg * PI / 180.0, c = cos(a), s = sin(a);
    return {p.first * c - p.second * s, p.first * s + p.second * c};
}

// The turn is about the aperture's origin, not the shape's own centre, so a primitive placed off
// centre also moves: one centred at (1, 0) and turned by 90 degrees ends up centred at (0, 1).
ZtContour transformed(ZtContour c, double deg)
{
    for (auto &p : c.points) p = rotate(p, deg);
    return c;
}

// Chords for a sweep of the given angle (radians) on radius r.
int arcChords(double r, double sweep, const ZtArcSettings &arc)
{
    int full = ztCircleChords(r, arc);
    double share = fabs(sweep) / (2 * PI);
    // A sweep that is not a finite angle within a turn (sizes past any range) takes the whole circle.
    if (!(share <= 1)) share = 1;
    // Takes the share of the full circle's chords, rounded up: with 40 for the circle, a quarter
    // turn gets 10. The small subtraction stops rounding noise just above a whole number from
    // adding a chord. The minimum of 1 keeps addArc from dividing by zero.
    int n = (int)ceil(full * share - 1e-9);
    return std::max(n, 1);
}

// Appends n + 1 points with both ends included, so consecutive arcs in one list are joined by
// straight edges. The points lie on the arc itself, and a1 below a0 runs clockwise.
void addArc(std::vector<Pt> *pts, double cx, double cy, double r, double a0, double a1,
            const ZtArcSettings &arc)
{
    int n = arcChords(r, a1 - a0, arc);
    for (int k = 0; k <= n; ++k) {
        double a = a0 + (a1 - a0) * k / n;
        pts->push_back({cx + r * cos(a), cy + r * sin(a)});
    }
}

// The first point isn't repeated at the end: contours are closed implicitly, and ztOutlineText
// adds the closing stroke.
ZtContour circle(double cx, double cy, double d, bool dark, const ZtArcSettings &arc)
{
    ZtContour c;
    c.dark = dark;
    double r = d / 2;
    int n = ztCircleChords(r, arc);
    for (int k = 0; k < n; ++k) {
        double a = 2 * PI * k / n;
        c.points.push_back({cx + r * cos(a), cy + r * sin(a)});
    }
    return c;
}

ZtContour rect(double cx, double cy, double w, double h, bool dark)
{
    ZtContour c;
    c.dark = dark;
    c.points = {{cx - w / 2, cy - h / 2},
                {cx + w / 2, cy - h / 2},
                {cx + w / 2, cy + h / 2},
                {cx - w / 2, cy + h / 2}};
    return c;
}

// A macro value taken as a whole number (a primitive code, a count): beyond int's range it
// saturates instead of converting out of range.
int wholeNumber(double v)
{
    // clamp would pass a NaN through, and converting that to int is undefined. Other values lose
    // their fraction: 4.7 becomes 4.
    if (std::isnan(v)) return 0;
    return (int)std::clamp(v, (double)INT_MIN, (double)INT_MAX);
}

// d is the diameter of the circle through the corners, not the distance across flats, and the
// first corner lies at rotDeg. With d 2, n 4 and no rotation the corners are (1, 0), (0, 1), (-1,
// 0) and (0, -1).
ZtContour regularPolygon(double cx, double cy, double d, int n, double rotDeg, bool dark)
{
    ZtContour c;
    c.dark = dark;
    for (int k = 0; k < n; ++k) {
        double a = (rotDeg + 360.0 * k / n) * PI / 180.0;
        c.points.push_back({cx + d / 2 * cos(a), cy + d / 2 * sin(a)});
    }
    return c;
}

ZtContour obround(double w, double h, bool dark, const ZtArcSettings &arc)
{
    // With equal sides both arc centres would coincide and the points where the arcs meet would
    // appear twice.
    if (w == h) return circle(0, 0, w, dark, arc);
    ZtContour c;
    c.dark = dark;
    if (w > h) {
        // For 3 by 1 the radius is 0.5 and the centres lie at x = 1 and x = -1. The right half
        // circle is followed by the left one, both counterclockwise, and the straight sides arise
        // from joining their ends.
        double r = h / 2, e = (w - h) / 2;
        addArc(&c.points, e, 0, r, -PI / 2, PI / 2, arc);
        addArc(&c.points, -e, 0, r, PI / 2, 3 * PI / 2, arc);
    } else {
        double r = w / 2, e = (h - w) / 2;
        addArc(&c.points, 0, e, r, 0, PI, arc);
        addArc(&c.points, 0, -e, r, PI, 2 * PI, arc);
    }
    return c;
}

// The four pieces of a thermal: a ring with a cross-shaped gap.
void thermal(double cx, double cy, double od, double id, double gap, double rot, const ZtArcSettings &arc,
             std::vector<ZtContour> *out)
{
    double R = od / 2, r = id / 2, g = gap / 2;
    // A gap as wide as the ring leaves nothing to draw. Written as a negation, the test also turns
    // away NaN sizes.
    if (!(R > g)) return;
    // asin's domain: a negative gap larger than the ring would give no angle at all.
    double ao = asin(std::clamp(g / R, -1.0, 1.0));
    for (int q = 0; q < 4; ++q) {
        ZtContour c;
        std::vector<Pt> pts;
        // The arc begins where the gap's edge, at height g, meets the outer circle. With od 2 and
        // gap 1, g/R is 0.5 and ao is 30 degrees, so the first piece spans 30 to 60 degrees.
        addArc(&pts, 0, 0, R, ao, PI / 2 - ao, arc);
        // The gap's inner corner (g, g) lies g times the root of 2 from the centre. Only when the
        // inner circle reaches past it does an inner arc remain; otherwise the piece ends in that
        // corner. With g 0.5 the limit is a radius of about 0.707.
        if (r > g * std::sqrt(2.0)) {
            double ai = asin(std::clamp(g / r, -1.0, 1.0));
            std::vector<Pt> inner;
            addArc(&inner, 0, 0, r, ai, PI / 2 - ai, arc);
            // The inner arc is added backwards, so the outline returns along it; in forward order
            // the edges would cross.
            pts.insert(pts.end(), inner.rbegin(), inner.rend());
        } else {
            pts.push_back({g, g});
        }
        for (auto &p : pts) {
            // The order matters: the quarter turn is about the thermal's own centre, then the
            // piece is moved into place, and rot finally turns it about the macro's origin.
            p = rotate(p, 90.0 * q);
            p = rotate({p.first + cx, p.second + cy}, rot);
        }
        c.points = pts;
        out->push_back(c);
    }
}

// Reads m[0] to m[8] unchecked, so the caller must have made sure of nine values. m starts with
// the centre here, not with an exposure flag.
void moire(const std::vector<double> &m, const ZtArcSettings &arc, std::vector<ZtContour> *out)
{
    double cx = m[0], cy = m[1], d = m[2], th = m[3], gap = m[4];
    int rings = wholeNumber(m[5]);
    double cth = m[6], clen = m[7], rot = m[8];
    std::vector<ZtContour> parts;
    // The limit of 1000 ends the loop when th + gap isn't positive, since the diameter then never
    // shrinks to 0 and the ring count may be as large as an int allows.
    for (int k = 0; k < rings && k < 1000; ++k) {
        // With d 10, th 1 and gap 1 the outer diameters are 10, 6 and 2, and the next, -2, ends
        // the loop. The clear discs are 8 and 4 wide; the last ring has an inner diameter of 0 and
        // stays a full disc.
        double o = d - 2 * k * (th + gap);
        if (o <= 0) break;
        parts.push_back(circle(cx, cy, o, true, arc));
        double in = o - 2 * th;
        if (in > 0) parts.push_back(circle(cx, cy, in, false, arc));
    }
    // The cross comes after the rings, so that no clear disc cuts into it.
    if (cth > 0 && clen > 0) {
        parts.push_back(rect(cx, cy, clen, cth, true));
        parts.push_back(rect(cx, cy, cth, clen, true));
    }
    for (auto &c : parts) out->push_back(transformed(c, rot));
}

// Outlines of the primitives of one macro instance, in order.
bool macroPrimitives(const ZtMacro &macro, const std::vector<double> &params, const ZtArcSettings &arc,
                     std::vector<ZtContour> *out, std::string *error)
{
    // The filler at index 0 makes the first parameter $1.
    std::vector<double> vars(1, 0.0);
    vars.insert(vars.end(), params.begin(), params.end());
    for (const std::string &st : macro.statements) {
        if (st.empty() || st[0] == '0') continue;  // comment
        if (st[0] == '$') {
            size_t eq = st.find('=');
            if (eq == std::string::npos) {
                *error = "bad macro assignment " + st;
                return false;
            }
            size_t n = strtoul(st.c_str() + 1, nullptr, 10);
            double v;
            // The right side is evaluated before the variable is stored, so $1=$1x2 doubles the
            // old value. The limit on n keeps the resize below small.
            if (!ztMacroEval(st.substr(eq + 1), vars, &v) || n > 10000) {
                *error = "bad macro expression " + st;
                return false;
            }
            // Variables skipped over are filled with 0, the same value an unset variable reads as.
            if (vars.size() <= n) vars.resize(n + 1, 0.0);
            vars[n] = v;
            continue;
        }
        std::vector<double> m;
        size_t pos = 0;
        int code = -1;
        // The first item is the primitive code and isn't stored, so m[0] is the value after it. An
        // empty item, such as one left by a trailing comma, fails the evaluation.
        for (bool first = true;; first = false) {
            size_t comma = st.find(',', pos);
            std::string item = st.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            double v;
            if (!ztMacroEval(item, vars, &v)) {
                *error = "bad macro expression " + st;
                return false;
            }
            if (first) code = wholeNumber(v);
            else m.push_back(v);
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
        auto need = [&](size_t n) {
            if (m.size() >= n) return true;
            *error = "macro primitive with too few values: " + st;
            return false;
        };
        // For optional values at the end, such as the rotation of a circle: a missing one counts
        // as 0.
        auto arg = [&](size_t k) { return k < m.size() ? m[k] : 0.0; };
        // Codes 6 and 7 have the centre's x in m[0], so their helpers aren't given this flag.
        bool dark = !m.empty() && m[0] != 0;
        switch (code) {
        case 1:
            if (!need(4)) return false;
            out->push_back(transformed(circle(m[2], m[3], m[1], dark, arc), arg(4)));
            break;
        case 2:
        case 20: {
            if (!need(7)) return false;
            double dx = m[4] - m[2], dy = m[5] - m[3], len = hypot(dx, dy);
            // A line without length has no direction to take a normal from, and one without width
            // covers nothing; either is skipped without an error.
            if (len == 0 || m[1] == 0) break;
            // The normal, scaled to half the width. A line from (0, 0) to (4, 0) of width 2 gives
            // (0, 1), hence the corners (0, -1), (4, -1), (4, 1) and (0, 1).
            double nx = -dy / len * m[1] / 2, ny = dx / len * m[1] / 2;
            ZtContour c;
            c.dark = dark;
            c.points = {{m[2] - nx, m[3] - ny},
                        {m[4] - nx, m[5] - ny},
                        {m[4] + nx, m[5] + ny},
                        {m[2] + nx, m[3] + ny}};
            out->push_back(transformed(c, m[6]));
            break;
        }
        case 21:
            if (!need(6)) return false;
            out->push_back(transformed(rect(m[3], m[4], m[1], m[2], dark), m[5]));
            break;
        case 22:
            if (!need(6)) return false;
            // This code gives the lower left corner where rect wants the centre: 4 by 2 at (1, 1)
            // is centred at (3, 2).
            out->push_back(transformed(rect(m[3] + m[1] / 2, m[4] + m[2] / 2, m[1], m[2], dark), m[5]));
            break;
        case 4: {
            if (!need(2)) return false;
            int n = wholeNumber(m[1]);
            // n doesn't count the start point, so there are n + 1 points, plus two leading values
            // and the rotation: n 4 needs 13 values. The sum is made in size_t because n may be
            // saturated at the int maximum; once it passes, the index arithmetic below can't
            // overflow.
            if (n < 1 || !need(2 + 2 * ((size_t)n + 1) + 1)) return false;
            ZtContour c;
            c.dark = dark;
            for (int k = 0; k <= n; ++k) c.points.push_back({m[2 + 2 * k], m[3 + 2 * k]});
            // The repeated start point is dropped, as contours are closed implicitly.
            if (c.points.size() > 1 && c.points.front() == c.points.back()) c.points.pop_back();
            out->push_back(transformed(c, m[2 + 2 * (n + 1)]));
            break;
        }
        case 5: {
            if (!need(5)) return false;
            int n = wholeNumber(m[1]);
            if (n < 3) {
                *error = "polygon primitive with fewer than 3 vertices";
                return false;
            }
            if (n > MAX_CHORDS) {  // more corners than any circle gets
                *error = "polygon primitive with more than " + std::to_string(MAX_CHORDS) + " vertices";
                return false;
            }
            ZtContour c = regularPolygon(m[2], m[3], m[4], n, 0, dark);
            out->push_back(transformed(c, arg(5)));
            break;
        }
        case 6:
            if (!need(9)) return false;
            moire(m, arc, out);
            break;
        case 7:
            if (!need(6)) return false;
            thermal(m[0], m[1], m[2], m[3], m[4], m[5], arc, out);
            break;
        default:
            *error = "unsupported macro primitive " + std::to_string(code);
            return false;
        }
    }
    return true;
}

ClipperLib::Path toPath(const ZtContour &c)
{
    ClipperLib::Path p;
    for (auto &q : c.points)
        p.push_back({(ClipperLib::cInt)llround(q.first * BOOL_SCALE),
                     (ClipperLib::cInt)llround(q.second * BOOL_SCALE)});
    return p;
}

// Takes the root or a hole, whose children are outlines. The order written is meant for painting:
// a dark outline, the clear holes over it, then the dark islands inside those holes, by recursion.
void fromTree(const ClipperLib::PolyNode *node, std::vector<ZtContour> *out)
{
    for (const ClipperLib::PolyNode *child : node->Childs) {
        ZtContour c;
        c.dark = !child->IsHole();
        for (auto &q : child->Contour) c.points.push_back({q.X / BOOL_SCALE, q.Y / BOOL_SCALE});
        out->push_back(c);
        if (!child->IsHole()) {
            // Holes right after their outline; islands inside holes come after.
            for (const ClipperLib::PolyNode *hole : child->Childs) {
                ZtContour h;
                h.dark = false;
                for (auto &q : hole->Contour) h.points.push_back({q.X / BOOL_SCALE, q.Y / BOOL_SCALE});
                out->push_back(h);
            }
            for (const ClipperLib::PolyNode *hole : child->Childs) fromTree(hole, out);
        }
    }
}

// Applies the primitives in order: dark ones are added, clear ones cut away.
void booleanOutlines(const std::vector<ZtContour> &prims, std::vector<ZtContour> *out)
{
    // The area covered so far, empty at first. A clear primitive therefore cuts only what came
    // before it, and a later dark one can fill the cut again.
    ClipperLib::Paths state;
    for (const ZtContour &c : prims) {
        ClipperLib::Clipper cl;
        cl.AddPaths(state, ClipperLib::ptSubject, true);
        ClipperLib::Path p = toPath(c);
        // Gives the path a positive winding whichever way its points were listed; a rectangle with
        // one negative side, for instance, runs clockwise.
        if (!ClipperLib::Orientation(p)) ClipperLib::ReversePath(p);
        cl.AddPath(p, ClipperLib::ptClip, true);
        ClipperLib::Paths next;
        cl.Execute(c.dark ? ClipperLib::ctUnion : ClipperLib::ctDifference, next, ClipperLib::pftNonZero,
                   ClipperLib::pftNonZero);
        state.swap(next);
    }
    ClipperLib::Clipper cl;
    cl.AddPaths(state, ClipperLib::ptSubject, true);
    // Flat paths don't tell which outline a hole belongs to. This last union changes no area and
    // is there for the nesting that fromTree walks.
    ClipperLib::PolyTree tree;
    cl.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    fromTree(&tree, out);
}

std::string fmtCoord(double v, double scale)
{
    // A coordinate beyond 64 bits (a size of 1e80) is written at the bound, never converted
    // out of range.
    constexpr double LIMIT = 9.0e18;
    double s = std::isnan(v * scale) ? 0.0 : std::clamp(v * scale, -LIMIT, LIMIT);
    // Rounds halves away from zero, so shapes symmetric about the origin stay so: 2.5 gives 3 and
    // -2.5 gives -3. With scale 1e6, 0.0123456 is written as 12346.
    long long n = (long long)(s < 0 ? -floor(-s + 0.5) : floor(s + 0.5));
    return std::to_string(n);
}

}  // namespace

bool ztMacroEval(const std::string &text, const std::vector<double> &vars, double *value)
{
    ExprParser p{text, vars};
    double v = p.sum();
    // Text left over after a valid expression, as in "1+2)", is an error too. The caller's value
    // is untouched on failure.
    if (!p.ok || p.i != text.size()) return false;
    *value = v;
    return true;
}

int ztCircleChords(double r, const ZtArcSettings &arc)
{
    // The largest angle of one chord in degrees; the fallback of 9 gives 40 chords.
    double res = arc.arcRes > 0 ? arc.arcRes : 9.0;
    double n = ceil(360.0 / res - 1e-9);
    // The guard keeps the argument of acos between 0 and 1; a circle no larger than the allowed
    // deviation needs no finer division.
    if (arc.arcSag > 0 && r > arc.arcSag) {
        // A chord of angle step departs from the circle by r(1 - cos(step/2)); this solves for
        // step. With r 10 and arcSag 0.005 the step is about 0.0632 radians, which gives 100
        // chords and overrides the 40 of a 9 degree limit.
        double step = 2 * acos(1 - arc.arcSag / r);
        n = std::max(n, ceil(2 * PI / step - 1e-9));
    }
    // Clamping before the conversion also covers an infinite count, which arises when arcSag is so
    // small beside r that step becomes 0.
    return (int)std::clamp(n, 8.0, (double)MAX_CHORDS);
}

// Standard templates are tested first, so a macro named C, R, O or P isn't looked up. The boolean
// flag matters for macros only; without it the primitives are returned in drawing order, each with
// its dark flag.
bool ztShapeOutlines(const ZtApertureDef &def, const std::vector<ZtMacro> &macros, const ZtArcSettings &arc,
                     bool boolean, std::vector<ZtContour> *out, std::string *error)
{
    const std::vector<double> &p = def.params;
    auto at = [&](size_t k) { return k < p.size() ? p[k] : 0.0; };
    std::vector<ZtContour> prims;
    const std::string &t = def.templateName;
    bool standard = t == "C" || t == "R" || t == "O" || t == "P";
    if (standard) {
        if (p.empty()) {
            *error = "aperture " + t + " without size";
            return false;
        }
        // Index of the first hole parameter, which follows the template's own: one for C, two for
        // R and O, three for P.
        size_t holeAt = 1;
        if (t == "C") {
            prims.push_back(circle(0, 0, p[0], true, arc));
        } else if (t == "R") {
            prims.push_back(rect(0, 0, p[0], at(1), true));
            holeAt = 2;
        } else if (t == "O") {
            prims.push_back(obround(p[0], at(1), true, arc));
            holeAt = 2;
        } else {
            int n = wholeNumber(at(1));
            if (n < 3 || n > 12) {
                *error = "polygon aperture with " + std::to_string(n) + " vertices";
                return false;
            }
            prims.push_back(regularPolygon(0, 0, p[0], n, at(2), true));
            holeAt = 3;
        }
        // Two values from holeAt on make a rectangular hole, a single one a round hole: C with 2,
        // 0.6 and 0.4 has a 0.6 by 0.4 hole, C with 1.5 and 0.5 a round one of diameter 0.5.
        if (p.size() > holeAt + 1) prims.push_back(rect(0, 0, p[holeAt], p[holeAt + 1], false));
        else if (p.size() > holeAt && p[holeAt] > 0) prims.push_back(circle(0, 0, p[holeAt], false, arc));
        // A hole is a plain cut of the one outline: exact without the Boolean step.
        *out = prims;
        return true;
    }
    const ZtMacro *macro = nullptr;
    // The search runs on after a match, so of several macros with the same name the last one
    // counts.
    for (const ZtMacro &m : macros)
        if (m.name == t) macro = &m;
    if (!macro) {
        *error = "aperture D" + std::to_string(def.dcode) + " uses undefined macro " + t;
        return false;
    }
    if (!macroPrimitives(*macro, p, arc, &prims, error)) return false;
    if (!boolean) {
        *out = prims;
        return true;
    }
    try {
        // Appends to out, where the other successful returns replace its contents.
        booleanOutlines(prims, out);
    } catch (const std::exception &) {  // Clipper's range error: coordinates past its 62 bits
        *error = "macro outline too large for the exact union";
        return false;
    }
    return true;
}

std::string ztOutlineText(const std::vector<ZtContour> &contours, int decDigits)
{
    double scale = pow(10.0, decDigits);
    std::string s = "G90*\r\nG01*\r\n";
    // Matches neither 0 nor 1, so the first contour written always selects its aperture; after
    // that a D-code is written only when the polarity flag changes.
    int selected = -1;
    for (const ZtContour &c : contours) {
        // Fewer than three points enclose no area.
        if (c.points.size() < 3) continue;
        int want = c.dark ? 1 : 0;
        if (want != selected) {
            s += c.dark ? "D10002*\r\n" : "D10003*\r\n";
            selected = want;
        }
        // Runs one step past the last point, where the modulo leads back to the first and closes
        // the outline: four corners give one D02 move and four D01 strokes.
        for (size_t k = 0; k <= c.points.size(); ++k) {
            const Pt &q = c.points[k % c.points.size()];
            s += "X" + fmtCoord(q.first, scale) + "Y" + fmtCoord(q.second, scale) +
                 (k == 0 ? "D02*\r\n" : "D01*\r\n");
        }
    }
    return s;
}
