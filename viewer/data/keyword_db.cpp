// Keyword database engine of aperture files: four slots, each with a D-code array of
// 10000 {capacity, value} pairs and a chain of 8 KB keyword blocks of 16-byte units. The
// current slot and its current block are engine state; kdbPut and kdbFindKey act on them.
// Everything lives in movable memory blocks; the current block stays locked between calls.
#include "viewer/data/keyword_db.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/helpers.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"

namespace {

// Holds the lines of an aperture file in memory for lookup, change and iteration, and writes them
// back through a temporary file. kdbOpen takes a slot and passes each line to kdbPut, which stores
// D-codes in range in an array by number and other keys as hashed entries in a chain of blocks.
// kdbFindKey serves lookup and iteration and leaves the block of its result current and locked.
// Calls without a slot argument use the slot last selected by kdbOpen, kdbGetItems, kdbPutItems or
// kdbNextItem. A slot left open by kdbOpen is released with kdbClose.
struct KdbDcodePair {
    int32_t capacity;
    HGLOBAL value;
};

// Units 0 and 1 of a block.
struct KdbBlockHeader {
    HGLOBAL prev;  // the block that was last when this one was made
    HGLOBAL self;
    HGLOBAL next;
    uint32_t unused0;
    // Doubles as the unit number where the next entry goes. It starts at 2 because the header
    // fills units 0 and 1.
    int32_t used;    // units in use, 2 in an empty block
    // Kept in the block, but it means something just while the block is current; kdbFindKey sets
    // it back to 2 on entering a block during iteration.
    int32_t cursor;  // iteration cursor (a unit number)
    int32_t unused1[2];
};
// Entries start at unit 2, so the header must fill exactly 32 bytes: three 4-byte handles, three
// 4-byte numbers and 8 spare bytes.
static_assert(sizeof(KdbBlockHeader) == 2 * KDB_UNIT_BYTES);
// kdbPut writes the key text 20 bytes behind the start of an entry, so a larger struct would be
// overwritten by its own key.
static_assert(sizeof(KdbEntry) == 20);

struct KdbSlot {
    bool open;
    HGLOBAL dcodeLines;
    // Valid from kdbAllocDcodeArray to kdbFreeSlot, because the array stays locked all that time.
    KdbDcodePair *dcodeAddr;
    // Index where the D-code iteration goes on. Storing or deleting a D-code moves it to that
    // pair, so changes made between two kdbNextItem calls shift the iteration.
    int32_t dcodeCursor;
    HGLOBAL firstBlock;
    HGLOBAL lastBlock;
    HGLOBAL currentBlock;
    uint8_t *currentAddr;
};

KdbSlot gKdbSlots[KDB_SLOTS];
// -1 when no slot is selected; kdbFreeSlot sets it back when the selected slot goes away.
int gKdbCurrentSlot = -1;

const char *const KDB_FILLED_SHX = "FILLED_SHX";

// Checks the open flag as well as the range, so callers get null instead of a slot without a
// D-code array.
KdbSlot *kdbCurrent()
{
    if (gKdbCurrentSlot < 0 || gKdbCurrentSlot >= KDB_SLOTS) return nullptr;
    KdbSlot *s = &gKdbSlots[gKdbCurrentSlot];
    return s->open ? s : nullptr;
}

bool kdbSlotValid(int slot) { return slot >= 0 && slot < KDB_SLOTS && gKdbSlots[slot].open; }

// Value block size: the smallest multiple of 16 that holds the value and its terminator.
int32_t kdbValueBlockSize(size_t length) { return (int32_t)((length + 16) & ~(size_t)15); }

// Decimal digits behind the first character of a key; saturates instead of overflowing.
long kdbKeyNumber(const char *key)
{
    // The first character is skipped without being looked at, so "D10" and "d010" both give 10. A
    // key of one character gives 0.
    if (!key[0]) return 0;
    long n = 0;
    for (const char *p = key + 1; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > 1000000000L) return 1000000000L;
    }
    return n;
}

bool kdbIsGraphic(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

// A null buffer or a size not above 0 is accepted and leaves nothing written, so items without a
// value buffer can be passed.
void kdbCopyCut(char *dst, int32_t size, const char *src)
{
    if (!dst || size <= 0) return;
    size_t n = strlen(src);
    if (n > (size_t)size - 1) n = (size_t)size - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

KdbBlockHeader *kdbHeader(KdbSlot *s) { return reinterpret_cast<KdbBlockHeader *>(s->currentAddr); }

KdbEntry *kdbEntryAt(uint8_t *block, int32_t unit)
{
    return reinterpret_cast<KdbEntry *>(block + (size_t)unit * KDB_UNIT_BYTES);
}

// Makes block h the current block of slot s, keeping only that one locked.
bool kdbSetCurrentBlock(KdbSlot *s, HGLOBAL h)
{
    // Addresses into a block hold just while it is locked. After a switch, entry pointers obtained
    // from the previous block must not be used, as the memory may move.
    if (s->currentBlock == h && s->currentAddr) return true;
    if (s->currentBlock && s->currentAddr) GlobalUnlock(s->currentBlock);
    s->currentBlock = nullptr;
    s->currentAddr = nullptr;
    if (!h) return false;
    auto *p = static_cast<uint8_t *>(GlobalLock(h));
    if (!p) return false;
    // Set after the lock succeeded: a failed switch leaves the slot without a current block, and
    // the next keyed lookup starts again from the first block.
    s->currentBlock = h;
    s->currentAddr = p;
    return true;
}

HGLOBAL kdbNextBlockOf(HGLOBAL h)
{
    // The block is locked for this read alone. Locks nest, so calling it for the current block
    // does not release that one.
    GlobalLockGuard lock(h);
    const auto *hdr = lock.get<const KdbBlockHeader>();
    return hdr ? hdr->next : HGLOBAL();
}

const char *kdbEntryKey(uint8_t *block, const KdbEntry *e)
{
    return reinterpret_cast<const char *>(block + e->nameOffset);
}

// Lookup in the current block.
KdbEntry *kdbSearchBlock(KdbSlot *s, const char *key, int32_t hash)
{
    uint8_t *b = s->currentAddr;
    if (!b) return nullptr;
    int32_t used = kdbHeader(s)->used;
    for (int32_t u = 2; u < used;) {
        KdbEntry *e = kdbEntryAt(b, u);
        // A size of 0 or less would keep the walk in place forever, so it ends the block; the
        // other walks over entries test the same.
        if (e->units <= 0) break;
        // Different keys can share a hash, so the text decides; the hash spares most string
        // comparisons.
        if (e->hash == hash && strcmp(kdbEntryKey(b, e), key) == 0) return e;
        u += e->units;
    }
    return nullptr;
}

// Room for an entry of the given units; the entry's first field is set.
KdbEntry *kdbAllocUnits(KdbSlot *s, int32_t units)
{
    if (units <= 0 || units > KDB_MAX_ENTRY_UNITS) return nullptr;
    auto take = [&]() -> KdbEntry * {
        KdbBlockHeader *hdr = kdbHeader(s);
        // An entry does not span blocks. If it does not fit, the rest of this block stays free for
        // a shorter one.
        if (hdr->used + units > KDB_BLOCK_UNITS) return nullptr;
        KdbEntry *e = kdbEntryAt(s->currentAddr, hdr->used);
        e->units = units;
        hdr->used += units;
        return e;
    };
    if (s->currentAddr) {
        if (KdbEntry *e = take()) return e;
    }
    for (HGLOBAL b = s->firstBlock; b;) {
        if (!kdbSetCurrentBlock(s, b)) return nullptr;
        if (KdbEntry *e = take()) return e;
        b = kdbHeader(s)->next;
    }
    HGLOBAL nb = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, KDB_BLOCK_BYTES);
    if (!nb) return nullptr;
    {
        GlobalLockGuard lock(nb);
        auto *p = lock.get<KdbBlockHeader>();
        if (!p) {
            // The guard has to let go before the block is freed, or its destructor would unlock a
            // freed handle.
            lock.unlock();
            GlobalFree(nb);
            return nullptr;
        }
        // The new block is complete before anything points to it, so the failure path below can
        // free it without mending the chain.
        p->prev = s->lastBlock;
        p->self = nb;
        p->next = nullptr;
        p->used = 2;
        p->cursor = 2;
    }
    if (s->lastBlock) {
        GlobalLockGuard lock(s->lastBlock);
        auto *last = lock.get<KdbBlockHeader>();
        if (!last) {
            GlobalFree(nb);
            return nullptr;
        }
        last->next = nb;
    } else {
        s->firstBlock = nb;
    }
    s->lastBlock = nb;
    if (!kdbSetCurrentBlock(s, nb)) return nullptr;
    return take();
}

// Replaces the value block of capacity/handle with one of at least `need` bytes.
bool kdbEnsureValueBlock(int32_t *capacity, HGLOBAL *handle, int32_t need)
{
    // A block is reused when it is large enough and does not shrink: after a 40-character value
    // (48 bytes), a 5-character one stays in the same block.
    if (*handle && *capacity >= need) return true;
    // The new block is obtained before the old one is freed, so a failed allocation keeps the old
    // value. The contents are not carried over, which suits callers that write a whole value next.
    HGLOBAL nh = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (size_t)need);
    if (!nh) return false;
    if (*handle) GlobalFree(*handle);
    *handle = nh;
    *capacity = need;
    return true;
}

// Copies without a length check: the caller must first have sized the block with
// kdbEnsureValueBlock.
bool kdbStoreValue(HGLOBAL h, const char *value)
{
    GlobalLockGuard lock(h);
    char *p = lock.get<char>();
    if (!p) return false;
    strcpy(p, value);
    return true;
}

// FILLED_SHX accumulation: "+x" appends, "=x" replaces with x, anything else replaces.
// The list never exceeds 1023 characters: a value that would overflow it is ignored.
bool kdbPutFilledShx(KdbEntry *e, const char *value)
{
    if (!e->valueHandle) {
        // The list gets its full size at once, because appending happens in place and must not go
        // through a replacement that loses the contents.
        e->capacity = 0;
        if (!kdbEnsureValueBlock(&e->capacity, &e->valueHandle, KDB_FILLED_SHX_BYTES)) return false;
    }
    GlobalLockGuard lock(e->valueHandle);
    char *list = lock.get<char>();
    if (!list) return false;
    const size_t limit = (size_t)e->capacity - 1;
    if (value[0] == '+') {
        const char *add = value + 1;
        // An empty name is no font: appending it would leave a list the file form cannot hold.
        if (!*add) return true;
        size_t have = strlen(list);
        // Counts the comma that joins the name to a list that is not empty. "a" plus "+b" needs 2
        // more characters and gives "a,b".
        size_t extra = strlen(add) + (have ? 1 : 0);
        if (have + extra <= limit) {
            if (have) strcat(list, ",");
            strcat(list, add);
        }
    } else {
        const char *text = value[0] == '=' ? value + 1 : value;
        if (strlen(text) <= limit) strcpy(list, text);
    }
    return true;
}

void kdbFreeBlockChain(KdbSlot *s)
{
    // Unlocks the current block first, since the loop below frees it along with the others.
    kdbSetCurrentBlock(s, nullptr);
    for (HGLOBAL b = s->firstBlock; b;) {
        HGLOBAL next;
        {
            GlobalLockGuard lock(b);
            auto *p = lock.get<uint8_t>();
            if (!p) break;
            auto *hdr = reinterpret_cast<KdbBlockHeader *>(p);
            for (int32_t u = 2; u < hdr->used;) {
                KdbEntry *e = kdbEntryAt(p, u);
                if (e->units <= 0) break;
                if (e->valueHandle) GlobalFree(e->valueHandle);
                u += e->units;
            }
            // Read while the block is still locked; after GlobalFree the header is gone.
            next = hdr->next;
        }
        GlobalFree(b);
        b = next;
    }
    s->firstBlock = s->lastBlock = nullptr;
}

void kdbFreeDcodeValues(KdbSlot *s)
{
    if (!s->dcodeAddr) return;
    // Frees the values but leaves the array itself to kdbFreeSlot, so this has to run first, while
    // the handles can still be reached.
    for (int i = 0; i < KDB_DCODE_PAIRS; ++i) {
        if (s->dcodeAddr[i].value) GlobalFree(s->dcodeAddr[i].value);
        s->dcodeAddr[i].value = nullptr;
        s->dcodeAddr[i].capacity = 0;
    }
}

bool kdbAllocDcodeArray(KdbSlot *s)
{
    s->dcodeLines = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(KdbDcodePair) * KDB_DCODE_PAIRS);
    if (!s->dcodeLines) return false;
    s->dcodeAddr = static_cast<KdbDcodePair *>(GlobalLock(s->dcodeLines));
    if (!s->dcodeAddr) {
        GlobalFree(s->dcodeLines);
        s->dcodeLines = nullptr;
        return false;
    }
    return true;
}

// Copies value block h (or empty) into the item's buffer; returns whether it had a value.
bool kdbCopyValueOut(KeywordItem *item, HGLOBAL h)
{
    GlobalLockGuard lock(h);
    const char *p = lock.get<const char>();
    if (!p) return false;
    // Too long a value is cut to the buffer and still reported as found.
    kdbCopyCut(item->value, item->size, p);
    return true;
}

void kdbReturnKey(KeywordItem *item, const char *key)
{
    if (!(item->flags & KDB_ITEM_RETURN_KEY) || !item->key) return;
    // A key size not above 0 is treated as 1, so just the terminator is written.
    int32_t size = item->keySize > 0 ? item->keySize : 1;
    kdbCopyCut(item->key, size, key);
}

// One line of an opened file.
int kdbPutLine(char *line)
{
    size_t len = strlen(line);
    while (len > 0 && !kdbIsGraphic((unsigned char)line[len - 1])) line[--len] = 0;
    if (len == 0) return 0;
    // Everything behind "A:" is the value, blanks included, so this test comes before the line is
    // split into words.
    if (line[0] == 'A' && line[1] == ':') {
        if (len > 2) return kdbPut(1, "A:", line + 2);
        return 0;
    }
    char *words[3] = {nullptr, nullptr, nullptr};
    int n = strSplitWords(line, words, 3);
    if (n != 2) return 0;
    if (strcmp(words[0], "SUPPRESS") == 0) {
        // "SUPPRESS LEADING" becomes the key "SUPPRESS LEADING" with the value "on", so several
        // SUPPRESS lines do not overwrite one another.
        std::string key = std::string(words[0]) + " " + words[1];
        return kdbPut(1, key.c_str(), "on");
    }
    char c0 = words[0][0];
    unsigned char c1 = (unsigned char)words[0][1];
    bool letter = (c1 >= 'A' && c1 <= 'Z') || (c1 >= 'a' && c1 <= 'z');
    // "D10" is a D-code, while a word such as "DARK" is a keyword, because a letter follows the D.
    int isKeyword = ((c0 == 'D' || c0 == 'd') && !letter) ? 0 : 1;
    return kdbPut(isKeyword, words[0], words[1]);
}

// Every key a SUPPRESS line made ("SUPPRESS LEADING", but also "SUPPRESS LEADING on"): it is
// written as the bare key, so that a line read is written back as it was instead of gaining
// its value again at each write.
bool kdbIsSuppressKey(const char *key) { return strncmp(key, "SUPPRESS ", 9) == 0; }

// The text of a whole slot in file form.
bool kdbFormat(KdbSlot *s, std::string &out)
{
    for (HGLOBAL b = s->firstBlock; b;) {
        GlobalLockGuard lock(b);
        auto *p = lock.get<uint8_t>();
        if (!p) return false;
        auto *hdr = reinterpret_cast<KdbBlockHeader *>(p);
        for (int32_t u = 2; u < hdr->used;) {
            KdbEntry *e = kdbEntryAt(p, u);
            if (e->units <= 0) break;
            // Advances before the continue below; otherwise an entry whose value was deleted would
            // be visited without end.
            u += e->units;
            const char *key = kdbEntryKey(p, e);
            GlobalLockGuard valueLock(e->valueHandle);
            const char *value = valueLock.get<const char>();
            if (!value) continue;
            if (kdbIsSuppressKey(key)) {
                if (strcmp(value, "on") == 0) out.append(key).append("\r\n");
            } else if (strcmp(key, KDB_FILLED_SHX) == 0) {
                // "a,b" is written as "FILLED_SHX =a" and "FILLED_SHX +b". Reading these back
                // replaces the list with a and then appends b, which gives the same list.
                char mark = '=';
                for (const char *item = value; *item;) {
                    const char *comma = strchr(item, ',');
                    size_t n = comma ? (size_t)(comma - item) : strlen(item);
                    out.append(key).append(" ").push_back(mark);
                    out.append(item, n).append("\r\n");
                    mark = '+';
                    item += n;
                    if (*item == ',') ++item;
                }
            } else if (strcmp(key, "A:") == 0) {
                out.append(key).append(value).append("\r\n");
            } else if (value[0]) {
                out.append(key).append(" ").append(value).append("\r\n");
            }
        }
        b = hdr->next;
    }
    // D-codes follow the keywords in rising order of their numbers, whatever order the file had
    // them in.
    for (int i = 0; i < KDB_DCODE_LAST - KDB_DCODE_FIRST + 1; ++i) {
        GlobalLockGuard lock(s->dcodeAddr[i].value);
        const char *value = lock.get<const char>();
        if (!value) continue;
        if (value[0]) {
            char head[16];
            snprintf(head, sizeof head, "D%d ", i + KDB_DCODE_FIRST);
            out.append(head).append(value).append("\r\n");
        }
    }
    return true;
}

bool kdbFileExists(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

int kdbWriteErrorCode(DWORD err)
{
    // Two system codes mean a full disk; both map to the result that lets a caller tell this from
    // other write errors.
    return (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL) ? KDB_WRITE_DISK_FULL : KDB_WRITE_ERROR;
}

}  // namespace

// kdbWrite sends its data through this pointer. A replacement must set the last error when it
// returns FALSE, because kdbWrite derives its result from it.
KdbWriteFn gKdbWriteSeam = kdbDefaultWrite;

BOOL kdbDefaultWrite(HANDLE file, const void *data, DWORD length)
{
    DWORD written = 0;
    if (!WriteFile(file, data, length, &written, nullptr)) return FALSE;
    if (written != length) {
        // A short write can succeed without an error code, so one is set here for kdbWrite to
        // report as a full disk.
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return TRUE;
}

int32_t kdbHash(const char *key)
{
    size_t len = strlen(key);
    // 0 is reserved for the empty key and keys beginning with "*", which kdbFindKey takes as
    // iteration requests. Other keys cannot reach 0, since the length term outweighs three
    // negative characters.
    if (len == 0 || key[0] == '*') return 0;
    auto c = [&](size_t i) { return (int32_t)(signed char)key[i]; };
    // "D10" gives 3 * 1024 + 68 + 49 + 48 = 3237. For a one-character key c(1) reads the
    // terminator and adds 0.
    return (int32_t)len * 1024 + c(0) + c(1) + c(len - 1);
}

int kdbAllocSlot()
{
    for (int i = 0; i < KDB_SLOTS; ++i) {
        if (!gKdbSlots[i].open) {
            gKdbSlots[i] = KdbSlot{};
            gKdbSlots[i].open = true;
            return i;
        }
    }
    return -1;
}

// Releases the D-code array and the slot itself, not the values or the block chain. It suits a
// slot that has stored nothing yet; otherwise kdbClose frees those first.
void kdbFreeSlot(int slot)
{
    if (slot < 0 || slot >= KDB_SLOTS) return;
    KdbSlot *s = &gKdbSlots[slot];
    if (s->dcodeLines) {
        GlobalUnlock(s->dcodeLines);
        GlobalFree(s->dcodeLines);
    }
    *s = KdbSlot{};
    if (gKdbCurrentSlot == slot) gKdbCurrentSlot = -1;
}

int kdbOpen(KeywordItem *items, int count, const char *path, int *slotOut)
{
    if (slotOut) *slotOut = -1;
    int slot = kdbAllocSlot();
    if (slot < 0) return KDB_OPEN_NO_SLOT;
    KdbSlot *s = &gKdbSlots[slot];
    if (!kdbAllocDcodeArray(s)) {
        kdbFreeSlot(slot);
        return KDB_OPEN_NO_MEMORY;
    }
    if (slotOut) *slotOut = slot;
    // Must be set before the lines are read, because kdbPutLine stores through kdbPut, which has
    // no slot argument.
    gKdbCurrentSlot = slot;

    HANDLE f = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
            // The slot stays open and empty for a missing file, so a caller can fill it and create
            // the file with kdbWrite. The items get their defaults.
            if (count > 0) kdbGetItems(slot, items, count);
            return KDB_OPEN_NOT_FOUND;
        }
        kdbFreeSlot(slot);
        if (slotOut) *slotOut = -1;
        return err == ERROR_SHARING_VIOLATION ? KDB_OPEN_SHARING : KDB_OPEN_DENIED;
    }
    DWORD size = GetFileSize(f, nullptr);
    if (size == 0 || size == 0xFFFFFFFFu) {
        CloseHandle(f);
        if (size == 0) return KDB_OPEN_READ;
        kdbFreeSlot(slot);
        if (slotOut) *slotOut = -1;
        return KDB_OPEN_READ_ERROR;
    }
    std::vector<char> buffer;
    try {
        // One byte more than the file, for the terminator that ends the line scan.
        buffer.resize((size_t)size + 1);
    } catch (...) {
        CloseHandle(f);
        kdbFreeSlot(slot);
        if (slotOut) *slotOut = -1;
        return KDB_OPEN_NO_MEMORY;
    }
    DWORD got = 0;
    BOOL ok = ReadFile(f, buffer.data(), size, &got, nullptr);
    CloseHandle(f);
    if (!ok) {
        kdbFreeSlot(slot);
        if (slotOut) *slotOut = -1;
        return KDB_OPEN_READ_ERROR;
    }
    // Placed by the number of bytes really read, which may be below the size asked for earlier.
    buffer[got] = 0;
    // A NUL inside the file ends the text, as a C reader of the buffer would see it.
    for (char *line = buffer.data(); line && *line;) {
        char *lf = strchr(line, '\n');
        if (lf) *lf = 0;
        // A line that means nothing gives 0 and is passed over; a nonzero result is a failed
        // store. kdbClose is used here because the slot may already own values and blocks.
        if (kdbPutLine(line) != 0) {
            kdbClose(slot);
            if (slotOut) *slotOut = -1;
            return KDB_OPEN_NO_MEMORY;
        }
        line = lf ? lf + 1 : nullptr;
    }
    if (count > 0) kdbGetItems(slot, items, count);
    return KDB_OPEN_READ;
}

int kdbClose(int slot)
{
    if (!kdbSlotValid(slot)) return -1;
    KdbSlot *s = &gKdbSlots[slot];
    // Values go before the structures that hold their handles, and kdbFreeSlot comes last because
    // it clears the pointers the other two need.
    kdbFreeDcodeValues(s);
    kdbFreeBlockChain(s);
    kdbFreeSlot(slot);
    return 0;
}

int kdbPut(int isKeyword, const char *key, const char *value)
{
    KdbSlot *s = kdbCurrent();
    if (!s) return 1;
    if (!key || !key[0]) return 0;
    if (!value) value = "";
    int32_t need = kdbValueBlockSize(strlen(value));
    if (!isKeyword) {
        long n = kdbKeyNumber(key);
        // A number outside the range falls through and is stored as an ordinary keyword entry
        // under its full text.
        if (n >= KDB_DCODE_FIRST && n <= KDB_DCODE_LAST) {
            s->dcodeCursor = (int32_t)(n - KDB_DCODE_FIRST);
            KdbDcodePair *pair = &s->dcodeAddr[n - KDB_DCODE_FIRST];
            if (!kdbEnsureValueBlock(&pair->capacity, &pair->value, need)) return 1;
            return kdbStoreValue(pair->value, value) ? 0 : 1;
        }
    }
    int32_t hash = 0;
    // Looking first keeps a key to one entry: a repeated line in a file replaces the earlier
    // value, or adds to it for FILLED_SHX.
    KdbEntry *e = kdbFindKey(key, &hash, 0);
    if (!e) {
        size_t keyLen = strlen(key);
        if (keyLen > (size_t)KDB_MAX_ENTRY_UNITS * KDB_UNIT_BYTES) return 1;
        // Room for the 20-byte entry, the key and its terminator, in whole units. "SCALE" needs 26
        // bytes, and (20 + 5 + 1 + 16) / 16 gives 2 units, or 32 bytes.
        int32_t units = (int32_t)((20 + keyLen + 1 + 16) / 16);
        e = kdbAllocUnits(s, units);
        if (!e) return 1;
        // The offset counts from the start of the block, not from the entry, so it stays right
        // when the block moves.
        int32_t offset = (int32_t)(reinterpret_cast<uint8_t *>(e) - s->currentAddr) + 20;
        memcpy(s->currentAddr + offset, key, keyLen + 1);
        e->nameOffset = offset;
        e->hash = hash ? hash : kdbHash(key);
        e->capacity = 0;
        e->valueHandle = nullptr;
    }
    if (strcmp(key, KDB_FILLED_SHX) == 0) return kdbPutFilledShx(e, value) ? 0 : 1;
    if (!kdbEnsureValueBlock(&e->capacity, &e->valueHandle, need)) return 1;
    return kdbStoreValue(e->valueHandle, value) ? 0 : 1;
}

// A key with a hash is searched for in all blocks. With iterate set, "*" goes back to the first
// entry and an empty key gives the next one. The result holds just until another block becomes
// current, and a keyed search between two steps can move the iteration to another block.
KdbEntry *kdbFindKey(const char *key, int32_t *hashOut, int iterate)
{
    KdbSlot *s = kdbCurrent();
    int32_t hash = kdbHash(key ? key : "");
    if (hashOut) *hashOut = hash;
    if (!s || !s->firstBlock) return nullptr;
    if (hash != 0) {
        if (!s->currentBlock && !kdbSetCurrentBlock(s, s->firstBlock)) return nullptr;
        HGLOBAL start = s->currentBlock;
        if (KdbEntry *e = kdbSearchBlock(s, key, hash)) return e;
        // The block already searched is left out of the walk, which otherwise runs from the first
        // block to the last.
        HGLOBAL b = (start != s->firstBlock) ? s->firstBlock : kdbNextBlockOf(start);
        while (b) {
            if (b != start) {
                if (!kdbSetCurrentBlock(s, b)) return nullptr;
                if (KdbEntry *e = kdbSearchBlock(s, key, hash)) return e;
            }
            b = kdbNextBlockOf(b);
        }
        return nullptr;
    }
    if (!iterate) return nullptr;
    if (key && key[0] == '*') {
        if (!kdbSetCurrentBlock(s, s->firstBlock)) return nullptr;
        kdbHeader(s)->cursor = 2;
    } else if (!s->currentAddr) {
        return nullptr;
    }
    for (;;) {
        KdbBlockHeader *hdr = kdbHeader(s);
        // At the end of a block the walk moves on and resets the next block's cursor, which may
        // still stand where an earlier iteration left it.
        if (hdr->cursor >= hdr->used) {
            HGLOBAL next = hdr->next;
            if (!next || !kdbSetCurrentBlock(s, next)) return nullptr;
            kdbHeader(s)->cursor = 2;
            continue;
        }
        KdbEntry *e = kdbEntryAt(s->currentAddr, hdr->cursor);
        if (e->units <= 0) {
            hdr->cursor = hdr->used;
            continue;
        }
        // Advanced before returning, so the next call starts behind this entry even if its value
        // is deleted meanwhile.
        hdr->cursor += e->units;
        return e;
    }
}

int kdbGetItems(int slot, KeywordItem *items, int count)
{
    for (int i = 0; i < count; ++i) {
        KeywordItem *it = &items[i];
        // Flags and defaults are settled for all items before the slot is checked, so an invalid
        // slot still leaves usable values. An item marked KDB_ITEM_FIXED keeps what its buffer
        // holds.
        it->flags &= ~KDB_ITEM_FOUND;
        if (!(it->flags & KDB_ITEM_FIXED))
            kdbCopyCut(it->value, it->size, it->defaultValue ? it->defaultValue : "");
    }
    if (!kdbSlotValid(slot)) return 0;
    gKdbCurrentSlot = slot;
    KdbSlot *s = &gKdbSlots[slot];
    for (int i = 0; i < count; ++i) {
        KeywordItem *it = &items[i];
        if (!it->key) continue;
        HGLOBAL h = nullptr;
        if (it->isKeyword) {
            KdbEntry *e = kdbFindKey(it->key, nullptr, 0);
            if (e) h = e->valueHandle;
        } else if (it->key[0] == '*') {
            // "*" asks for the first D-code that has a value, in order of number.
            for (int n = 0; n < KDB_DCODE_PAIRS && !h; ++n) h = s->dcodeAddr[n].value;
        } else {
            long n = kdbKeyNumber(it->key);
            if (n >= KDB_DCODE_FIRST && n <= KDB_DCODE_LAST) h = s->dcodeAddr[n - KDB_DCODE_FIRST].value;
        }
        if (h && kdbCopyValueOut(it, h)) it->flags |= KDB_ITEM_FOUND;
    }
    return 0;
}

int kdbPutItems(int slot, KeywordItem *items, int count)
{
    if (!kdbSlotValid(slot)) return 1;
    gKdbCurrentSlot = slot;
    KdbSlot *s = &gKdbSlots[slot];
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        KeywordItem *it = &items[i];
        if (!it->key || !it->key[0]) continue;
        const char *value = it->value ? it->value : "";
        if (value[0]) {
            // A failure is remembered but does not stop the loop, so the remaining items are still
            // stored.
            if (kdbPut(it->isKeyword, it->key, value) != 0) failed = 1;
            continue;
        }
        // An empty value deletes the line; a keyword entry keeps its place.
        long n = it->isKeyword ? 0 : kdbKeyNumber(it->key);
        if (!it->isKeyword && n >= KDB_DCODE_FIRST && n <= KDB_DCODE_LAST) {
            KdbDcodePair *pair = &s->dcodeAddr[n - KDB_DCODE_FIRST];
            s->dcodeCursor = (int32_t)(n - KDB_DCODE_FIRST);
            if (pair->value) GlobalFree(pair->value);
            pair->value = nullptr;
            pair->capacity = 0;
        } else if (KdbEntry *e = kdbFindKey(it->key, nullptr, 0)) {
            if (e->valueHandle) GlobalFree(e->valueHandle);
            // The entry stays in its block without a value. Writing and iteration pass over it,
            // and a later kdbPut of the same key gives it a new value block.
            e->valueHandle = nullptr;
            e->capacity = 0;
        }
    }
    return failed;
}

int kdbNextItem(int slot, KeywordItem *item)
{
    // -1 goes on with the slot already selected. The key buffer is then emptied, because a "*"
    // still standing in it would start the iteration over.
    if (slot != -1) {
        if (!kdbSlotValid(slot)) return 1;
        gKdbCurrentSlot = slot;
    } else if (item->flags & KDB_ITEM_RETURN_KEY) {
        if (item->key) item->key[0] = 0;
    }
    KdbSlot *s = kdbCurrent();
    if (!s) return 1;
    if (!item->isKeyword) {
        if (item->key && item->key[0] == '*') s->dcodeCursor = 0;
        for (int32_t n = s->dcodeCursor < 0 ? 0 : s->dcodeCursor; n < KDB_DCODE_PAIRS; ++n) {
            HGLOBAL h = s->dcodeAddr[n].value;
            if (!h || !kdbCopyValueOut(item, h)) continue;
            char key[16];
            snprintf(key, sizeof key, "D%d", n + KDB_DCODE_FIRST);
            kdbReturnKey(item, key);
            // The cursor goes one past the pair returned, so the next call does not give it again.
            s->dcodeCursor = n + 1;
            return 0;
        }
        // Parks the cursor at the end, so further calls give 1 at once until a "*" restarts the
        // iteration.
        s->dcodeCursor = KDB_DCODE_PAIRS;
        return 1;
    }
    const char *key = item->key ? item->key : "";
    std::string start = key[0] == '*' ? "*" : "";
    for (;;) {
        KdbEntry *e = kdbFindKey(start.c_str(), nullptr, 1);
        if (!e) return 1;
        // After the first step the loop asks for the next entry; keeping the "*" would return to
        // the first one forever when that has no value.
        start.clear();
        if (!e->valueHandle) continue;
        if (!kdbCopyValueOut(item, e->valueHandle)) continue;
        kdbReturnKey(item, kdbEntryKey(s->currentAddr, e));
        return 0;
    }
}

int kdbWrite(int slot, const char *path)
{
    if (!kdbSlotValid(slot)) return KDB_WRITE_NOT_OPEN;
    KdbSlot *s = &gKdbSlots[slot];
    std::string text;
    try {
        // The whole text is built before a file is touched, so a slot that cannot be formatted
        // leaves nothing on disk.
        if (!kdbFormat(s, text)) return KDB_WRITE_ERROR;
    } catch (...) {
        return KDB_WRITE_ERROR;
    }

    // The temporary file is created exclusively, so that nobody's file is ever truncated.
    char temp[MAX_PATH];
    HANDLE f = INVALID_HANDLE_VALUE;
    DWORD err = 0;
    // Tries ".0" to ".999" in place of the path's extension. The temporary file thus lies in the
    // target's directory, and the final rename does not have to cross volumes.
    for (int n = 0; n <= 999; ++n) {
        char ext[8];
        snprintf(ext, sizeof ext, ".%d", n);
        if (strlen(path) + sizeof ext >= MAX_PATH) return KDB_WRITE_ERROR;
        pathReplaceExt(temp, path, ext);
        if (kdbFileExists(temp)) continue;
        f = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) break;
        err = GetLastError();
        // Another program may take the name between the test and the creation; the next number is
        // then tried. Any other error would recur for each name, so it ends the attempt.
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return kdbWriteErrorCode(err);
    }
    if (f == INVALID_HANDLE_VALUE) return KDB_WRITE_ERROR;

    BOOL ok = TRUE;
    const char *p = text.data();
    size_t left = text.size();
    while (ok && left > 0) {
        // A single write takes a 32-bit length, so a longer text goes out in pieces of at most
        // 0x40000000 bytes.
        DWORD chunk = left > 0x40000000u ? 0x40000000u : (DWORD)left;
        ok = gKdbWriteSeam(f, p, chunk);
        p += chunk;
        left -= chunk;
    }
    // The data is pushed to disk before the rename, so the original is not replaced by a file
    // whose contents are still in a cache.
    if (ok) ok = FlushFileBuffers(f);
    // Fetched before CloseHandle, which could overwrite it. A close error counts just when
    // everything before it succeeded, so the first cause is the one reported.
    if (!ok) err = GetLastError();
    if (!CloseHandle(f) && ok) {
        ok = FALSE;
        err = GetLastError();
    }
    if (!ok) {
        DeleteFileA(temp);
        return kdbWriteErrorCode(err);
    }
    // One rename replaces the original; when it fails, the original is left as it was.
    if (!MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temp);
        return KDB_WRITE_NOT_REPLACED;
    }
    return KDB_WRITE_OK;
}
