// Read side of the layout database: structure lookup by number, the entry cursor over the
// element stream and the array reference decode (see ldb_read.h).
#include "viewer/data/ldb_read.h"

// Finds a structure by scanning the chain of structure blocks, then walks its elements with a
// cursor that starts from the element block and index kept in the structure. The placing calls go
// through enter, which locks a block, and settle, which picks the entry to stand on; next steps
// one entry and settles again. Pointers handed out hold only while the guard or cursor that locked
// their block keeps it.
LdbStructureRef ldbFindStructureRef(LayoutLibrary *lib, int number)
{
    if (!lib) return {};
    HGLOBAL h = lib->structureChain;
    while (h) {
        GlobalLockGuard lock(h);
        auto *b = lock.get<LdbStructureBlock>();
        if (!b) return {};
        int i = 0;
        for (; i < LDB_STRUCTS_PER_BLOCK && b->records[i].name[0]; i++)
            if (b->records[i].number == number) return LdbStructureRef(std::move(lock), &b->records[i]);
        // A block that is not full is the last one.
        if (i < LDB_STRUCTS_PER_BLOCK) break;
        h = b->next;
    }
    return {};
}

// Replacing the guard gives up the block it held before, so a record pointer got earlier through
// the same guard must not be used afterwards.
int32_t *ldbLockRecord(const ElementEntry &entry, GlobalLockGuard *lock)
{
    *lock = GlobalLockGuard(HGLOBAL(entry.coordBlock));
    auto *ints = lock->get<int32_t>();
    return ints ? ints + entry.offset : nullptr;
}

// ---------------------------------------------------------------------------------------
// Cursor

LdbCursor &LdbCursor::operator=(LdbCursor &&other) noexcept
{
    if (this == &other) return *this;
    block_ = std::move(other.block_);
    coords_ = std::move(other.coords_);
    ints_ = other.ints_;
    used_ = other.used_;
    index_ = other.index_;
    wholeLibrary_ = other.wholeLibrary_;
    entry_ = other.entry_;
    // The raw pointers copied above stay good because their locks moved along; the source must
    // drop its own copies, as it no longer holds those locks.
    other.stop();
    return *this;
}

void LdbCursor::enter(HGLOBAL block, int index)
{
    // Staying in the same block keeps the lock and the used length read on entry.
    if (!ints_ || block != block_.handle()) {
        block_ = GlobalLockGuard(block);
        ints_ = block_.get<const int32_t>();
        used_ = ints_ ? ints_[LDB_EB_USED] : 0;
    }
    index_ = index;
}

bool LdbCursor::stop()
{
    block_.unlock();
    coords_.unlock();
    ints_ = nullptr;
    used_ = index_ = 0;
    entry_ = nullptr;
    return false;
}

// From index_ on: the first entry to hand out, along the chain.
bool LdbCursor::settle()
{
    while (ints_) {
        // Both numbers count from the block's start, header included: with 12 used, entries stand
        // at 4 and 8, and index 12 moves on to the next block.
        for (; index_ + LDB_ENTRY_INTS <= used_; index_ += LDB_ENTRY_INTS) {
            const auto *e = reinterpret_cast<const ElementEntry *>(ints_ + index_);
            const int kind = static_cast<int>(e->kindAperture & 0xFF);
            if (kind == LDB_LINK) continue;
            if (!wholeLibrary_ && (kind == LDB_ENDLIB || kind == LDB_BGNSTR)) return stop();
            entry_ = e;
            return true;
        }
        enter(HGLOBAL(static_cast<uint32_t>(ints_[LDB_EB_NEXT])), LDB_BLOCK_HEADER_INTS);
    }
    return stop();
}

bool LdbCursor::first(const LayoutStructure &structure)
{
    wholeLibrary_ = false;
    // Starting on the BGNSTR entry itself would end the walk at once, since settle stops there.
    return seekAfter(structure.elementBlock, structure.elementIndex);
}

bool LdbCursor::firstOfLibrary(const LayoutLibrary *lib)
{
    if (!lib) return stop();
    wholeLibrary_ = true;
    enter(lib->elementChain, LDB_BLOCK_HEADER_INTS);
    return settle();
}

bool LdbCursor::seek(HGLOBAL block, int index)
{
    wholeLibrary_ = false;
    entry_ = nullptr;
    if (!block) return stop();
    enter(block, index);
    return settle();
}

bool LdbCursor::seekAfter(HGLOBAL block, int index) { return seek(block, index + LDB_ENTRY_INTS); }

bool LdbCursor::next()
{
    if (!entry_) return false;
    entry_ = nullptr;
    index_ += LDB_ENTRY_INTS;
    return settle();
}

int32_t *LdbCursor::recordInts()
{
    if (!entry_ || !entry_->coordBlock) return nullptr;
    const HGLOBAL block(entry_->coordBlock);
    // Records of one run of entries mostly share a block: it stays locked between them.
    if (block != coords_.handle() || !coords_) coords_ = GlobalLockGuard(block);
    auto *ints = coords_.get<int32_t>();
    return ints ? ints + entry_->offset : nullptr;
}

// ---------------------------------------------------------------------------------------
// Records

LdbArrayGrid ldbArrayGrid(const ElementRecord &aref)
{
    LdbArrayGrid g;
    const uint32_t colRow = static_cast<uint32_t>(aref.words[0]);
    g.structure = aref.structure();
    g.columns = static_cast<int>(colRow >> 16);
    g.rows = static_cast<int>(colRow & 0xFFFF);
    // Must come before the divisions below, which a zero count would break.
    if (g.columns == 0) g.columns = 1;
    if (g.rows == 0) g.rows = 1;
    const POINT *p = aref.points();
    // Integer division: 0x00030002 gives 3 columns and 2 rows, so a second point at x 300 gives a
    // step of 100.
    g.stepX = p[1].x / g.columns;
    g.stepY = p[2].y / g.rows;
    return g;
}
