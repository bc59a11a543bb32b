// Test-side walker and text dump of a layout library: the element stream entry by entry
// with each record's words decoded by kind, and the structure table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/data/layout_db.h"

struct DumpEntry {
    int kind = 0;
    int aperture = 0;
    uint32_t coordBlock = 0;
    int offset = 0;
    const int32_t *record = nullptr;  // valid while the library lives (blocks never move)
    HGLOBAL elementBlock;
    int index = 0;  // int offset of the entry in its element block
};

// Every entry of the library's element stream in order, following the block chain.
std::vector<DumpEntry> dumpEntries(const LayoutLibrary *lib);
// Points (x, y, ...) of a record, using the header length and point count of its kind;
// empty for kinds whose record states no count (APTPATH).
std::vector<int32_t> dumpRecordPoints(const DumpEntry &e);
std::string dumpKindName(int kind);
std::string dumpEntry(const DumpEntry &e);
// The whole library: header line, one line per structure, one line per entry.
std::string dumpLibrary(HGLOBAL library);
