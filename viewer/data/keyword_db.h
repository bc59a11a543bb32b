// Keyword database: the engine behind aperture files. A file is read whole into one of
// four slots that keep D-code lines (D10..D9999, found by index) apart from keyword lines
// (hashed entries packed into 8 KB blocks); items are fetched and stored by key, and the
// slot is written back through an exclusive temporary file that replaces the original by
// a rename. Keys the viewer does not know are carried along unchanged.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

constexpr int KDB_SLOTS = 4;
constexpr int KDB_DCODE_FIRST = 10;
constexpr int KDB_DCODE_LAST = 9999;
constexpr int KDB_DCODE_PAIRS = 10000;
constexpr int KDB_BLOCK_BYTES = 8192;
constexpr int KDB_UNIT_BYTES = 16;
constexpr int KDB_BLOCK_UNITS = KDB_BLOCK_BYTES / KDB_UNIT_BYTES;
constexpr int KDB_MAX_ENTRY_UNITS = 510;
constexpr int KDB_FILLED_SHX_BYTES = 1024;

// KeywordItem flags.
constexpr uint32_t KDB_ITEM_FIXED = 0x01;       // kdbGetItems leaves the value alone
constexpr uint32_t KDB_ITEM_FOUND = 0x02;       // set when the database held the key
constexpr uint32_t KDB_ITEM_RETURN_KEY = 0x20;  // an iteration writes the key found back

// kdbOpen results.
constexpr int KDB_OPEN_READ = 1;
constexpr int KDB_OPEN_READ_ERROR = 0;
constexpr int KDB_OPEN_NO_MEMORY = -1;
constexpr int KDB_OPEN_NO_SLOT = -2;
constexpr int KDB_OPEN_NOT_FOUND = -3;
constexpr int KDB_OPEN_DENIED = -4;
constexpr int KDB_OPEN_SHARING = -5;

// kdbWrite results.
constexpr int KDB_WRITE_OK = 0;
constexpr int KDB_WRITE_DISK_FULL = 1;
constexpr int KDB_WRITE_NOT_REPLACED = 2;
constexpr int KDB_WRITE_ERROR = 3;
constexpr int KDB_WRITE_NOT_OPEN = -1;

// A caller's descriptor of one value to fetch or store.
struct KeywordItem {
    char *key;                 // key; "*" starts an iteration
    int32_t isKeyword;         // 1 keyword line, 0 D-code line
    char *value;               // caller's value buffer
    int32_t size;              // its size in bytes
    uint32_t flags;            // KDB_ITEM_*
    const char *defaultValue;  // put into the buffer before a lookup; null means empty
    int32_t keySize;           // size of the key buffer when an iteration returns keys
};

int kdbOpen(KeywordItem *items, int count, const char *path, int *slotOut);
int kdbClose(int slot);
int kdbWrite(int slot, const char *path);
int kdbGetItems(int slot, KeywordItem *items, int count);
int kdbPutItems(int slot, KeywordItem *items, int count);
int kdbNextItem(int slot, KeywordItem *item);
int kdbPut(int isKeyword, const char *key, const char *value);

// One keyword entry as it lies in a block: a header of five int32 fields and the key.
struct KdbEntry {
    int32_t units;
    int32_t hash;
    int32_t capacity;
    HGLOBAL valueHandle;
    int32_t nameOffset;
};

KdbEntry *kdbFindKey(const char *key, int32_t *hashOut, int iterate);
int kdbAllocSlot();
void kdbFreeSlot(int slot);
int32_t kdbHash(const char *key);

// The write of the temporary file goes through this function so that a full disk can be
// simulated; it returns TRUE when all bytes were written and sets the last error when not.
typedef BOOL (*KdbWriteFn)(HANDLE file, const void *data, DWORD length);
extern KdbWriteFn gKdbWriteSeam;
BOOL kdbDefaultWrite(HANDLE file, const void *data, DWORD length);
