// Vertex query, view keys and tool-bar buttons. The query walks the element streams of the
// shown layers for the first vertex inside a box, remembers where it stopped (so TAB resumes
// there and wraps to the query's first hit), walks along a figure for T, writes the info text
// and keeps the marker in the view. The measure tool snaps through the same search.
#include "viewer/display/vertex_query.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/app_services.h"
#include "common/gerber_reader.h"
#include "common/helpers.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/memory.h"
#include "platform/win/window.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/ldb_read.h"
#include "viewer/data/loader_seams.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_marks.h"
#include "viewer/display/view_paint.h"
#include "viewer/display/view_panels.h"

// Holds the one live query that the functions below share: the cursor of the last hit, the first
// hit a wrap returns to, the position inside a group and the marker on the view. qryStart clears
// the walk state before a search; qryNextVertex and qryTraceNext then move the cursor, and both
// hand it to qryFormatInfo, which derives the text, the found point and the marker from it. A null
// firstHit.block means nothing has been hit since the last start or stop, and the key handlers
// test it before they search or trace.
VertexQuery gVertexQuery;
int gQryInfoShownByQuery = 0;

namespace {

constexpr int QRY_SCRATCH_POINTS = QRY_SCRATCH_BYTES / static_cast<int>(sizeof(POINT));

// Vertices stored by slot. Slots may have gaps, so count is the number of used entries and not the
// index of the next free one.
struct Picks {
    POINT point[QRY_PICK_MAX];
    int used[QRY_PICK_MAX];
    int count;
};
Picks gPicks;

// An entry position in a library's element chain.
struct EntryPos {
    HGLOBAL block;
    int32_t entry;
};

// The vertices of an element by the query's rules; points gets where they start.
int qryVertexCount(int kind, const int32_t *record, const POINT **points)
{
    *points = nullptr;
    if (!record) return 0;
    // The low 16 bits of the first int give the offset of the points, counted in 32-bit ints: a
    // value of 4 puts them 16 bytes into the record.
    const POINT *own = reinterpret_cast<const POINT *>(record + (record[0] & 0xFFFF));
    switch (kind) {
    case LDB_ENDGROUP:
    case LDB_LINK:
    case LDB_BGNSTR:
    case LDB_ENDLIB:
        return 0;
    case LDB_BOX:
    case LDB_BEGINGROUP:
    case LDB_HI_GROUP:
        *points = own;
        return 1;
    case LDB_APTPATH:
    case LDB_ARC:
    case LDB_HI_APTPATH:
        *points = own + 1;
        return 2;  // after the centre
    default:
        *points = own;
        // The count is the upper half of the second int. The cast to unsigned keeps counts above
        // 32767 positive: 0x80010000 gives 32769, where a signed shift would give a negative
        // number.
        return static_cast<int>(static_cast<uint32_t>(record[1]) >> 16);
    }
}

// Vertices of a group member for the trace step: -1 means the member does not move it.
int qryMemberVertices(int kind, const int32_t *record)
{
    // Unlike qryVertexCount, kinds outside this list give -1 instead of a count, so qryTraceNext
    // does not take them for a used-up member and stays where it is.
    switch (kind) {
    case LDB_PATH:
        return record ? static_cast<int>(static_cast<uint32_t>(record[1]) >> 16) : 0;
    case LDB_APTPATH:
    case LDB_ARC:
    case LDB_HI_APTPATH:
        return 2;
    case LDB_BEGINGROUP:
    case LDB_HI_GROUP:
        return 1;
    default:
        return -1;
    }
}

bool samePos(const VertexCursor &a, HGLOBAL block, int32_t entry)
{
    return a.block == block && a.entry == entry;
}

// Both the group and its vertex have to go back to the start together: the default value alone
// does not set the before-first mark that the stepping by 2 relies on.
void resetGroup(VertexGroupState *g)
{
    *g = VertexGroupState{};
    g->vertex = QRY_VERTEX_BEFORE_FIRST;
}

// Vertex total of the group whose header entry is at (block, entry): up to its end entry.
int qryGroupVertexCount(HGLOBAL block, int32_t entry)
{
    // Each member shares its first vertex with the end of the one before, so a path adds its
    // points less one and an arc adds one. A header, a path of 4 points and an arc make 1 + 3 + 1
    // = 5. A member of another kind, or a path without a record, makes the total 0, and a trace
    // then goes straight back to the group's first entry.
    int total = 0;
    LdbCursor c;
    for (bool on = c.seek(block, entry); on; on = c.next()) {
        const int kind = c.kind();
        if (kind == LDB_ENDGROUP) return total;
        const ElementRecord *record = kind == LDB_PATH ? c.record() : nullptr;
        if (record) total += record->pointCount() - 1;
        else if (kind == LDB_ARC || kind == LDB_BEGINGROUP || kind == LDB_HI_GROUP) total += 1;
        else return 0;
    }
    return total;
}

// Where the walk of a layer's structure begins, and its array copies. The copies of an array
// at the top are those of the structure it references, so the walk runs over that one.
struct WalkStart {
    EntryPos pos;
    int32_t array, columns, rows, stepX, stepY;
};

bool findWalkStart(LayoutLibrary *library, int topStructure, WalkStart *out)
{
    LdbCursor c;
    {
        LdbStructureRef s = ldbFindStructureRef(library, topStructure);
        if (!s) return false;
        c.first(*s);
    }
    *out = WalkStart{EntryPos{c.block(), c.index()}, 0, 1, 1, 0, 0};
    // Only the first element decides. Anything but an array there is walked as a single copy, 1 by
    // 1 with no step, and an empty structure is no error.
    if (!c || c.kind() != LDB_AREF) return true;
    const ElementRecord *r = c.record();
    if (!r) return false;
    const LdbArrayGrid grid = ldbArrayGrid(*r);
    out->array = 1;
    out->columns = grid.columns;
    out->rows = grid.rows;
    out->stepX = grid.stepX;
    out->stepY = grid.stepY;
    LdbStructureRef cell = ldbFindStructureRef(library, grid.structure);
    if (!cell) return false;
    LdbCursor first;
    first.first(*cell);
    out->pos = EntryPos{first.block(), first.index()};
    return true;
}

// The grid steps are multiplied in 64 bits: column 3 with a step of 2500 shifts the points by
// 7500. Without an array the shift is zero, so callers need no case of their own.
POINT copyOffset(const VertexCursor &c)
{
    if (!c.array) return POINT{0, 0};
    return POINT{static_cast<LONG>(int64_t(c.column) * c.stepX), static_cast<LONG>(int64_t(c.row) * c.stepY)};
}

bool inBox(int64_t x, int64_t y, const ViewPickRect &b)
{
    return x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2;
}

// Sums of a coordinate and an offset are formed in 64 bits and pinned here, so a point near the
// edge of the range stays at the edge instead of wrapping to the other side.
int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Points of the element shifted by the copy offset.
std::vector<POINT> shiftedPoints(const POINT *points, int count, POINT offset)
{
    std::vector<POINT> out;
    if (!points || count <= 0) return out;
    // The result can be shorter than the element's own count, so a caller must index by the size
    // of the vector, as qryFormatInfo does.
    count = std::min(count, QRY_SCRATCH_POINTS);
    out.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] = {clamp32(int64_t(points[i].x) + offset.x),
                                       clamp32(int64_t(points[i].y) + offset.y)};
    return out;
}

// Posted, not sent: the key handler returns before the parent runs the command. A view without a
// parent drops the command.
void postToParent(HWND view, UINT command)
{
    HWND parent = GetParent(view);
    if (parent) PostMessageA(parent, WM_COMMAND, command, 0);
}

ViewPickRect normalised(const ViewPickRect &r)
{
    return ViewPickRect{std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2),
                        std::max(r.y1, r.y2)};
}

// The aperture record of an element's raw aperture index, and the D-code index to show.
bool qryAperture(int raw, ApertureRecord *out, int *shownIndex)
{
    *shownIndex = raw;
    // Indexes below APT_SLOTS are read from the table directly; higher ones are looked up by
    // number. When that lookup yields a slot, the slot is the number shown, even if the record
    // itself cannot be read. The result is true only for an aperture in use.
    if (raw < APT_SLOTS) return aptGetRecord(raw, out) && out->inUse;
    int slot = -1;
    HGLOBAL h = aptFindExtended(raw, &slot);
    if (slot >= 0) *shownIndex = slot;
    if (!h) return false;
    GlobalLockGuard lock(h);
    const auto *rec = lock.get<const ApertureRecord>();
    if (!rec) return false;
    *out = *rec;
    return out->inUse != 0;
}

// Has the shape of the loader's hook, which qryInstall sets, and can only erase the marker, never
// draw it.
void loaderEraseMarker() { qryEraseMarker(); }

}  // namespace

// ---- Keys and tool bar ------------------------------------------------------------------------
int qryOnChar(HWND view, WPARAM character, int repeat)
{
    // Returns 0 for a key it took and 1 for one it leaves to the caller. A repeat count of zero or
    // less counts as taken.
    if (repeat <= 0) return 0;
    VertexQuery &q = gVertexQuery;
    switch (static_cast<int>(character)) {
    case '\t':
        // A held key steps once per repeat. The test of firstHit.block is made before each step,
        // so the key does nothing until a query has hit something.
        for (int i = 0; i < repeat && q.firstHit.block; ++i) qryNextVertex(&q.box);
        return 0;
    case 'T':
    case 't':
        for (int i = 0; i < repeat && q.firstHit.block; ++i) qryTraceNext();
        return 0;
    case '+':
        postToParent(view, 8206);
        return 0;
    case '-':
        postToParent(view, 8207);
        return 0;
    case 'F':
    case 'f':
    case 'O':
    case 'o':
        viewToggleFill(GetParent(view));
        return 0;
    case 'G':
    case 'g':
        postToParent(view, 8211);
        return 0;
    case 'M':
    case 'm':
        postToParent(view, 8212);
        return 0;
    case 'P':
    case 'p':
        postToParent(view, 8270);
        return 0;
    case 'Q':
    case 'q':
        postToParent(view, 8215);
        return 0;
    case 'R':
    case 'r':
        postToParent(view, 8208);
        return 0;
    case 'V':
    case 'v':
        postToParent(view, 8214);
        return 0;
    case 'W':
    case 'w':
        postToParent(view, 8204);
        return 0;
    default:
        return 1;
    }
}

int qryOnKeyUp(HWND view, WPARAM virtualKey)
{
    switch (virtualKey) {
    case 27:
        // With no tool there is nothing to switch off; a switch-off mark left standing would
        // turn the next re-selection of a tool into its switch-off.
        if (gViewActiveTool) {
            gViewToolOff = 1;
            postToParent(view, static_cast<UINT>(gViewActiveTool));
        }
        return 0;
    case 35:
        postToParent(view, 8239);
        return 0;
    case 78:
    case 110:
        postToParent(view, 8280);
        return 0;
    default:
        return 1;
    }
}

// Translates a tool-bar button into the command its parent understands; -1 tells the caller that
// the button is not one of these.
int viewToolbarCommand(HWND toolbar, int id)
{
    UINT command;
    switch (id) {
    case 8236:
        command = 604;
        break;
    case 8237:
        command = 603;
        break;
    case 8238:
        command = 628;
        break;
    case 8266:
        command = 8264;
        break;
    case 8267:
        command = 810;
        break;
    default:
        return -1;
    }
    HWND parent = GetParent(toolbar);
    // Sent, not posted, so the parent has finished the command before the focus moves to the view
    // on the next line.
    if (parent) SendMessageA(parent, WM_COMMAND, command, 0);
    if (id == 8266 && gViewHwnd) SetFocus(gViewHwnd);
    return 0;
}

// ---- Starting and stopping ----------------------------------------------------------------------
int qryStart(int command, const ViewPickRect *record, int start)
{
    // A stop (start of 0) clears the walk, erases the marker and hides the info window unless keep
    // is set. A start returns 1 once the search has run, even if nothing was hit; the result is in
    // found.
    VertexQuery &q = gVertexQuery;
    if (!start) {
        q.cursor = VertexCursor{};
        q.firstHit = VertexCursor{};
        resetGroup(&q.group);
        resetGroup(&q.firstGroup);
        qryEraseMarker();
        if (gViewInfoWnd && IsWindowVisible(gViewInfoWnd) && !q.keep) {
            ShowWindow(gViewInfoWnd, SW_HIDE);
            gQryInfoShownByQuery = 0;
        }
        q.areaMode = 0;
        return 0;
    }
    const bool point =
        command == static_cast<int>(QRY_CMD_VERTEX) || command == static_cast<int>(QRY_CMD_AREA_POINT);
    const bool window =
        command == static_cast<int>(QRY_CMD_WINDOW) || command == static_cast<int>(QRY_CMD_AREA_WINDOW);
    if ((!point && !window) || !record) return 0;
    q.areaMode =
        command == static_cast<int>(QRY_CMD_AREA_POINT) || command == static_cast<int>(QRY_CMD_AREA_WINDOW);
    // The -1 tells qryNextVertex to begin at layer 0 and to record the first layer that hits,
    // which a wrap later needs.
    q.firstLayer = -1;
    q.cursor = VertexCursor{};
    q.firstHit = VertexCursor{};
    resetGroup(&q.group);
    resetGroup(&q.firstGroup);
    ViewPickRect box;
    if (point) {
        // 8 pixels in window units (through the view's mapping), taken once more as a pixel
        // length, then in world units.
        int32_t w = QRY_POINT_BOX_PIXELS;
        HDC dc = viewGetDC(gViewHwnd, HDC{}, nullptr);
        if (dc) {
            POINT p[2] = {{0, 0}, {QRY_POINT_BOX_PIXELS, 0}};
            DPtoLP(dc, p, 2);
            w = std::abs(p[1].x - p[0].x);
            ReleaseDC(gViewHwnd, dc);
        }
        const int32_t h = viewWindowToWorldLength(viewPixelsToWindow(gViewHwnd, w));
        // A point query is centred on the record's second corner (x2, y2); the first corner is not
        // read. The box reaches h to each side, so its edges are 2h apart unless the limits of 32
        // bits cut it.
        box = ViewPickRect{clamp32(int64_t(record->x2) - h), clamp32(int64_t(record->y2) - h),
                           clamp32(int64_t(record->x2) + h), clamp32(int64_t(record->y2) + h)};
    } else {
        box = normalised(*record);
    }
    qryNextVertex(&box);
    return 1;
}

// The snap is an ordinary point query with keep set, so that stopping it does not hide an info
// window. keep stays set until qryTakeSnap, which must follow to end the snap.
int qrySnapVertex(const ViewPickRect *point)
{
    gVertexQuery.keep = 1;
    qryStart(static_cast<int>(QRY_CMD_VERTEX), point, 1);
    return gVertexQuery.found;
}

int qryTakeSnap(ViewPickRect *out)
{
    VertexQuery &q = gVertexQuery;
    if (q.found && out) *out = ViewPickRect{q.foundX, q.foundY, q.foundX, q.foundY};
    // The stop has to come before keep is cleared, because qryStart reads keep to decide whether
    // the info window is hidden. When nothing was found, out is left as the caller passed it.
    qryStart(0, nullptr, 0);
    q.keep = 0;
    q.found = 0;
    return 0;
}

// ---- Search --------------------------------------------------------------------------------------
void qryNextVertex(const ViewPickRect *box)
{
    VertexQuery &q = gVertexQuery;
    if (!box) return;
    // The box is kept for the next TAB, which passes this same member back in.
    q.box = *box;
    q.found = 0;
    bool hit = false;
    // A first search starts at layer 0, a later one in the layer where the last hit was, at the
    // saved cursor.
    int layer = q.firstLayer == -1 ? 0 : q.searchLayer;
    for (; layer >= 0 && layer < MAX_LAYERS; ++layer) {
        const LayerEntry &entry = gLayerTable[layer];
        if (!entry.shown || !entry.library) continue;
        GlobalLockGuard lib(entry.library);
        if (!lib) continue;
        const int r = qrySearchLayer(lib.get<LayoutLibrary>(), entry.topStructure, &q.box);
        lib.unlock();
        if (r) {
            q.searchLayer = layer;
            hit = true;
            break;
        }
        // The cursor belongs to the layer just used up. Cleared, it makes qrySearchLayer begin the
        // next layer at that layer's own start.
        q.cursor = VertexCursor{};
        resetGroup(&q.group);
    }
    if (hit) {
        if (q.firstLayer == -1) q.firstLayer = layer;
        q.hitLayer = layer;
    } else if (q.firstHit.block) {
        // No layer has a further hit, so the first one is shown again. Its group state returns
        // with it, or the vertex number within the group would be wrong. The found point still
        // holds the previous hit here and is set again from the cursor by qryFormatInfo.
        q.cursor = q.firstHit;
        q.group = q.firstGroup;
        q.searchLayer = q.hitLayer = q.firstLayer;
        q.found = 1;
    }
    if (q.found) qryFormatInfo();
}

int qrySearchLayer(LayoutLibrary *library, int topStructure, const ViewPickRect *box)
{
    VertexQuery &q = gVertexQuery;
    if (!library || !box) return 0;
    WalkStart start;
    // The start is worked out on a resumed search as well, since every further copy of an array
    // restarts from start.pos, while the cursor holds only the place of the last hit.
    if (!findWalkStart(library, topStructure, &start)) return 0;
    VertexCursor c;
    if (q.cursor.block) {
        c = q.cursor;
    } else {
        c = VertexCursor{start.pos.block,
                         start.pos.entry,
                         QRY_VERTEX_BEFORE_FIRST,
                         start.array,
                         0,
                         0,
                         start.columns,
                         start.rows,
                         start.stepX,
                         start.stepY};
        resetGroup(&q.group);
    }
    // One pass per array copy, with the same elements seen through a different offset. The first
    // vertex in the box ends the search, and the saved cursor carries copy, entry and vertex, so
    // the next call goes on right behind it.
    for (;;) {
        const POINT offset = copyOffset(c);
        LdbCursor it;
        for (bool on = it.seek(c.block, c.entry); on; on = it.next()) {
            const int kind = it.kind();
            if (kind == LDB_ENDGROUP) {
                resetGroup(&q.group);
                c.vertex = QRY_VERTEX_BEFORE_FIRST;
                continue;
            }
            const HGLOBAL block = it.block();
            const int32_t entry = it.index();
            const POINT *points;
            const int count = qryVertexCount(kind, it.recordInts(), &points);
            if ((kind == LDB_BEGINGROUP || kind == LDB_HI_GROUP) && !q.group.inGroup) {
                q.group.inGroup = 1;
                // The whole cursor is copied and then pointed at the header, so the group
                // remembers the array copy it was met in. The trace goes back to this entry.
                q.group.first = c;
                q.group.first.block = block;
                q.group.first.entry = entry;
                q.group.first.vertex = QRY_VERTEX_BEFORE_FIRST;
                q.group.member = VertexCursor{};
                q.group.vertex = QRY_VERTEX_BEFORE_FIRST;
                q.group.total = qryGroupVertexCount(block, entry);
            }
            // A new member is recognised by its position. On a resumed search the saved member is
            // still the current one, so the step over the shared vertex is not made a second time
            // in the middle of a member.
            if (q.group.inGroup && !samePos(q.group.member, block, entry)) {
                q.group.member = c;
                q.group.member.block = block;
                q.group.member.entry = entry;
                c.vertex += 2;  // the vertex shared with the previous member is not visited twice
            }
            // Vertex positions count in twos, so v / 2 is the point and 2 * count the end. After a
            // hit at v = 4, the third point, the next search begins at 6. Kinds without vertices
            // leave points null and skip the loop.
            for (int v = c.vertex + 2; points && v < 2 * count; v += 2) {
                // Counted before the box test, so the group position also advances over vertices
                // outside the box and numbers the vertex within the group, not among the hits.
                if (q.group.inGroup) q.group.vertex += 2;
                const int64_t x = int64_t(points[v / 2].x) + offset.x,
                              y = int64_t(points[v / 2].y) + offset.y;
                if (!inBox(x, y, *box)) continue;
                c.block = block;
                c.entry = entry;
                c.vertex = v;
                q.cursor = c;
                q.found = 1;
                q.foundX = clamp32(x);
                q.foundY = clamp32(y);
                q.elementVertexCount = count;
                // Only the first hit since the start is kept, together with its group state, as
                // the target of the wrap in qryNextVertex.
                if (!q.firstHit.block) {
                    q.firstHit = c;
                    q.firstGroup = q.group;
                }
                return 1;
            }
            c.vertex = QRY_VERTEX_BEFORE_FIRST;
        }
        if (!c.array) break;
        // Copies are visited along a row first: a grid of 3 columns and 2 rows runs through
        // columns 0, 1, 2 of row 0 and then those of row 1.
        if (++c.column >= c.columns) {
            c.column = 0;
            if (++c.row >= c.rows) break;
        }
        c.block = start.pos.block;
        c.entry = start.pos.entry;
        c.vertex = QRY_VERTEX_BEFORE_FIRST;
        resetGroup(&q.group);
    }
    return 0;
}

// ---- Trace ----------------------------------------------------------------------------------------
void qryTraceNext()
{
    VertexQuery &q = gVertexQuery;
    if (!q.cursor.block) return;
    LdbCursor at;
    if (!at.seek(q.cursor.block, q.cursor.entry)) return;
    const int kind = at.kind();
    // The trace ignores the query box and moves by one vertex. For an element outside a group this
    // may run past its last point; qryFormatInfo then sets the vertex to 0, which closes the
    // round.
    q.cursor.vertex += 2;
    if (q.group.inGroup) {
        q.group.vertex += 2;
        if (q.group.vertex / 2 >= q.group.total) {
            // Past the group's last vertex: back to its first entry and first vertex.
            q.cursor.block = q.group.first.block;
            q.cursor.entry = q.group.first.entry;
            q.cursor.vertex = 0;
            q.group.member = q.cursor;
            q.group.vertex = 0;
        } else {
            // The cursor leaves a member when its points are used up. In a path of 4 points it
            // goes 2, 4, 6, and at 8 (8 / 2 = 4) it moves to the next member. There it starts at
            // 2, the second point, because the first is the one just shown.
            const int n = qryMemberVertices(kind, at.recordInts());
            if (n >= 0 && q.cursor.vertex / 2 >= n) {
                if (!at.next() || at.kind() == LDB_ENDGROUP) {
                    // The group's end has no vertex to show: round to its first one.
                    q.cursor.block = q.group.first.block;
                    q.cursor.entry = q.group.first.entry;
                    q.cursor.vertex = 0;
                    q.group.vertex = 0;
                } else {
                    q.cursor.block = at.block();
                    q.cursor.entry = at.index();
                    q.cursor.vertex = 2;
                }
                // The member must follow the cursor, or a later TAB would take this member for a
                // new one and skip a vertex in it.
                q.group.member = q.cursor;
            }
        }
    } else if (kind == LDB_FLASHES) {
        q.cursor.vertex -= 2;  // a flash list is described as one vertex
    }
    // Raised only around the call, so that code reached from qryFormatInfo can tell a trace step
    // from a search hit.
    q.trace = 1;
    qryFormatInfo();
    q.trace = 0;
}

// ---- Text and marker ---------------------------------------------------------------------------
void qryFormatInfo()
{
    VertexQuery &q = gVertexQuery;
    LdbCursor at;
    if (!at.seek(q.cursor.block, q.cursor.entry)) return;
    const int kind = at.kind();
    const int32_t *record = at.recordInts();
    const POINT *own;
    const int count = qryVertexCount(kind, record, &own);
    // An element without vertices leaves text, found point and marker as they were.
    if (count <= 0 || !own) return;
    const std::vector<POINT> points = shiftedPoints(own, count, copyOffset(q.cursor));
    const int usable = static_cast<int>(points.size());
    // Wraps a trace that ran off the end: for 4 points, vertex 8 gives 8 / 2 = 4, which is no
    // longer below 4, and the first point is shown. It also keeps the index on the next line
    // inside the vector.
    if (q.cursor.vertex < 0 || q.cursor.vertex / 2 >= usable) q.cursor.vertex = 0;
    const POINT vertex = points[static_cast<size_t>(q.cursor.vertex / 2)];
    q.elementVertexCount = count;

    const int raw = at.aperture();
    ApertureRecord apt{};
    int shownIndex = raw;
    const bool defined = qryAperture(raw, &apt, &shownIndex);

    const char *title = (kind == LDB_FLASHES || kind == LDB_BOX) ? "FLASH" : "TRACE";
    char shape[32];
    if (kind == LDB_ARC)
        std::snprintf(shape, sizeof shape, "ARC %s",
                      (static_cast<uint32_t>(record[0]) & ELEM_CLOCKWISE_MASK) ? "CLOCKWISE"
                                                                               : "CTR-CLOCKWISE");
    else if (kind == LDB_APTPATH || kind == LDB_HI_APTPATH) std::snprintf(shape, sizeof shape, "CIRCLE");
    else if (kind == LDB_BEGINGROUP || kind == LDB_HI_GROUP || kind == LDB_FLASHES || kind == LDB_BOX)
        shape[0] = 0;
    else std::snprintf(shape, sizeof shape, "LINE");

    char dcode[32] = "";
    // D-codes for apertures begin at 10 in Gerber data, so index 0 is shown as DCODE:10.
    if (kind != LDB_BOX) std::snprintf(dcode, sizeof dcode, "DCODE:%d", shownIndex + 10);

    char type[48], sizes[320];
    if (kind == LDB_BOX) {
        std::snprintf(type, sizeof type, "TYPE: VAPE");
        sizes[0] = 0;
    } else if (defined) {
        const char *name = apt.type == APT_DCPOINTER                           ? gAptTypeNames[14]
                           : (apt.type >= 0 && apt.type < APT_TYPE_NAME_COUNT) ? gAptTypeNames[apt.type]
                                                                               : "";
        std::snprintf(type, sizeof type, "TYPE: %s", name);
        char x[64], y[64], yText[200];
        numFormatScaledTo(apt.sizeX, gAptScale, x);
        numFormatScaledTo(apt.sizeY, gAptScale, y);
        // A thermal has further dimensions, which are appended to the Y size after commas.
        if (apt.type == APT_THERMAL) {
            char second[64], third[32];
            numFormatScaledTo(apt.param2, gAptScale, second);
            numFormatReal(apt.param3, 0.00001, third, 16);
            std::snprintf(yText, sizeof yText, "%s,%s,%s", y, second, third);
        } else {
            std::snprintf(yText, sizeof yText, "%s", y);
        }
        std::snprintf(sizes, sizeof sizes, "APT X: %s\r\nAPT Y: %s", x, yText);
    } else {
        std::snprintf(type, sizeof type, "TYPE: %s", "UNDEFINED");
        std::snprintf(sizes, sizeof sizes, "APT XY:NONE");
    }

    int number, total;
    if (kind == LDB_FLASHES) {
        number = total = 1;
    } else if (q.group.inGroup) {
        // Inside a group the number runs over all its members, otherwise over the points of the
        // one element.
        number = q.group.vertex / 2 + 1;
        total = q.group.total;
    } else {
        number = q.cursor.vertex / 2 + 1;
        total = count;
    }
    char cx[VIEW_COORD_TEXT_MAX], cy[VIEW_COORD_TEXT_MAX], vert[200];
    viewFormatCoord(vertex.x, cx);
    viewFormatCoord(vertex.y, cy);
    std::snprintf(vert, sizeof vert, "VERT: (%s,%s)\r\n           %d of %d", cx, cy, number, total);

    const int layer = q.hitLayer;
    char dir[MAX_PATH * 2], name[MAX_PATH * 2];
    dir[0] = name[0] = 0;
    if (layer >= 0 && layer < MAX_LAYERS) pathSplit(lyrDisplayName(gLayerTable[layer].path), dir, name);

    if (q.areaMode) {
        QryAreas a;
        qryAreas(points.data(), usable, &a);
        std::snprintf(gViewHint, sizeof gViewHint,
                      "%s\r\nBounding Box Dimensions (X,Y):\r\n%lf,%lf\r\nBB Area: %lf\r\nPoly Area: %lf\r\n"
                      "BB/Poly Area:%lf\r\nHeight/Width:%lf\r\nLAYER:%d\r\n%s",
                      vert, a.width, a.height, a.boxArea, a.polyArea, a.boxArea / a.polyArea,
                      a.height / a.width, layer + 1, name);
    } else {
        std::snprintf(gViewHint, sizeof gViewHint, "%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\nLAYER:%d\r\n%s",
                      title, shape, vert, dcode, type, sizes, layer + 1, name);
    }
    viewInfoSetText(QRY_INFO_CAPTION, QRY_INFO_LOWER);
    q.found = 1;
    q.foundX = vertex.x;
    q.foundY = vertex.y;

    // The marker: the previous one erased, the new one drawn.
    int32_t half = 0;
    if (kind != LDB_FLASHES && kind != LDB_BOX) qryMarkerHalfWidth(defined ? &apt : nullptr, &half);
    POINT world = vertex, window{0, 0};
    viewWorldToWindow(&world, &window, 1);
    // The old marker must go before any marker field changes, because the erase draws it again
    // from those fields and from the stored position. With new values the exclusive-or would hit
    // other pixels and leave the old marker standing.
    qryEraseMarker();
    // A flash whose aperture is not defined has no shape to draw and gets the cross instead.
    q.markerFlash = kind == LDB_FLASHES && defined;
    q.markerKind = kind;
    q.markerAptDefined = defined;
    q.markerSlot = raw;
    q.markerLayer = layer;
    q.markerBlock = q.cursor.block;
    q.markerEntry = q.cursor.entry;
    q.markerWorld = vertex;
    qryXorMarker(1, window.x, window.y, half);
    q.markerX = window.x;
    q.markerY = window.y;
    q.markerHalf = half;
}

void qryMarkerHalfWidth(const ApertureRecord *aperture, int32_t *half)
{
    if (!half) return;
    *half = 0;
    if (!aperture || gAptScale == 0) return;
    // X in database units: aperture units over (gAptScale / divisor), computed without the
    // integer quotient that is zero when the divisor exceeds the scale.
    const double x = double(aperture->sizeX) * gGbrCoordDivisor / gAptScale;
    const int32_t length = viewWorldToWindowLength(static_cast<int32_t>(std::clamp(x, -2.0e9, 2.0e9)));
    *half = length / 2;
}

void qryXorMarker(int on, int32_t x, int32_t y, int32_t half)
{
    VertexQuery &q = gVertexQuery;
    on = on ? 1 : 0;
    if (!q.markerFlash) {
        viewXorQueryCross(on, x, y);
        if (on) q.markerShown = 1;
        else q.markerShown = 0;
        return;
    }
    // Drawing in exclusive-or mode twice restores the pixels, so the same call draws and erases.
    // It therefore runs only when the wanted state differs from the drawn one; a second "on" would
    // wipe the flash out.
    if (q.markerFlashDrawn != on && gViewHwnd) {
        LdbCursor at;
        HDC dc = viewGetDC(gViewHwnd, HDC{}, nullptr);
        if (dc && at.seek(q.markerBlock, q.markerEntry)) {
            if (int32_t *record = at.recordInts()) {
                const COLORREF contrast = gBackgroundColor == gPalette.colours[PEN_SLOT_BLACK]
                                              ? gPalette.colours[PEN_SLOT_WHITE]
                                              : gPalette.colours[PEN_SLOT_BACKGROUND];
                const int rop = SetROP2(dc, R2_XORPEN);
                gdiSelectColour(dc, contrast);
                // drawFlash takes its layer, aperture and single point from globals that other
                // drawing uses as well. They are saved, set for this one flash and put back, so a
                // later repaint does not inherit them.
                const int layerSaved = gCurrentLayer, aptSaved = gCurrentAperture, oneSaved = gDrawOneFlash;
                const POINT pointSaved = gOneFlashPoint;
                gCurrentLayer = q.markerLayer + 1;
                gCurrentAperture = q.markerSlot;
                gDrawOneFlash = 1;
                gOneFlashPoint = q.markerWorld;
                drawFlash(dc, record);
                gCurrentLayer = layerSaved;
                gCurrentAperture = aptSaved;
                gDrawOneFlash = oneSaved;
                gOneFlashPoint = pointSaved;
                SetROP2(dc, rop);
            }
        }
        if (dc) ReleaseDC(gViewHwnd, dc);
        q.markerFlashDrawn = on;
    }
    q.markerShown = on;
    viewSetQueryMarker(x, y, half);
}

void qryEraseMarker()
{
    VertexQuery &q = gVertexQuery;
    if (!q.markerShown && !gViewQueryMarker.shown) return;
    qryXorMarker(0, q.markerX, q.markerY, q.markerHalf);
}

void qryInstall() { gLdrXorMarker = loaderEraseMarker; }

// ---- Areas ----------------------------------------------------------------------------------------
void qryAreas(const POINT *points, int count, QryAreas *out)
{
    if (!out) return;
    // Coordinates are divided by the database units per user unit, so lengths come out in user
    // units and areas in their square; a unit of zero counts as 1.
    const double unit = gDbPerUserUnit ? double(gDbPerUserUnit) : 1.0;
    double x1 = 2147483647.0, y1 = 2147483647.0, x2 = -2147483647.0, y2 = -2147483647.0;
    double sum = 0;
    for (int i = 0; points && i < count; ++i) {
        const double x = points[i].x / unit, y = points[i].y / unit;
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
        // The cross products of neighbouring points add up to twice the area. The closed square
        // (0,0), (10,0), (10,10), (0,10), (0,0) gives 0 + 100 + 100 + 0 = 200, thus an area of
        // 100. No pair joins the last point to the first, so the outline has to repeat its first
        // point. The absolute value makes the direction of travel irrelevant.
        if (i + 1 < count) sum += x * (points[i + 1].y / unit) - y * (points[i + 1].x / unit);
    }
    out->width = x2 - x1;
    out->height = y2 - y1;
    out->boxArea = out->width * out->height;
    out->polyArea = std::fabs(sum) / 2;
}

// ---- Picks and small services ---------------------------------------------------------------
int qryStorePick(int index)
{
    VertexQuery &q = gVertexQuery;
    if (!q.found) return -1;
    // A negative index asks for the lowest free slot: with 0 and 2 in use, the pick goes to 1. The
    // result is the slot used, or -1 when no vertex is found, the table is full or the index is
    // too high.
    if (index < 0) {
        if (gPicks.count >= QRY_PICK_MAX) return -1;
        index = 0;
        while (index < QRY_PICK_MAX && gPicks.used[index]) ++index;
        if (index >= QRY_PICK_MAX) return -1;
    }
    if (index >= QRY_PICK_MAX) return -1;
    // Storing over a used slot replaces its point and leaves the count alone.
    if (!gPicks.used[index]) ++gPicks.count;
    gPicks.used[index] = 1;
    gPicks.point[index] = POINT{q.foundX, q.foundY};
    return index;
}

int qryGetPick(int index, POINT *out)
{
    // out may be null when a caller only wants to know whether the slot is in use.
    if (index < 0 || index >= QRY_PICK_MAX || !gPicks.used[index]) return 0;
    if (out) *out = gPicks.point[index];
    return 1;
}

int qryPickCount() { return gPicks.count; }

void qryResetPicks()
{
    ViewPickRect ignored;
    // Also ends a running snap, so no found vertex is left that could be stored after the reset.
    qryTakeSnap(&ignored);
    gPicks = Picks{};
}

int qrySnapAtDevicePoint(HWND view, POINT device)
{
    // Goes from device to window to world coordinates. Without a device context the first step is
    // left out and the device point is taken as a window point.
    POINT logical = device, world{0, 0};
    HDC dc = viewGetDC(view, HDC{}, nullptr);
    if (dc) {
        DPtoLP(dc, &logical, 1);
        ReleaseDC(view, dc);
    }
    viewWindowToWorld(&logical, &world, 1);
    const ViewPickRect record{world.x, world.y, world.x, world.y};
    return qrySnapVertex(&record);
}

int qryTraceIfActive()
{
    if (!gVertexQuery.firstHit.block) return 0;
    qryTraceNext();
    return 1;
}

int qryNextIfActive()
{
    if (!gVertexQuery.firstHit.block) return 0;
    qryNextVertex(&gVertexQuery.box);
    return 1;
}

// Leaves out untouched when nothing is found, so the result has to be checked before the point is
// used.
int qryFoundVertex(POINT *out)
{
    if (gVertexQuery.found && out) *out = POINT{gVertexQuery.foundX, gVertexQuery.foundY};
    return gVertexQuery.found;
}

int qryInfoShownByQuery() { return gQryInfoShownByQuery; }
