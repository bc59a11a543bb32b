// Cutting of large region polygons into pieces along chords that lie inside them, so that
// the Boolean stage downstream gets polygons of bounded size.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/uni_translate.h"

// Cuts a closed polygon, whose last point repeats its first, by taking one piece after another off
// a working copy until the remainder is small enough. The piece size comes from the spacing of
// coinciding points in the outline, and a chord is accepted only if it runs inside both its end
// corners and meets no other edge. Both chord ends stay in both parts. gUniPieces holds only the
// latest uniChopPolygon result, as each call clears it first.
UniPieceList gUniPieces;

namespace {

int uniSign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

double uniCross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

}  // namespace

// Touching counts as meeting: only equal non-zero signs prove that two ends lie on one side, so a
// shared point or a collinear overlap gives 0. The box comparison also separates collinear
// segments that lie apart, whose signs are all 0.
int uniSegmentsDisjoint(const int32_t *a, const int32_t *b, const int32_t *c, const int32_t *d)
{
    if (std::max(c[0], d[0]) < std::min(a[0], b[0]) || std::max(a[0], b[0]) < std::min(c[0], d[0]) ||
        std::max(c[1], d[1]) < std::min(a[1], b[1]) || std::max(a[1], b[1]) < std::min(c[1], d[1]))
        return 1;
    int s1 =
        uniSign(uniCross(b[0] - (double)a[0], b[1] - (double)a[1], c[0] - (double)a[0], c[1] - (double)a[1]));
    int s2 =
        uniSign(uniCross(b[0] - (double)a[0], b[1] - (double)a[1], d[0] - (double)a[0], d[1] - (double)a[1]));
    int s3 =
        uniSign(uniCross(d[0] - (double)c[0], d[1] - (double)c[1], a[0] - (double)c[0], a[1] - (double)c[1]));
    int s4 =
        uniSign(uniCross(d[0] - (double)c[0], d[1] - (double)c[1], b[0] - (double)c[0], b[1] - (double)c[1]));
    return (s1 * s2 == 1 || s3 * s4 == 1) ? 1 : 0;
}

// Tells whether s lies inside the corner p-q-r, with o the polygon's turning sense. At a convex
// corner s must be on the inner side of both edges; at a reflex one either edge is enough. A
// straight corner has c1 = 0 and gives 0, so no chord ends there.
int uniChordSideTest(const int32_t *p, const int32_t *q, const int32_t *r, const int32_t *s, int o)
{
    int c1 =
        uniSign(uniCross(q[0] - (double)p[0], q[1] - (double)p[1], r[0] - (double)p[0], r[1] - (double)p[1]));
    int c2 =
        uniSign(uniCross(q[0] - (double)p[0], q[1] - (double)p[1], s[0] - (double)p[0], s[1] - (double)p[1]));
    int c3 =
        uniSign(uniCross(r[0] - (double)q[0], r[1] - (double)q[1], s[0] - (double)q[0], s[1] - (double)q[1]));
    if (c1 == o && c2 == o && c3 == o) return 1;
    if (c1 == -o && (c2 == o || c3 == o)) return 1;
    return 0;
}

int uniCanCutChord(const int32_t *work, int k, int m, int j, int o)
{
    // The closing point is left out of the modulo, so indexes past the end, and k - 1 at k = 0,
    // wrap to real neighbours.
    const int n = m - 1;
    auto at = [&](long i) { return work + 2 * (((i % n) + n) % n); };
    const int32_t *a = at(k), *b = at(k + j - 1);
    if (!uniChordSideTest(at(k - 1), a, at(k + 1), b, o)) return 0;
    if (!uniChordSideTest(at(k + j - 2), b, at(k + j), a, o)) return 0;
    // Edges sharing an end with the chord are left out of both loops, as they would count as
    // touching. With m = 11 and j = 4 the first loop tests edge k+1 to k+2, the second the five
    // edges from k+4 to k+9.
    for (int i = 0; i <= j - 4; i++)
        if (!uniSegmentsDisjoint(a, b, at(k + 1 + i), at(k + 2 + i))) return 0;
    for (int i = 0; i <= m - j - 3; i++)
        if (!uniSegmentsDisjoint(a, b, at(k + j + i), at(k + j + 1 + i))) return 0;
    return 1;
}

int uniEstimateChopSize(const int32_t *points, int n, int limit)
{
    long sum = 0, count = 0, lo = 0, hi = 0;
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k + 50 < n - 1;) {
            int found = -1;
            for (int j = k + 50; j < n - 1 && j <= k + limit; j++) {
                if (points[2 * j] == points[2 * k] && points[2 * j + 1] == points[2 * k + 1]) {
                    found = j;
                    break;
                }
            }
            if (found < 0) {
                k++;
                continue;
            }
            long d = found - k;
            if (pass == 0 || (lo < d && d < hi)) {
                sum += d;
                count++;
            }
            k = found + 1;
        }
        if (count == 0) return limit;
        if (pass == 0) {
            // The second pass drops outliers: distances 100, 104, 108 and 200 average 128, the
            // bounds become 90 and 179, and the result is 104.
            long avg = sum / count;
            hi = (long)(avg * 1.4);
            lo = (long)(avg * 0.71);
            sum = count = 0;
        }
    }
    return (int)(sum / count);
}

void uniFreePieces() { gUniPieces.pieces.clear(); }

void uniChopPolygon(const int32_t *points, int n, int limit)
{
    uniFreePieces();
    if (n < 4) {
        gUniPieces.pieces.emplace_back(points, points + 2 * n);
        return;
    }
    int s = uniEstimateChopSize(points, n, limit);
    double area = 0;
    for (int i = 0; i + 1 < n; i++)
        area += (double)points[2 * i] * points[2 * i + 3] - (double)points[2 * i + 2] * points[2 * i + 1];
    const int o = area > 0 ? 1 : -1;
    std::vector<int32_t> work(points, points + 2 * n);
    int m = n;
    printf("%3d%%\b\b\b\b", 0);
    fflush(stdout);
    int shown = 0;
    while (m > 0) {
        int percent = 100 - (int)((long long)m * 100 / n);
        if (percent > shown + 4) {
            printf("%3d%%\b\b\b\b", percent);
            fflush(stdout);
            shown = percent;
        }
        // The last piece: small enough, or no room left in the list, or no chord found.
        if (m <= s + 1 || (int)gUniPieces.pieces.size() >= UNI_MAX_PIECES - 1) {
            gUniPieces.pieces.emplace_back(work.begin(), work.begin() + 2 * m);
            break;
        }
        // With s = 200 the lengths tried are 200 down to 190, then 95, 47, 23, 11, 5, 4 and 3.
        int j = s + 1, cut = -1;
        const int t = (int)(s - s * 0.05);
        while (cut < 0) {
            if (j > t || j < 10) j = j - 1;
            else j = j / 2;
            if (j < 3) break;
            for (int k = 0; k <= m - 2; k++) {
                if (uniCanCutChord(work.data(), k, m, j, o)) {
                    cut = k;
                    break;
                }
            }
        }
        if (cut < 0) {
            // Not simple enough to cut further: the rest goes out whole rather than loop.
            gUniPieces.pieces.emplace_back(work.begin(), work.begin() + 2 * m);
            break;
        }
        const int N = m - 1;
        auto idx = [&](long i) { return (int)(((i % N) + N) % N); };
        std::vector<int32_t> piece, rest;
        piece.reserve(2 * (j + 1));
        for (int i = 0; i < j; i++) {
            int q = idx(cut + i);
            piece.push_back(work[2 * q]);
            piece.push_back(work[2 * q + 1]);
        }
        piece.push_back(work[2 * cut]);
        piece.push_back(work[2 * cut + 1]);
        // Runs from the chord's far end to i = m - 1, which wraps back to the cut point. The
        // remainder gets m - j + 2 points, so with j at least 3 it shrinks on every round and the
        // loop ends.
        for (int i = j - 1; i <= m - 1; i++) {
            int q = idx(cut + i);
            rest.push_back(work[2 * q]);
            rest.push_back(work[2 * q + 1]);
        }
        rest.push_back(rest[0]);
        rest.push_back(rest[1]);
        gUniPieces.pieces.push_back(std::move(piece));
        work = std::move(rest);
        m = (int)work.size() / 2;
    }
    printf("100%%\b\b\b\b");
    printf("    \b\b\b\b");
    fflush(stdout);
}
