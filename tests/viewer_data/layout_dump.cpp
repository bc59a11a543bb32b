// Test-side walker and text dump of a layout library.
#include "tests/viewer_data/layout_dump.h"

#include <cstdio>

#include "platform/sys/memory.h"

// Turns a layout library held in linked global memory blocks into text that can be compared. The
// walk follows the element chain and unpacks each packed entry into a DumpEntry, whose record
// pointer leads into a coordinate block. The point decoder and the line formatter then read the
// record through that pointer, so the library must outlive the entries. The full dump puts the
// library header and the structure table before the entry lines and keeps the library locked
// throughout.
std::vector<DumpEntry> dumpEntries(const LayoutLibrary *lib)
{
    std::vector<DumpEntry> out;
    HGLOBAL h = lib->elementChain;
    while (h) {
        const int32_t *b = (const int32_t *)GlobalLock(h);
        if (!b) break;
        // The used count includes the block header, so it is compared directly with an index that
        // starts after that header; an entry that does not fit whole below it is not read.
        for (int i = LDB_BLOCK_HEADER_INTS; i + LDB_ENTRY_INTS <= b[LDB_EB_USED]; i += LDB_ENTRY_INTS) {
            DumpEntry e;
            e.kind = b[i] & 0xFF;
            // The kind sits in the low 8 bits and the aperture in the top 14: 0x00140003 is kind
            // 3, aperture 5. The unsigned cast keeps the shift from copying a set top bit
            // downwards.
            e.aperture = (int)((uint32_t)b[i] >> 18);
            e.coordBlock = (uint32_t)b[i + 1];
            e.offset = b[i + 2];
            e.elementBlock = h;
            e.index = i;
            if (e.coordBlock && e.kind != LDB_ENDLIB) {
                const int32_t *c = (const int32_t *)GlobalLock(HGLOBAL(e.coordBlock));
                if (c) {
                    e.record = c + e.offset;
                    GlobalUnlock(HGLOBAL(e.coordBlock));
                }
            }
            out.push_back(e);
        }
        // The link is read before the unlock, while the block is still held; a zero handle ends
        // the walk.
        HGLOBAL next = HGLOBAL((uint32_t)b[LDB_EB_NEXT]);
        GlobalUnlock(h);
        h = next;
    }
    return out;
}

std::vector<int32_t> dumpRecordPoints(const DumpEntry &e)
{
    const int32_t *r = e.record;
    if (!r) return {};
    // The low half of the first word is the header length in ints, which is also where the
    // coordinates start.
    int first = r[0] & 0xFFFF;
    int ints = 0;
    switch (e.kind) {
    case LDB_BOUNDARY:
    case LDB_BOX:
    case LDB_PATH:
    case LDB_NODE:
    case LDB_FLASHES:
        // The point count is the high half of the second word, with two ints per point: 0x00050000
        // means 5 points, so 10 ints.
        ints = 2 * (int)((uint32_t)r[1] >> 16);
        break;
    case LDB_ARC:
        ints = 6;
        break;
    case LDB_BEGINGROUP:
        ints = 2;
        break;
    case LDB_SREF:
        ints = 2;
        break;
    case LDB_AREF:
        ints = 6;
        break;
    default:
        return {};
    }
    return std::vector<int32_t>(r + first, r + first + ints);
}

std::string dumpKindName(int kind)
{
    switch (kind) {
    case LDB_ENDLIB:
        return "ENDLIB";
    case LDB_BGNSTR:
        return "BGNSTR";
    case LDB_BOUNDARY:
        return "BOUNDARY";
    case LDB_PATH:
        return "PATH";
    case LDB_SREF:
        return "SREF";
    case LDB_AREF:
        return "AREF";
    case LDB_TEXT:
        return "TEXT";
    case LDB_ENDGROUP:
        return "ENDGROUP";
    case LDB_NODE:
        return "NODE";
    case LDB_BOX:
        return "BOX";
    case LDB_LINK:
        return "LINK";
    case LDB_APTPATH:
        return "APTPATH";
    case LDB_ARC:
        return "ARC";
    case LDB_BEGINGROUP:
        return "BEGINGROUP";
    case LDB_STRING:
        return "STRING";
    case LDB_FLASHES:
        return "FLASHES";
    default:
        // An unlisted kind still shows its number, so it stays visible in the dump instead of
        // failing.
        return "KIND" + std::to_string(kind);
    }
}

std::string dumpEntry(const DumpEntry &e)
{
    char buf[128];
    std::string line = dumpKindName(e.kind);
    std::snprintf(buf, sizeof buf, " apt=%d", e.aperture);
    line += buf;
    if (e.record) {
        const int32_t *r = e.record;
        // A group end is shown as four words whatever its first word says; the other kinds state
        // their own header length. At most eight words are printed.
        int header = e.kind == LDB_ENDGROUP ? 4 : (r[0] & 0xFFFF);
        line += " words=";
        for (int i = 0; i < header && i < 8; i++) {
            std::snprintf(buf, sizeof buf, "%s0x%08X", i ? "," : "", (uint32_t)r[i]);
            line += buf;
        }
        std::vector<int32_t> p = dumpRecordPoints(e);
        if (!p.empty()) line += " pts=";
        // Stops after 16 ints, which is eight points. A record of 10 points prints eight pairs and
        // then the dots.
        for (size_t i = 0; i + 1 < p.size() && i < 16; i += 2) {
            std::snprintf(buf, sizeof buf, "(%d,%d)", p[i], p[i + 1]);
            line += buf;
        }
        if (p.size() > 16) line += "...";
    }
    return line;
}

std::string dumpLibrary(HGLOBAL library)
{
    LayoutLibrary *lib = (LayoutLibrary *)GlobalLock(library);
    if (!lib) return "(no library)\n";
    char buf[512];
    std::snprintf(buf, sizeof buf, "library \"%s\" user=%g metre=%g mult=%d structures=%d top=%d\n",
                  lib->name, lib->userUnit, lib->meterUnit, lib->coordMultiplier, lib->structureCount,
                  lib->topStructure);
    std::string out = buf;
    for (int n = 1; n <= lib->structureCount; n++) {
        LayoutStructure *s = ldbFindStructure(lib, n);
        // Structure numbers start at 1, and a number that yields no structure is left out without
        // a line.
        if (!s) continue;
        std::snprintf(buf, sizeof buf,
                      "structure %d \"%s\"%s polygons=%d paths=%d points=%d arcs=%d refs=%d "
                      "bbox=%d,%d,%d,%d\n",
                      s->number, s->name, s->undefined ? " undefined" : "", s->countPolygon, s->countPath,
                      s->countPoints, s->countArc, s->countRefs, s->bbox[0], s->bbox[1], s->bbox[2],
                      s->bbox[3]);
        out += buf;
        // Releases a lock not taken in this function, so it must follow the last read of s.
        GlobalUnlock(s->block);
    }
    for (const DumpEntry &e : dumpEntries(lib)) out += dumpEntry(e) + "\n";
    GlobalUnlock(library);
    return out;
}
