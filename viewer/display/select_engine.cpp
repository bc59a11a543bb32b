// Select engine: walks the top structure of every custom-aperture and layer library and
// sets or clears marks on the elements that pass the filters of a flag word (aperture
// highlight, extraction windows, chains of connected fill elements, aperture usage), and
// redraws the highlighted elements in the contrast colour.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/app_services.h"
#include "platform/sys/memory.h"
#include "platform/win/window.h"
#include "common/gerber_reader.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/ldb_read.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader_seams.h"
#include "viewer/display/display_api.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/layer_render_internal.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/select_engine.h"
#include "viewer/display/view_coords.h"

const int32_t *gSelRect = nullptr;
int gSelClearInArrays = 0;
int gSelCustomPass = 0;
int gSelCustomBase = 0;
int gSelLayerNo = 0;
int gSelAptIndex = 0;

namespace {

constexpr int CLASS_POLYGON = 0x01;
constexpr int CLASS_PATH = 0x02;
constexpr int CLASS_POLY_OR_PATH = 0x04;
constexpr int CLASS_ARC = 0x08;
constexpr int CLASS_GROUP = 0x10;
constexpr int CLASS_FIGURE = 0x20;
constexpr int CLASS_FLASHES = 0x40;
constexpr uint32_t SEL_KEEP_MASK = 0x3FFFFFFFu;
constexpr uint32_t SEL_DRAWN_MASK = 0x01800000u;

int selClass(int kind)
{
    switch (kind) {
    case LDB_BOUNDARY:
    case LDB_BOX:
    case LDB_HI_BOUNDARY:
        return CLASS_FIGURE | CLASS_POLY_OR_PATH | CLASS_POLYGON;
    case LDB_PATH:
        return CLASS_FIGURE | CLASS_POLY_OR_PATH | CLASS_PATH;
    case LDB_APTPATH:
    case LDB_ARC:
    case LDB_HI_APTPATH:
        return CLASS_FIGURE | CLASS_ARC;
    case LDB_BEGINGROUP:
    case LDB_HI_GROUP:
        return CLASS_FIGURE | CLASS_GROUP;
    case LDB_FLASHES:
        return CLASS_FLASHES;
    default:
        return 0;
    }
}

// Width word of a class (-1: none).
int selWidthWord(int kind)
{
    switch (kind) {
    case LDB_PATH:
    case LDB_BEGINGROUP:
    case LDB_HI_GROUP:
        return 3;
    case LDB_APTPATH:
    case LDB_ARC:
    case LDB_HI_APTPATH:
        return 4;
    default:
        return -1;
    }
}

}  // namespace

bool selDrawableKind(int kind)
{
    switch (kind) {
    case LDB_BOUNDARY:
    case LDB_PATH:
    case LDB_ENDGROUP:
    case LDB_BOX:
    case LDB_APTPATH:
    case LDB_ARC:
    case LDB_BEGINGROUP:
    case LDB_HI_BOUNDARY:
    case LDB_HI_GROUP:
    case LDB_HI_APTPATH:
        return true;
    default:
        return false;
    }
}

namespace {

bool selReverseKind(int kind)
{
    return kind == LDB_HI_BOUNDARY || kind == LDB_HI_GROUP || kind == LDB_HI_APTPATH;
}

bool selChainKind(int kind)
{
    return kind == LDB_BOUNDARY || kind == LDB_BOX || kind == LDB_APTPATH || kind == LDB_BEGINGROUP ||
           selReverseKind(kind);
}

// One element of the walked structure with its record locked for the walk.
struct SelEntry {
    ElementEntry entry;
    int kind;
    int raw;  // raw aperture index
    int32_t *record;
    GlobalLockGuard recordLock;
    HGLOBAL block;  // element block and int index of the entry, for kind changes
    int index;
};

const POINT *selOwnPoints(const int32_t *record);
int selPointCount(const int32_t *record);

// Writes a new kind into the entry's element block (the kind lives in the entry, not the record).
void selSetKind(SelEntry &e, int kind)
{
    if (e.kind == kind) return;
    GlobalLockGuard lock(e.block);
    auto *ints = lock.get<int32_t>();
    if (!ints) return;
    auto &word = reinterpret_cast<uint32_t &>(ints[e.index]);
    word = (word & ~0xFFu) | static_cast<uint32_t>(kind & 0xFF);
    e.entry.kindAperture = word;
    e.kind = kind;
}

void selSetHighHalf(int32_t *word, int value)
{
    *word =
        static_cast<int32_t>((static_cast<uint32_t>(value) << 16) | (static_cast<uint32_t>(*word) & 0xFFFFu));
}

// Extended record of the given id.
bool selFindExtended(int32_t id, ApertureRecord *out, int *slot)
{
    for (int i = APT_EXT_FIRST; i < gExtApertureEnd && i < APT_TABLE_SIZE; ++i)
        if (aptGetRecord(i, out) && out->tool == id) {
            if (slot) *slot = i;
            return true;
        }
    return false;
}

// Aperture record of an element's raw index; false for an undefined aperture.
bool selApertureOf(int raw, ApertureRecord *out)
{
    // In a layer the slots run on to the fixed region (Poex) and clear (Poin) records.
    if (!gSelCustomPass && raw <= GBR_CLEAR_APERTURE) return aptGetRecord(raw, out) && out->inUse != 0;
    int id = (gSelCustomPass && raw < APT_SLOTS) ? raw + gSelCustomBase + 10 : raw + 10;
    return selFindExtended(id, out, nullptr) && out->inUse != 0;
}

void selGrowBox(LdbBox *box, int64_t x1, int64_t y1, int64_t x2, int64_t y2)
{
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, -2147483647, 2147483647));
    };
    ldbGrowBox(box, clamp(x1), clamp(y1));
    ldbGrowBox(box, clamp(x2), clamp(y2));
}

// Grows box by the aperture box around every flash point of a flash list.
void selGrowBoxByFlashes(LdbBox *box, const int32_t *rec)
{
    int type = static_cast<int>((static_cast<uint32_t>(rec[2]) >> 16) & 0xFFFF);
    int64_t hx, hy;
    selGrowExtents(type, rec[3], rec[4], &hx, &hy);
    int64_t ox = type == APT_CUSTOM ? rec[5] : 0, oy = type == APT_CUSTOM ? rec[6] : 0;
    int n = selPointCount(rec);
    if (n <= 0) return;
    const POINT *p = selOwnPoints(rec);
    // Growing is a minimum and a maximum on each axis: the extreme points give what every
    // point would (lists of millions of flashes come through here).
    int32_t x1 = p[0].x, x2 = p[0].x, y1 = p[0].y, y2 = p[0].y;
    for (int i = 1; i < n; ++i) {
        x1 = std::min(x1, p[i].x);
        x2 = std::max(x2, p[i].x);
        y1 = std::min(y1, p[i].y);
        y2 = std::max(y2, p[i].y);
    }
    selGrowBox(box, ox + x1 - hx, oy + y1 - hy, ox + x1 + hx, oy + y1 + hy);
    selGrowBox(box, ox + x2 - hx, oy + y2 - hy, ox + x2 + hx, oy + y2 + hy);
}

// Grows box by a stroked path or arc, its two width words standing for the aperture sizes.
void selGrowBoxByStroke(LdbBox *box, int kind, const int32_t *rec, int type, int widthWord)
{
    int64_t hx, hy;
    selGrowExtents(type, rec[widthWord], rec[widthWord + 1], &hx, &hy);
    const POINT *p = selOwnPoints(rec);
    if (kind == LDB_ARC) {
        POINT c = p[0], s = p[1], e = p[2];
        if (static_cast<uint32_t>(rec[0]) & ELEM_CLOCKWISE_MASK) std::swap(s, e);
        int32_t a[2] = {s.x, s.y}, b[2] = {e.x, e.y}, cc[2] = {c.x, c.y};
        LdbBox arc = ldbArcBox(a, b, cc, rec[3], (static_cast<uint32_t>(rec[1]) >> 16) & 0xFFFF);
        selGrowBox(box, int64_t(arc.x1) - hx, int64_t(arc.y1) - hy, int64_t(arc.x2) + hx,
                   int64_t(arc.y2) + hy);
        return;
    }
    int n = selPointCount(rec);
    for (int i = 0; i < n; ++i) selGrowBox(box, p[i].x - hx, p[i].y - hy, p[i].x + hx, p[i].y + hy);
}

const POINT *selOwnPoints(const int32_t *record)
{
    return reinterpret_cast<const POINT *>(record + (record[0] & 0xFFFF));
}

int selPointCount(const int32_t *record) { return static_cast<int>(static_cast<uint32_t>(record[1]) >> 16); }

// The point a chain element ends at.
POINT selEndPoint(const SelEntry &e)
{
    const POINT *p = selOwnPoints(e.record);
    switch (e.kind) {
    case LDB_BOUNDARY:
    case LDB_BOX:
    case LDB_HI_BOUNDARY: {
        int n = selPointCount(e.record);
        return n > 0 ? p[n - 1] : p[0];
    }
    case LDB_APTPATH:
    case LDB_HI_APTPATH:
    case LDB_ARC:
        return p[2];
    case LDB_PATH: {
        int n = selPointCount(e.record);
        return n > 0 ? p[n - 1] : p[0];
    }
    default:
        return p[0];
    }
}

// Whether the chain goes on after element i (ending at end).
bool selChainContinues(const std::vector<SelEntry> &list, size_t i, POINT end)
{
    size_t next = i + 1;
    if (list[i].kind == LDB_BEGINGROUP || list[i].kind == LDB_HI_GROUP) {
        size_t k = i + 1;
        for (; k < list.size() && list[k].kind != LDB_ENDGROUP; ++k)
            if (list[k].record) end = selEndPoint(list[k]);
        if (k + 1 >= list.size()) return false;
        next = k + 1;
    }
    if (next >= list.size()) return false;
    const SelEntry &c = list[next];
    if (!selChainKind(c.kind) || !c.record || c.raw != list[i].raw) return false;
    POINT first = selOwnPoints(c.record)[0];
    return first.x == end.x && first.y == end.y;
}

int gSelReferenceDepth = 0;

// Appends the entries of one structure (after its begin entry, up to the next structure or
// the end of the library) to list; false when the library has no such structure.
bool selCollectEntries(LayoutLibrary *lib, int number, std::vector<SelEntry> *list)
{
    LdbCursor c;
    {
        LdbStructureRef s = ldbFindStructureRef(lib, number);
        if (!s) return false;
        c.first(*s);
    }
    for (bool on = static_cast<bool>(c); on; on = c.next()) {
        SelEntry e{};
        e.entry = c.entry();
        e.block = c.block();
        e.index = c.index();
        e.kind = c.kind();
        e.raw = c.aperture();
        list->push_back(std::move(e));
    }
    return true;
}

// The structure a reference entry names (word 2 of its record), or -1.
int selReferencedStructure(const SelEntry &e)
{
    GlobalLockGuard lock;
    const auto *r = reinterpret_cast<const ElementRecord *>(ldbLockRecord(e.entry, &lock));
    return r ? r->structure() : -1;
}

// Collects the elements the walk of a structure takes, their records locked while the list
// holds them. An array reference first stands for its cell: the cell's elements are walked
// in its place and its repeats given back. Plain references (the data after a
// step-and-repeat block ends) are given back in refs, for walks of their own.
bool selCollect(LayoutLibrary *lib, int number, std::vector<SelEntry> *list, int32_t aref[4],
                std::vector<int> *refs, int *cellOut)
{
    // A plain reference is given back, not walked here.
    auto isReference = [&](const SelEntry &e) {
        if (e.kind != LDB_SREF) return false;
        int ref = selReferencedStructure(e);
        if (ref >= 0 && ref != number && refs) refs->push_back(ref);
        return true;
    };
    const size_t start = list->size();
    if (!selCollectEntries(lib, number, list)) return false;
    if (list->size() == start || (*list)[start].kind != LDB_AREF) {
        // No array: the entries are collected in place, the references leaving, the others
        // keeping their order.
        size_t kept = start;
        for (size_t i = start; i < list->size(); ++i) {
            SelEntry &e = (*list)[i];
            if (isReference(e)) continue;
            if (kept != i) (*list)[kept] = std::move(e);
            ++kept;
        }
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(kept), list->end());
        for (size_t i = start; i < list->size(); ++i) {
            SelEntry &e = (*list)[i];
            e.record = ldbLockRecord(e.entry, &e.recordLock);
        }
        return true;
    }
    std::vector<SelEntry> own(std::make_move_iterator(list->begin() + static_cast<std::ptrdiff_t>(start)),
                              std::make_move_iterator(list->end()));
    list->erase(list->begin() + static_cast<std::ptrdiff_t>(start), list->end());
    size_t from = 0;
    if (!own.empty() && own[0].kind == LDB_AREF) {
        from = 1;
        int cell = -1;
        GlobalLockGuard lock;
        if (const auto *r = reinterpret_cast<const ElementRecord *>(ldbLockRecord(own[0].entry, &lock))) {
            const LdbArrayGrid grid = ldbArrayGrid(*r);
            aref[0] = grid.columns;
            aref[1] = grid.rows;
            aref[2] = grid.stepX;
            aref[3] = grid.stepY;
            cell = grid.structure;
        }
        lock.unlock();
        if (cell >= 0 && cell != number && selCollectEntries(lib, cell, list) && cellOut) *cellOut = cell;
    }
    for (size_t i = from; i < own.size(); ++i)
        if (!isReference(own[i])) list->push_back(std::move(own[i]));
    for (SelEntry &e : *list) e.record = ldbLockRecord(e.entry, &e.recordLock);
    return true;
}

void selMarkUsage(int raw, int *usage)
{
    int slot = raw;
    aptFindExtended(raw, &slot);
    if (slot >= 0 && slot < APT_SLOTS) usage[slot] = 1;
}

// The array walk's window test: the first repeat that meets the selection rectangle.
bool selHitsInArray(const SelEntry &e, int flags, SelRequest *request, const int32_t aref[4])
{
    uint32_t savedClear = request ? request->clearBits : 0;
    if (request && !gSelClearInArrays && !gHiliteDrawing) request->clearBits &= ~ELEM_SELECTED_MASK;
    bool hit = false;
    for (int r = 0; r < aref[1] && !hit; ++r)
        for (int c = 0; c < aref[0] && !hit; ++c) {
            selBeginOffset(POINT{c * aref[2], r * aref[3]});
            hit = selElementHitsRect(e.kind, e.record, gSelRect, flags, request) != 0;
            selEndOffset();
        }
    if (request) request->clearBits = savedClear;
    return hit;
}

}  // namespace

void selCustomAptBox(int32_t *sizes)
{
    ApertureRecord r;
    bool found;
    if (gSelAptIndex > APT_SLOTS - 1) {
        found = selFindExtended(gSelAptIndex + 10, &r, nullptr);
    } else {
        found = aptGetRecord(gSelAptIndex, &r);
        // A D-code without a custom name of its own: the layer's record, by the one id rule
        // the renderer uses too: -(layer number x 10000 + D-code).
        if (found && r.stringIndex == -1)
            found =
                selFindExtended(-(selLayerNumber(gSelLayerNo - 1) * 10000 + gSelAptIndex + 10), &r, nullptr);
    }
    int32_t box[4] = {0, 0, 0, 0};
    bool haveBox = false;
    if (found && r.sizeY >= 0 && r.sizeY < APT_CUSTOM_MAX) {
        const CustomApertureEntry &c = gCustomApertureTable[r.sizeY];
        GlobalLockGuard libLock(c.library);
        if (auto *lib = libLock.get<LayoutLibrary>()) {
            if (LdbStructureRef st = ldbFindStructureRef(lib, c.topStructure)) {
                POINT a = drawOrient(POINT{st->bbox[0], st->bbox[1]}, c.orientation);
                POINT b = drawOrient(POINT{st->bbox[2], st->bbox[3]}, c.orientation);
                // Turned corners are ordered again, as the flash drawing does.
                box[0] = std::min(a.x, b.x);
                box[1] = std::min(a.y, b.y);
                box[2] = std::max(a.x, b.x);
                box[3] = std::max(a.y, b.y);
                haveBox = true;
            }
        }
    }
    if (!haveBox) {
        sizes[0] = sizes[1] = 0;
        return;
    }
    sizes[0] = static_cast<int32_t>(std::clamp<int64_t>(int64_t(box[2]) - box[0], 0, 2147483647));
    sizes[1] = static_cast<int32_t>(std::clamp<int64_t>(int64_t(box[3]) - box[1], 0, 2147483647));
    sizes[2] = static_cast<int32_t>((int64_t(box[0]) + box[2]) / 2);
    sizes[3] = static_cast<int32_t>((int64_t(box[1]) + box[3]) / 2);
}

namespace {

// Display conversion of an element to its dark, reverse or restored kind.
void selConvert(SelEntry &e, bool inGroup, bool restore)
{
    int32_t *rec = e.record;
    auto &word0 = reinterpret_cast<uint32_t &>(rec[0]);
    const bool dark = (word0 & ELEM_FILL_DARK_MASK) != 0;
    switch (e.kind) {
    case LDB_BOUNDARY:
    case LDB_PATH:
    case LDB_HI_BOUNDARY:
        if (inGroup) break;
        selSetKind(e, restore ? LDB_PATH : dark ? LDB_BOUNDARY : LDB_HI_BOUNDARY);
        selSetHighHalf(&rec[2], 7);
        break;
    case LDB_BOX:
        if (!inGroup) selSetHighHalf(&rec[2], 7);
        break;
    case LDB_APTPATH:
    case LDB_ARC:
    case LDB_HI_APTPATH:
        if (inGroup) break;
        selSetKind(e, restore ? LDB_ARC : dark ? LDB_APTPATH : LDB_HI_APTPATH);
        selSetHighHalf(&rec[2], 7);
        break;
    case LDB_BEGINGROUP:
    case LDB_HI_GROUP:
        selSetKind(e, restore || dark ? LDB_BEGINGROUP : LDB_HI_GROUP);
        rec[1] =
            static_cast<int32_t>((static_cast<uint32_t>(rec[1]) & 0x0000FFFFu) | 0x80000000u | (7u << 16));
        break;
    default:
        break;
    }
    word0 = (word0 & SEL_KEEP_MASK) | SEL_DRAWN_MASK;
}

// The aperture record of the last raw index a walk looked up: runs of one aperture are the
// rule, and the table does not change during a walk.
struct SelApertureMemo {
    bool valid = false;
    int raw = 0;
    bool found = false;
    ApertureRecord record{};
};

// Re-derives kind, datatype and sizes of one element from the aperture table.
void selRederive(SelEntry &e, bool inGroup, LdbBox *grow, SelApertureMemo *memo)
{
    int32_t *rec = e.record;
    auto &word0 = reinterpret_cast<uint32_t &>(rec[0]);
    int cls = selClass(e.kind);
    word0 &= SEL_KEEP_MASK;
    if (!memo->valid || memo->raw != e.raw) {
        memo->record = ApertureRecord{};
        memo->found = selApertureOf(e.raw, &memo->record);
        memo->raw = e.raw;
        memo->valid = true;
    }
    const ApertureRecord &r = memo->record;
    if (!memo->found) {
        int ww = selWidthWord(e.kind);
        if (e.kind == LDB_FLASHES) {
            rec[3] = rec[4] = 0;
        } else if (cls & CLASS_GROUP) {
            rec[1] = static_cast<int32_t>(static_cast<uint32_t>(rec[1]) & 0x7FFFFFFFu);
        } else if (cls & CLASS_POLYGON) {
            selSetKind(e, LDB_PATH);
        } else if (ww >= 0) {
            rec[ww] = 0;
        }
        if (cls & CLASS_FIGURE) word0 &= ~ELEM_RECT_APT_MASK;
        return;
    }
    // Aperture sizes are in aperture units; the database counts in coordinate units.
    int32_t q = gGbrCoordDivisor > 0 ? gAptScale / gGbrCoordDivisor : 1;
    if (q <= 0) q = 1;
    const int32_t X = r.sizeX / q, Y = r.sizeY / q;
    const bool fill = r.type == APT_POEX || r.type == APT_POIN;
    if (fill) {
        if (cls & CLASS_GROUP) {
            rec[1] = static_cast<int32_t>(static_cast<uint32_t>(rec[1]) | 0x80000000u);
            if (r.type == APT_POIN) selSetKind(e, LDB_HI_GROUP);
        } else if (e.kind == LDB_PATH && !inGroup) {
            selSetKind(e, r.type == APT_POEX ? LDB_BOUNDARY : LDB_HI_BOUNDARY);
        } else if (e.kind == LDB_ARC && !inGroup) {
            selSetKind(e, r.type == APT_POEX ? LDB_APTPATH : LDB_HI_APTPATH);
        }
        word0 |= SEL_DRAWN_MASK;
    } else {
        const bool rect = r.type == APT_SQUARE || r.type == APT_RECT || r.type == APT_OBLONG;
        word0 = rect ? word0 | ELEM_RECT_APT_MASK : word0 & ~ELEM_RECT_APT_MASK;
        word0 |= ELEM_APT_DRAWN_MASK;
        if (cls & CLASS_GROUP) {
            rec[1] = static_cast<int32_t>(static_cast<uint32_t>(rec[1]) & 0x7FFFFFFFu);
            if (e.kind == LDB_HI_GROUP) selSetKind(e, LDB_BEGINGROUP);
        } else if (cls & CLASS_POLYGON) {
            selSetKind(e, LDB_PATH);
        } else if (e.kind == LDB_FLASHES) {
            word0 = (word0 & 0xFFFFu) | 0x00010000u;
            selSetHighHalf(&rec[2], r.type);
            rec[3] = X;
            rec[4] = Y;
            rec[5] = r.param2 / q;
            rec[6] = static_cast<int32_t>(std::lround(r.param3 * 10.0));
            if (r.type == APT_CUSTOM) {
                gSelAptIndex = e.raw;
                selCustomAptBox(rec + 3);
            }
            selGrowBoxByFlashes(grow, rec);
        } else if (e.kind == LDB_APTPATH || e.kind == LDB_HI_APTPATH) {
            selSetKind(e, LDB_ARC);
        }
    }
    if (gSelCustomPass && (r.drillSize & 1)) word0 |= ELEM_BACKGROUND_MASK;
    cls = selClass(e.kind);
    if (!(cls & CLASS_FIGURE)) return;
    if ((cls & CLASS_POLYGON) || e.kind == LDB_APTPATH || e.kind == LDB_HI_APTPATH) {
        selSetHighHalf(&rec[2], 7);
    } else if (cls & CLASS_GROUP) {
        rec[1] = static_cast<int32_t>((static_cast<uint32_t>(rec[1]) & 0x8000FFFFu) | (7u << 16));
    } else {
        int ww = selWidthWord(e.kind);
        selSetHighHalf(&rec[2], 1);
        if (r.type == APT_CUSTOM && !gSelCustomPass) {
            // A custom aperture has no sizes of its own: a draw with one (a rectangle with a
            // hole, say, whose hole never shows in a draw) sweeps the rectangle of its box.
            int32_t box[4] = {0, 0, 0, 0};
            gSelAptIndex = e.raw;
            selCustomAptBox(box);
            rec[ww] = box[0];
            rec[ww + 1] = box[1];
            word0 |= ELEM_RECT_APT_MASK;
        } else {
            rec[ww] = X;
            rec[ww + 1] = r.type == APT_SQUARE ? X : Y;
        }
        selGrowBoxByStroke(grow, e.kind, rec, r.type, ww);
    }
}

// Merges the box grown by the re-derive into the structure's bounding box.
void selMergeBox(LayoutLibrary *lib, int number, const LdbBox &grow)
{
    if (grow.x1 > grow.x2 || grow.y1 > grow.y2) return;
    LdbStructureRef s = ldbFindStructureRef(lib, number);
    if (!s) return;
    LdbBox b{s->bbox[0], s->bbox[1], s->bbox[2], s->bbox[3]};
    ldbGrowBox(&b, grow.x1, grow.y1);
    ldbGrowBox(&b, grow.x2, grow.y2);
    s->bbox[0] = b.x1;
    s->bbox[1] = b.y1;
    s->bbox[2] = b.x2;
    s->bbox[3] = b.y2;
}

}  // namespace

namespace {

// Entry lists kept from walk to walk while a SelListKeeper lives: the marks' refresh walks a
// whole large layer several times in a row, and a fresh list pays for its pages each time.
// Walks nest (references, custom apertures), so each takes a list of its own.
int gSelKeepers = 0;
std::vector<std::unique_ptr<std::vector<SelEntry>>> gSelLists;

struct SelListLease {
    std::unique_ptr<std::vector<SelEntry>> list;
    SelListLease()
    {
        if (gSelLists.empty()) {
            list = std::make_unique<std::vector<SelEntry>>();
        } else {
            list = std::move(gSelLists.back());
            gSelLists.pop_back();
        }
    }
    ~SelListLease()
    {
        list->clear();
        if (gSelKeepers > 0) gSelLists.push_back(std::move(list));
    }
    SelListLease(const SelListLease &) = delete;
    SelListLease &operator=(const SelListLease &) = delete;
};

struct SelListKeeper {
    SelListKeeper() { ++gSelKeepers; }
    ~SelListKeeper()
    {
        if (--gSelKeepers == 0) gSelLists.clear();
    }
    SelListKeeper(const SelListKeeper &) = delete;
    SelListKeeper &operator=(const SelListKeeper &) = delete;
};

}  // namespace

int selWalkStructure(LayoutLibrary *lib, int number, int flags, SelRequest *request, int *usage)
{
    SelListLease lease;
    std::vector<SelEntry> &list = *lease.list;
    std::vector<int> refs;
    int32_t aref[4] = {0, 0, 0, 0};
    int cell = -1;
    if (!lib || !selCollect(lib, number, &list, aref, &refs, &cell)) return 1;
    const bool arrayWalk = aref[0] > 0 && (flags & SEL_IN_WINDOW);
    const bool setting = (flags & (SEL_OR_MARKS | SEL_REPLACE_MARKS)) != 0;
    bool inGroup = false, chainOpen = false, display = false;
    const bool restore = (flags & SEL_CLEAR_MARKS) && request &&
                         (request->clearBits & (ELEM_FILL_DARK_MASK | ELEM_FILL_REVERSE_MASK));
    LdbBox grow = LDB_EMPTY_BOX;
    SelApertureMemo memo;
    int groupKind = 0, run = 0;
    int32_t *groupHeader = nullptr;
    int32_t *runHead = nullptr;
    for (size_t i = 0; i < list.size(); ++i) {
        SelEntry &e = list[i];
        int32_t *rec = e.record;
        const bool last = i + 1 >= list.size();
        const int nextKind = last ? -1 : list[i + 1].kind;
        // Display conversion, from the first element carrying a display mark on.
        if (rec && (static_cast<uint32_t>(rec[0]) & (ELEM_FILL_DARK_MASK | ELEM_FILL_REVERSE_MASK)))
            display = true;
        if (display && rec) selConvert(e, inGroup, restore);
        // Class, group and reverse run.
        int cls = selClass(e.kind);
        bool closesGroup = e.kind == LDB_ENDGROUP && inGroup;
        int closedKind = groupKind;
        int32_t *closedHeader = groupHeader;
        if (e.kind == LDB_BEGINGROUP || e.kind == LDB_HI_GROUP) {
            inGroup = true;
            groupKind = e.kind;
            groupHeader = rec;
        } else if (e.kind == LDB_ENDGROUP) {
            inGroup = false;
        }
        bool endsRun = false;
        if ((e.kind == LDB_BOUNDARY || e.kind == LDB_BOX || e.kind == LDB_APTPATH ||
             (closesGroup && closedKind == LDB_BEGINGROUP)) &&
            !last && selReverseKind(nextKind)) {
            run = 1;
            runHead = closesGroup ? closedHeader : rec;
        } else if ((e.kind == LDB_HI_BOUNDARY || e.kind == LDB_HI_APTPATH ||
                    (closesGroup && closedKind == LDB_HI_GROUP)) &&
                   run == 1 && (last || !selReverseKind(nextKind))) {
            run = 2;
            endsRun = true;
        }
        auto finishElement = [&]() {
            if (endsRun) {
                run = 0;
                runHead = nullptr;
            }
        };
        // Chains of connected fill elements.
        if ((flags & SEL_MARK_CHAINS) && rec && selChainKind(e.kind)) {
            auto &word0 = reinterpret_cast<uint32_t &>(rec[0]);
            word0 = (word0 & SEL_KEEP_MASK) | SEL_DRAWN_MASK;
            if (!last) {
                bool cont = selChainContinues(list, i, selEndPoint(e));
                if (cont && !chainOpen) {
                    word0 |= ELEM_CHAIN_START_MASK;
                    chainOpen = true;
                } else if (chainOpen && !cont) {
                    word0 |= ELEM_CHAIN_END_MASK;
                    chainOpen = false;
                }
            } else if (chainOpen) {
                word0 |= ELEM_CHAIN_END_MASK;
                chainOpen = false;
            }
        }
        if (flags & SEL_COUNT_APERTURES) {
            if ((cls & (CLASS_FIGURE | CLASS_FLASHES)) && usage) selMarkUsage(e.raw, usage);
            finishElement();
            continue;
        }
        // Filters.
        bool pass = true;
        if (flags & SEL_IN_WINDOW) {
            if (!gSelRect || !rec) pass = false;
            else if (arrayWalk) pass = selHitsInArray(e, flags, request, aref);
            else pass = selElementHitsRect(e.kind, rec, gSelRect, flags, request) != 0;
        }
        if (pass && (flags & SEL_ONE_DCODE) && request) {
            if (gSelCustomPass) pass = request->apertureIndex == -10 || request->apertureIndex == -1;
            else pass = e.raw == request->apertureIndex;
        }
        if (pass && (flags & (SEL_DRAWABLE | SEL_FIRST_DRAWABLE))) pass = selDrawableKind(e.kind);
        if (!pass) {
            finishElement();
            continue;
        }
        // Changes.
        if (request && rec) {
            if (cls & CLASS_FIGURE) {
                int ww = selWidthWord(e.kind);
                if ((flags & SEL_SET_WIDTH) && ww >= 0) rec[ww] = request->width;
                if ((flags & SEL_SET_PATH_DATATYPE) && e.kind == LDB_PATH)
                    rec[2] = static_cast<int32_t>((static_cast<uint32_t>(request->pathDatatype) << 16) |
                                                  (static_cast<uint32_t>(rec[2]) & 0xFFFFu));
                if (flags & SEL_SET_DATATYPE) {
                    if (cls & CLASS_POLYGON)
                        rec[2] = static_cast<int32_t>((static_cast<uint32_t>(request->datatype) << 16) |
                                                      (static_cast<uint32_t>(rec[2]) & 0xFFFFu));
                    else if (cls & CLASS_GROUP)
                        rec[1] = static_cast<int32_t>(
                            (static_cast<uint32_t>(rec[1]) & 0x8000FFFFu) |
                            ((static_cast<uint32_t>(request->datatype) & 0x7FFFu) << 16));
                }
            }
            if (flags & SEL_REPLACE_MARKS) rec[0] &= 0xFFFF;
            int32_t *target = nullptr;
            if (run == 0 || gHiliteDrawing || (flags & SEL_DRAWABLE)) {
                if (inGroup &&
                    ((cls & (CLASS_POLY_OR_PATH | CLASS_ARC)) || (setting && (flags & SEL_FIRST_DRAWABLE))))
                    target = groupHeader;
                else if (e.kind != LDB_ENDGROUP && e.kind != LDB_BEGINGROUP && e.kind != LDB_HI_GROUP)
                    target = rec;
            } else if (cls & (CLASS_POLY_OR_PATH | CLASS_ARC)) {
                target = runHead;
            }
            if (target) {
                auto &word0 = reinterpret_cast<uint32_t &>(target[0]);
                if (flags & SEL_REPLACE_MARKS) word0 = (word0 & 0xFFFFu) | (request->setBits & 0xFFFF0000u);
                if (flags & SEL_OR_MARKS) word0 |= request->setBits & 0xFFFF0000u;
                if (flags & SEL_CLEAR_MARKS) {
                    uint32_t clear = request->clearBits;
                    if (arrayWalk && !gSelClearInArrays && !gHiliteDrawing) clear &= ~ELEM_SELECTED_MASK;
                    word0 &= ~clear;
                }
            }
        }
        if ((flags & SEL_REDERIVE) && !display && rec) selRederive(e, inGroup, &grow, &memo);
        finishElement();
        if (flags & SEL_FIRST_DRAWABLE) break;
    }
    list.clear();  // the records' locks go before the walks below take their own
    selMergeBox(lib, number, grow);
    // The array's extents are its cell's, grown by the repeats: the cell's box grows too.
    if (cell >= 0) selMergeBox(lib, cell, grow);
    // The data after a step-and-repeat block, in the structures the plain references name.
    if (!(flags & SEL_FIRST_DRAWABLE) && gSelReferenceDepth < LDB_MAX_REFERENCE_DEPTH) {
        ++gSelReferenceDepth;
        for (int ref : refs) selWalkStructure(lib, ref, flags, request, usage);
        --gSelReferenceDepth;
    }
    return 0;
}

int selApply(int flags, SelRequest *request, int *usage)
{
    if (!usage) usage = gAptUsed;
    gSelCustomPass = 1;
    for (int i = 0; i < gCustomApertureCount && i < APT_CUSTOM_MAX; ++i) {
        const CustomApertureEntry &c = gCustomApertureTable[i];
        if (!c.library) continue;
        gSelCustomBase = c.dcodeBase;
        GlobalLockGuard lib(c.library);
        if (lib) selWalkStructure(lib.get<LayoutLibrary>(), c.topStructure, flags, request, usage);
    }
    gSelCustomPass = 0;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        const LayerEntry &l = gLayerTable[i];
        if (!l.library) continue;
        gSelLayerNo = i + 1;
        GlobalLockGuard lib(l.library);
        if (lib) selWalkStructure(lib.get<LayoutLibrary>(), l.topStructure, flags, request, usage);
    }
    return 0;
}

namespace {

constexpr uint32_t SEL_DISPLAY_MASKS = ELEM_FILL_DARK_MASK | ELEM_FILL_REVERSE_MASK;

// Marks the usage of the entries of one structure as the counting walk does; false, having
// changed nothing but usage marks, when a record carries display marks (the counting walk
// then converts records, so the full walk must take the structure). An array reference as
// the first entry stands for its cell's entries; plain references go to refs.
bool selCountEntries(LayoutLibrary *lib, int number, int *usage, bool own, std::vector<int> *refs)
{
    LdbCursor c;
    {
        LdbStructureRef s = ldbFindStructureRef(lib, number);
        if (!s) return true;
        c.first(*s);
    }
    int marked = -1;
    for (bool first = true, on = static_cast<bool>(c); on; on = c.next(), first = false) {
        const int kind = c.kind();
        const int32_t *rec = c.recordInts();
        if (own && first && kind == LDB_AREF) {
            const int cell = rec ? ldbArrayGrid(*reinterpret_cast<const ElementRecord *>(rec)).structure : -1;
            if (cell >= 0 && cell != number && !selCountEntries(lib, cell, usage, false, nullptr))
                return false;
            continue;
        }
        if (own && kind == LDB_SREF) {
            const int ref = rec ? reinterpret_cast<const ElementRecord *>(rec)->structure() : -1;
            if (ref >= 0 && ref != number) refs->push_back(ref);
            continue;
        }
        if (rec && (static_cast<uint32_t>(rec[0]) & SEL_DISPLAY_MASKS)) return false;
        // Runs of one aperture are the rule; the slot lookup is the same for each of them.
        if ((selClass(kind) & (CLASS_FIGURE | CLASS_FLASHES)) && c.aperture() != marked) {
            marked = c.aperture();
            selMarkUsage(marked, usage);
        }
    }
    return true;
}

// The counting walk of selWalkStructure without its list of locked records: the same usage
// marks, the same references followed.
void selCountUsage(LayoutLibrary *lib, int number, int *usage)
{
    std::vector<int> refs;
    if (!selCountEntries(lib, number, usage, true, &refs)) {
        selWalkStructure(lib, number, SEL_COUNT_APERTURES, nullptr, usage);
        return;
    }
    if (gSelReferenceDepth >= LDB_MAX_REFERENCE_DEPTH) return;
    ++gSelReferenceDepth;
    for (int ref : refs) selCountUsage(lib, ref, usage);
    --gSelReferenceDepth;
}

}  // namespace

// The loader's aperture-usage walk over one library.
void selWalkApertureUsage(HGLOBAL library, int topStructure, int32_t *used)
{
    GlobalLockGuard lib(library);
    if (!lib) return;
    static_assert(sizeof(int32_t) == sizeof(int));
    selCountUsage(lib.get<LayoutLibrary>(), topStructure, reinterpret_cast<int *>(used));
}

static void selApplyOne(int slot, int on)
{
    SelRequest request{};
    request.apertureIndex = slot;
    int flags;
    if (on) {
        request.setBits = ELEM_SELECTED_MASK;
        flags = SEL_OR_MARKS | SEL_ONE_DCODE;
    } else {
        request.clearBits = ELEM_SELECTED_MASK;
        flags = SEL_CLEAR_MARKS | SEL_ONE_DCODE;
    }
    gHiliteDrawing = 1;
    selApply(flags, &request, nullptr);
    gHiliteDrawing = 0;
    gHiliteShown = 1;
}

void selHighlightAperture(int slot, int on)
{
    ApertureRecord r;
    if (slot >= 0 && slot < APT_TABLE_SIZE && aptGetRecord(slot, &r) && r.type == APT_DCPOINTER) {
        // The list's items are "layer,D-code" separated by ';'; items without a comma are skipped.
        static char text[65536];
        aptStringText(&gAptStrings, r.stringIndex, text, sizeof text);
        const char *item = text;
        while (item) {
            const char *end = std::strchr(item, ';');
            const char *comma = std::strchr(item, ',');
            if (comma && (!end || comma < end)) selApplyOne(std::atoi(comma + 1) - 10, on);
            item = end ? end + 1 : nullptr;
        }
        return;
    }
    selApplyOne(slot, on);
}

void selRedrawHighlights()
{
    if (!gSelHighlightWindowShown() && !gHiliteShown) return;
    HWND view = gSelViewWindow();
    HRGN clip{};
    HDC dc = viewGetDC(view, HDC{}, &clip);
    if (!dc) return;
    gdiSelectSlot(dc, PEN_SLOT_WHITE);
    HPEN oldPen = gPalette.currentPen;
    gHiliteDrawing = 1;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        LayerEntry &l = gLayerTable[i];
        if (l.library && l.shown) drawLayer(view, dc, i);
    }
    gHiliteDrawing = 0;
    if (oldPen) SelectObject(dc, oldPen);
    ReleaseDC(view, dc);
    if (clip) DeleteObject(clip);
}

void selUnhighlightAperture(int slot)
{
    gHiliteShown = 0;
    gHiliteErasing = 1;
    selRedrawHighlights();
    gHiliteErasing = 0;
    selHighlightAperture(slot, 0);
}

void selApplyDisplayMode()
{
    SelListKeeper keep;
    SelRequest request{};
    switch (gMode274) {
    case 1:
        request.setBits = ELEM_FILL_DARK_MASK;
        request.clearBits = ELEM_FILL_REVERSE_MASK;
        selApply(0x08C0, &request, nullptr);
        break;
    case 2:
        request.setBits = ELEM_FILL_REVERSE_MASK;
        request.clearBits = ELEM_FILL_DARK_MASK;
        selApply(0x08C0, &request, nullptr);
        request.setBits = ELEM_FILL_DARK_MASK;
        request.clearBits = ELEM_FILL_REVERSE_MASK;
        selApply(0x10C0, &request, nullptr);
        break;
    case 0:
        request.clearBits = ELEM_FILL_DARK_MASK | ELEM_FILL_REVERSE_MASK;
        selApply(0x0880, &request, nullptr);
        break;
    default:
        break;
    }
    selApply(SEL_REDERIVE, nullptr, nullptr);
    if (gFire9000) selApply(SEL_MARK_CHAINS, nullptr, nullptr);
}

namespace {

// Whether an element of a library the walks take (custom apertures and layers) carries a
// dark or reverse display mark; every entry of each library is looked at, those the walks
// reach among them.
bool selAnyDisplayMarks()
{
    auto marked = [](HGLOBAL library) {
        GlobalLockGuard lib(library);
        if (!lib) return false;
        LdbCursor c;
        for (bool on = c.firstOfLibrary(lib.get<LayoutLibrary>()); on; on = c.next()) {
            if (c.kind() == LDB_BGNSTR || c.kind() == LDB_ENDLIB) continue;
            const int32_t *rec = c.recordInts();
            if (rec && (static_cast<uint32_t>(rec[0]) & SEL_DISPLAY_MASKS)) return true;
        }
        return false;
    };
    for (int i = 0; i < gCustomApertureCount && i < APT_CUSTOM_MAX; ++i)
        if (gCustomApertureTable[i].library && marked(gCustomApertureTable[i].library)) return true;
    for (const LayerEntry &l : gLayerTable)
        if (l.library && marked(l.library)) return true;
    return false;
}

}  // namespace

void selRefreshMarksInFull()
{
    SelListKeeper keep;
    selApply(SEL_REDERIVE, nullptr, nullptr);
    selApplyDisplayMode();
}

void selRefreshMarks()
{
    // Normal display with no display mark anywhere: the display walk clears what is not
    // there and the re-derive after it finds what the first left (it sets no display mark
    // and gives each element what its aperture gives), so one re-derive does all.
    if (gMode274 != 0 || selAnyDisplayMarks()) {
        selRefreshMarksInFull();
        return;
    }
    SelListKeeper keep;
    selApply(SEL_REDERIVE, nullptr, nullptr);
    if (gFire9000) selApply(SEL_MARK_CHAINS, nullptr, nullptr);
}
