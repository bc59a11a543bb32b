// Read side of the layout database, for every reader besides the element writer (renderer,
// select engine, queries, loader): structure records held by their block's lock, a cursor
// over a library's element stream, and the decode of an array reference.
//
// The cursor is the one place that walks the block chain. It stands on one entry at a time,
// keeps that entry's element block and its record's coordinate block locked while it stands
// on them, passes LINK entries over, and follows each block to the next one of the chain. A
// walk of a structure ends at the next structure's BGNSTR entry or at the library's ENDLIB
// entry; a walk of the whole library hands those out too.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/sys/memory.h"
#include "viewer/data/layout_db.h"

// Walks through plain references nest once per step-and-repeat block of a file, at most this
// deep.
constexpr int LDB_MAX_REFERENCE_DEPTH = 4096;

// A structure record with its structure block locked for as long as the object lives.
class LdbStructureRef {
public:
    LdbStructureRef() = default;
    LdbStructureRef(GlobalLockGuard lock, LayoutStructure *record) : lock_(std::move(lock)), record_(record)
    {
    }

    LayoutStructure *get() const { return record_; }
    LayoutStructure *operator->() const { return record_; }
    LayoutStructure &operator*() const { return *record_; }
    explicit operator bool() const { return record_ != nullptr; }
    // Gives up the ref without unlocking: the caller unlocks the record's block.
    LayoutStructure *release()
    {
        LayoutStructure *r = record_;
        lock_.release();
        record_ = nullptr;
        return r;
    }

private:
    GlobalLockGuard lock_;
    LayoutStructure *record_ = nullptr;
};

// The structure of the number in a locked library, as ldbFindStructure finds it; empty when
// there is none.
LdbStructureRef ldbFindStructureRef(LayoutLibrary *lib, int number);

// An entry's record, its coordinate block locked for as long as lock holds it; null when
// the entry has none.
int32_t *ldbLockRecord(const ElementEntry &entry, GlobalLockGuard *lock);

class LdbCursor {
public:
    LdbCursor() = default;
    // A move hands the locks over; the cursor moved from is at its end.
    LdbCursor(LdbCursor &&other) noexcept { *this = std::move(other); }
    LdbCursor &operator=(LdbCursor &&other) noexcept;

    // On the first element of a structure (the entry after its BGNSTR entry); false when it
    // has none.
    bool first(const LayoutStructure &structure);
    // On the first entry of the library's whole stream; every entry but LINK is handed out.
    bool firstOfLibrary(const LayoutLibrary *lib);
    // On the entry at (block, int index) of a structure's stream, or the first element after
    // it; seekAfter starts after that entry. False at the structure's end.
    bool seek(HGLOBAL block, int index);
    bool seekAfter(HGLOBAL block, int index);
    // On the next element; false (and no longer on an entry) at the end.
    bool next();

    explicit operator bool() const { return entry_ != nullptr; }
    const ElementEntry &entry() const { return *entry_; }
    int kind() const { return static_cast<int>(entry_->kindAperture & 0xFF); }
    int aperture() const { return static_cast<int>(entry_->kindAperture >> 18); }
    // Where the entry stands: its element block and int index there.
    HGLOBAL block() const { return block_.handle(); }
    int index() const { return index_; }
    // The locked ints of that block and its used length, for readers that look at the
    // entries around this one within the block.
    const int32_t *blockInts() const { return ints_; }
    int blockUsed() const { return used_; }

    // The entry's record (locked while the cursor stands on it); null when it has none.
    int32_t *recordInts();
    ElementRecord *record() { return reinterpret_cast<ElementRecord *>(recordInts()); }

private:
    void enter(HGLOBAL block, int index);
    bool settle();
    bool stop();

    GlobalLockGuard block_;
    const int32_t *ints_ = nullptr;
    int used_ = 0;
    int index_ = 0;
    bool wholeLibrary_ = false;  // hands out the structures' begin and end entries too
    const ElementEntry *entry_ = nullptr;
    GlobalLockGuard coords_;  // coordinate block of the last record asked for
};

// The repeats of an array reference: columns in the high half of record int 3 and rows in
// its low half (0 counts as 1); the column step is the x of the record's second point over
// the columns, the row step the y of its third point over the rows.
struct LdbArrayGrid {
    int32_t structure;  // the cell
    int columns, rows;
    int32_t stepX, stepY;
};
LdbArrayGrid ldbArrayGrid(const ElementRecord &aref);
