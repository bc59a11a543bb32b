// Aperture table of the viewer: record blocks per D-code slot, the fixed region records,
// the extended records sorted by id, custom apertures, string and fill-name tables and the
// aperture file's header settings. Loaded from and stored into the keyword database slot
// gAptDb; all state is global and touched on the GUI thread only.
#include "viewer/data/aperture_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "common/app_services.h"
#include "common/filestream.h"
#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/sys/profile.h"
#include "platform/win/messagebox.h"
#include "viewer/data/aperture_sniff.h"
#include "viewer/data/data_seams.h"
#include "viewer/data/layout_db.h"

// Keeps the viewer's apertures in memory and moves them between the keyword database, the aperture
// file's header and the settings file. aptOpenFile only chooses the file and marks it as changed;
// aptLoadTable then reads the header, drops the old tables and passes each D-code line through the
// shared buffers gAptLineKey and gAptLineValue to aptParseLine. Records are movable memory blocks
// that refer to strings, fill names and custom entries by index, so these tables must be emptied
// together. aptStoreTable goes the other way, writing lines that aptParseLine can read back.
const char *const gAptTypeNames[APT_TYPE_NAME_COUNT] = {
    "Round",   "Square", "Rect",   "Donut", "Poex", "Target",    "Thermal", "Thmsq",
    "Octagon", "Oblong", "Custom", "Poin",  "",     "DCPointer", "Extended"};

// Value-initialised ({}), so that the tables are constant-initialised into zeroed storage: a
// default-initialised one leaves members indeterminate, and the compiler then sets the handles
// at start-up, touching every page of the 3.6 MB custom table.
HGLOBAL gApertureTable[APT_TABLE_SIZE]{};
// One past the last extended record. The handles from APT_EXT_FIRST up to here have no gaps and
// are sorted by id.
int32_t gExtApertureEnd;
AptStringTable gAptStrings{};
AptStringTable gAptFillNames{};
// Blocks given back by aptReleaseRecord, waiting for aptAllocRecord to hand them out again.
HGLOBAL gAptRecordFreeList[APT_SLOTS]{};
CustomApertureEntry gCustomApertureTable[APT_CUSTOM_MAX]{};
int32_t gCustomApertureCount;
int32_t gAptUsed[APT_SLOTS];

namespace {
// Custom entries at and beyond this index were never filled since the table was last cleared,
// so clearing can stop here instead of going over the whole table.
int gAptCustomFilled = 0;
}  // namespace

char gAptUnits[16], gAptFormat[16], gAptSuppressLeading[16], gAptSuppressTrailing[16], gAptSuppressCr[16],
    gAptArcRes[16], gAptArcSag[16], gAptCirAng[16], gAptAbsolute[16], gAptFlash[16], gAptMacFile[260],
    gAptTUnit[16];
char gAptLineKey[APT_LINE_KEY_BYTES];
char gAptLineValue[APT_LINE_VALUE_BYTES];

namespace {

char kAptKeyUnits[] = "APTUNITS", kAptKeyFormat[] = "FORMAT", kAptKeyLeading[] = "SUPPRESS LEADING",
     kAptKeyTrailing[] = "SUPPRESS TRAILING", kAptKeyCr[] = "SUPPRESS CR", kAptKeyArcRes[] = "ARCRES",
     kAptKeyArcSag[] = "ARCSAG", kAptKeyCirAng[] = "CIRANG", kAptKeyAbsolute[] = "ABSOLUTE",
     kAptKeyFlash[] = "FLASH", kAptKeyMacFile[] = "MACFILE", kAptKeyTUnit[] = "TUNIT";

// Header items taken from the settings file when the aperture file lacks them.
const bool APT_HEADER_FROM_SETTINGS[APT_HEADER_COUNT] = {true,  true, false, false, false, true,
                                                         false, true, true,  true,  true,  true};
// Position of FORMAT in gAptHeader; it must follow any reordering of that array.
constexpr int APT_HEADER_FORMAT = 1;
constexpr int APT_HEADER_LEADING = 2;
constexpr int APT_HEADER_CR = 4;
const char *const APT_SETTINGS_SECTION = "Aperture";

// Cuts the text to fit and always ends it, except that a size of 0 leaves dst untouched. The two
// buffers must not overlap.
void aptCopyCut(char *dst, size_t size, const char *src)
{
    if (!size) return;
    size_t n = strlen(src);
    if (n >= size) n = size - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

// Stops at the first character that is not a digit and sticks at 1000000000, so the result and its
// negative both fit an int32_t. Text without a leading digit gives 0.
long aptDigits(const char *p)
{
    long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > 1000000000L) return 1000000000L;
    }
    return n;
}

// Decimal number (sign allowed) without overflow.
int32_t aptDecimal(const char *p)
{
    char *end = nullptr;
    long v = strtol(p, &end, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

// Reads only the leading number: "0.02,45" gives 0.02, which aptSetRecord relies on for its
// thermal text.
double aptReal(const char *p) { return p ? strtod(p, nullptr) : 0.0; }

void aptFormatFromDb() { kdbGetItems(gAptDb, &gAptHeader[APT_HEADER_FORMAT], 1); }

int aptLowMemory(HWND owner) { return gDataLowMemoryWarning(owner, nullptr); }

bool aptStringEmpty(HGLOBAL h)
{
    GlobalLockGuard lock(h);
    const char *p = lock.get<const char>();
    return !p || p[0] == 0;
}

// Returns a copy, so the caller holds no lock. A bad index, a null entry and an empty text all
// look the same: an empty string.
std::string aptStringAt(const AptStringTable &t, int index)
{
    if (index < 0 || index >= t.count || !t.entry[index]) return std::string();
    GlobalLockGuard lock(t.entry[index]);
    const char *p = lock.get<const char>();
    return p ? std::string(p) : std::string();
}

// Emptying an entry is how it is given up. The block and its index stay, so the other indexes
// remain valid, and aptAddString may refill it.
void aptEmptyString(AptStringTable &t, int index)
{
    if (index < 0 || index >= t.count || !t.entry[index]) return;
    GlobalLockGuard lock(t.entry[index]);
    if (auto *p = lock.get<char>()) p[0] = 0;
}

bool aptHasDirectory(const char *path)
{
    char head[MAX_PATH], dir[MAX_PATH];
    aptCopyCut(head, sizeof head, path);
    pathSplit(head, dir, nullptr);
    return dir[0] != 0;
}

// Index of the type name in gAptTypeNames, -1 when unknown ("Extended" is a DCPointer).
int aptTypeIndex(const char *name)
{
    if (!name || !name[0]) return -1;
    if (strcmp(name, "Extended") == 0) return APT_DCPOINTER;
    // Index 12 is the empty placeholder name, and the last name was already mapped to
    // APT_DCPOINTER above.
    for (int i = 0; i < APT_TYPE_NAME_COUNT - 1; ++i)
        if (i != 12 && strcmp(gAptTypeNames[i], name) == 0) return i;
    return -1;
}

// Extended records: inserts a new zero-filled block behind the records with the same id.
HGLOBAL aptInsertExtended(int32_t id)
{
    if (gExtApertureEnd < APT_EXT_FIRST) gExtApertureEnd = APT_EXT_FIRST;
    if (gExtApertureEnd > APT_EXT_LAST) return nullptr;
    int pos = APT_EXT_FIRST;
    // Stops at the first larger id. With 10001, 10005, 10005, 10020 in the table, a new 10005 goes
    // in at the fourth place, behind its equals.
    while (pos < gExtApertureEnd) {
        GlobalLockGuard lock(gApertureTable[pos]);
        ApertureRecord *rec = lock.get<ApertureRecord>();
        if (rec && rec->tool > id) break;
        ++pos;
    }
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ApertureRecord));
    if (!h) return nullptr;
    // Opens the gap by moving handles only; the blocks stay where they are. The limit test at the
    // top leaves room for the one handle that moves past the old end.
    memmove(&gApertureTable[pos + 1], &gApertureTable[pos],
            sizeof(HGLOBAL) * (size_t)(gExtApertureEnd - pos));
    gApertureTable[pos] = h;
    ++gExtApertureEnd;
    // The new record's tool is still 0. The caller must store the id there before the next
    // insertion, because the search above compares these values.
    return h;
}

// Items of a "DCPointer" list: "layer,dcode;layer,dcode;...".
template <class Fn>
void aptWalkList(const std::string &list, Fn fn)
{
    // Calls fn with each item's text and its position from 0 until fn returns false. An empty list
    // gives one call with an empty item, and so does the place behind a closing ';'.
    size_t start = 0;
    int position = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        if (!fn(list.substr(start, end - start), position)) return;
        if (end == list.size()) return;
        start = end + 1;
        ++position;
    }
}

// Builds the text that follows the key, in the word order aptParseLine expects: size or fill name,
// "d" or "f", type name, then sizes or a string, then an optional group in parentheses. A change
// to the order here needs the same change there.
std::string aptRecordValue(const ApertureRecord &r, bool extended)
{
    std::string v;
    char num[64];
    if (r.fillIndex >= 0) {
        v = aptStringAt(gAptFillNames, r.fillIndex) + " f ";
    } else {
        v = std::string(numFormatScaled(r.sizeX, gAptScale)) + " d ";
    }
    const char *typeName = (r.type >= 0 && r.type < APT_TYPE_NAME_COUNT) ? gAptTypeNames[r.type] : "";
    v += typeName;
    v += ' ';
    // Only a Custom record uses the string form among the extended ones; other extended types are
    // written with their sizes.
    bool stringForm = extended ? r.type == APT_CUSTOM : (r.type == APT_CUSTOM || r.type == APT_DCPOINTER);
    if (!stringForm) {
        v += numFormatScaled(r.sizeX, gAptScale);
        v += ' ';
        // The three values are joined by commas into one word, so the tool group still starts at
        // the sixth word, as it does for the other sized types. The last value is a plain real and
        // is not scaled.
        if (r.type == APT_THERMAL) {
            char y[64], p2[64];
            numFormatScaledTo(r.sizeY, gAptScale, y);
            numFormatScaledTo(r.param2, gAptScale, p2);
            numFormatReal(r.param3, 0.00001, num, 16);
            v += std::string(y) + "," + p2 + "," + num;
        } else {
            v += numFormatScaled(r.sizeY, gAptScale);
        }
        v += ' ';
    } else if (r.stringIndex >= 0) {
        std::string s = aptStringAt(gAptStrings, r.stringIndex);
        v += s;
        // The "0" behind an "@" reference fills the fifth word, so that an orientation group
        // starts at the sixth, where aptParseLine looks for it.
        bool macroRef = !s.empty() && s[0] == '@';
        v += macroRef ? " 0 " : " ";
        // The orientation read from the file goes back with it.
        if (macroRef && r.type == APT_CUSTOM && r.sizeY >= 0 && r.sizeY < gCustomApertureCount &&
            gCustomApertureTable[r.sizeY].orientation != 0) {
            // For a Custom record, sizeY is an index into gCustomApertureTable, not a length.
            snprintf(num, sizeof num, "( R%d ) ", gCustomApertureTable[r.sizeY].orientation);
            v += num;
        }
    }
    // A D-code record gives tool and drill size, as in "( T5 0.03 )". An extended record keeps its
    // id in tool and its tool number in drillSize, so it writes the number alone, as in "( T5 )".
    if (!extended && r.tool != 0) {
        snprintf(num, sizeof num, "( T%d ", r.tool);
        v += num;
        v += numFormatScaled(r.drillSize, gAptScale);
        v += " )";
    } else if (extended && r.drillSize != 0) {
        snprintf(num, sizeof num, "( T%d )", r.drillSize);
        v += num;
    }
    return v;
}

// A copy, so aptStoreTable can change the flags without touching gAptHeader. The copy still points
// to the shared line buffers.
KeywordItem aptDcodeItem() { return gAptHeader[APT_ITEM_DCODE_LINE]; }

}  // namespace

// The first APT_HEADER_COUNT entries are the header settings, in the same order as
// APT_HEADER_FROM_SETTINGS. The last two both read into gAptLineKey and gAptLineValue, so a line
// must be parsed before the next one is fetched.
KeywordItem gAptHeader[APT_HEADER_COUNT + 2] = {
    {kAptKeyUnits, 1, gAptUnits, sizeof gAptUnits, 0, "inch", 0},
    {kAptKeyFormat, 1, gAptFormat, sizeof gAptFormat, 0, "3.4", 0},
    {kAptKeyLeading, 1, gAptSuppressLeading, sizeof gAptSuppressLeading, 0, "off", 0},
    {kAptKeyTrailing, 1, gAptSuppressTrailing, sizeof gAptSuppressTrailing, 0, "off", 0},
    {kAptKeyCr, 1, gAptSuppressCr, sizeof gAptSuppressCr, 0, "off", 0},
    {kAptKeyArcRes, 1, gAptArcRes, sizeof gAptArcRes, 0, "9.0", 0},
    {kAptKeyArcSag, 1, gAptArcSag, sizeof gAptArcSag, 0, "0.0", 0},
    {kAptKeyCirAng, 1, gAptCirAng, sizeof gAptCirAng, 0, "360", 0},
    {kAptKeyAbsolute, 1, gAptAbsolute, sizeof gAptAbsolute, 0, "on", 0},
    {kAptKeyFlash, 1, gAptFlash, sizeof gAptFlash, 0, "on", 0},
    {kAptKeyMacFile, 1, gAptMacFile, sizeof gAptMacFile, 0, "", 0},
    {kAptKeyTUnit, 1, gAptTUnit, sizeof gAptTUnit, 0, "inch", 0},
    {gAptLineKey, 0, gAptLineValue, sizeof gAptLineValue, KDB_ITEM_RETURN_KEY, nullptr, APT_LINE_KEY_BYTES},
    {gAptLineKey, 1, gAptLineValue, sizeof gAptLineValue, KDB_ITEM_RETURN_KEY, nullptr, APT_LINE_KEY_BYTES},
};

// Stored lengths are real lengths multiplied by this factor and rounded; see aptScaled.
int32_t gAptScale = APT_SCALE;
int32_t gAptUnitsInch = 1;
char gAptPath[260];
// 0 until a file is chosen, 1 when the chosen file existed, 2 when aptOpenFile created it.
int32_t gAptFileState;
int32_t gAptDb = -1;
// Set by aptOpenFile and cleared by aptLoadTable once the header of the new file has been read.
int32_t gAptFileChanged;
int32_t gAptExtendedPending;
int32_t gAptOpenRefused;
int32_t gAptOpenFromLayerDialog;

// Rounds halves away from zero: a product of 12.5 gives 13 and -12.5 gives -13. NaN becomes 0 and
// values out of range stop at the limits, since converting them to an integer directly would be
// undefined.
int32_t aptScaled(double v)
{
    double p = v * (double)gAptScale;
    if (std::isnan(p)) return 0;
    p = p >= 0 ? p + 0.5 : p - 0.5;
    if (p >= 2147483647.0) return INT32_MAX;
    if (p <= -2147483648.0) return INT32_MIN;
    return (int32_t)p;
}

// Copies the record under the lock, so the caller may go on to change tables. True means only that
// a block exists; whether the record counts is for the caller to read from inUse.
bool aptGetRecord(int index, ApertureRecord *out)
{
    if (index < 0 || index >= APT_TABLE_SIZE) return false;
    GlobalLockGuard lock(gApertureTable[index]);
    ApertureRecord *rec = lock.get<ApertureRecord>();
    if (!rec) return false;
    *out = *rec;
    return true;
}

const char *aptStringText(const AptStringTable *table, int index, char *out, size_t outSize)
{
    aptCopyCut(out, outSize, aptStringAt(*table, index).c_str());
    return out;
}

// ---- Opening and loading -------------------------------------------------------------------

int aptOpenFile(HWND owner, const char *settingsPath, const char *aptPath)
{
    // Each way out that refuses the new file puts this path back, so gAptPath keeps naming the
    // file that is still loaded.
    char previous[sizeof gAptPath];
    memcpy(previous, gAptPath, sizeof previous);
    if (aptPath) {
        aptCopyCut(gAptPath, sizeof gAptPath, aptPath);
    } else {
        gAptOpenRefused = 0;
        static const char filter[] = "Aperature Files (*.APT)\0*.apt\0All Files (*.*)\0*.*\0";
        if (!gDataOpenFileDialog(HINSTANCE(), owner, 599, gAptPath, "apt", filter,
                                 DATA_OFN_HIDEREADONLY | DATA_OFN_FILEMUSTEXIST | DATA_OFN_CREATEPROMPT,
                                 gLastWorkDir)) {
            memcpy(gAptPath, previous, sizeof gAptPath);
            gAptOpenRefused = 1;
            return 0;
        }
        // Only a file picked in the dialog is sniffed; a path passed in by the caller is taken as
        // it is. A name that does not exist yet goes on to be created below.
        if (GetFileAttributesA(gAptPath) != INVALID_FILE_ATTRIBUTES &&
            aptSniffListFormat(gAptPath) != APT_SNIFF_OWN) {
            char name[MAX_PATH];
            pathSplit(gAptPath, nullptr, name);
            const char *fmt =
                gAptOpenFromLayerDialog
                    ? "%s\r\nis not an Halvorin aperture file.\r\nTo generate an Halvorin aperture file from this "
                      "file, do the following:\r\n\r\n1. Hit \"OK\" button to save current changes or \"Cancel\" "
                      "to disregard.\r\n2. Go to \"Tools/Aperture Generator...\".\r\n3. Browse for %s, convert it "
                      "and then exit Aperture Generator.\r\n4. Go to \"File/Layer...\" and hit \"Apt File..\" "
                      "button again.\r\n5. When prompted for the aperture file, provide the converted Halvorin "
                      "file."
                    : "%s\r\nis not an Halvorin aperture file.\r\nTo generate an Halvorin aperture file from this "
                      "file, do the following:\r\n\r\n1. Go to \"Tools/Aperture Generator...\".\r\n2. Browse for "
                      "%s, convert it and then exit Aperture Generator.\r\n3. Return to \"File/Open...\" and "
                      "select the gerber file(s) again.\r\n4. When prompted for the aperture file, provide the "
                      "converted Halvorin file.";
            // The format's own length plus both texts is always enough, because each "%s" they
            // replace is counted too. The surplus is cut off by the resize.
            std::string hint(strlen(fmt) + strlen(gAptPath) + strlen(name) + 1, '\0');
            int n = snprintf(hint.data(), hint.size(), fmt, gAptPath, name);
            hint.resize(n > 0 ? (size_t)n : 0);
            // The previous file stays current, so its path stays too.
            memcpy(gAptPath, previous, sizeof gAptPath);
            gAptOpenRefused = 1;
            gDataModelessMsgBox(hint.c_str());
            return 0;
        }
    }
    // The old header values still stand in gAptHeader at this point, so they are saved as defaults
    // before the old database goes. The new file is not read here; gAptFileChanged leaves that to
    // aptLoadTable.
    if (GetFileAttributesA(gAptPath) != INVALID_FILE_ATTRIBUTES) {
        if (gAptFileState != 0) {
            aptWriteIniDefaults(settingsPath);
            kdbClose(gAptDb);
            gAptDb = -1;
        }
        gAptFileState = 1;
        gAptFileChanged = 1;
        return 1;
    }
    // Reached only for a file that was not found. Opening it for writing creates it empty and
    // shows that the place can be written.
    HANDLE f = CreateFileA(gAptPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        std::string text = std::string("Cannot open file ") + gAptPath + ".";
        memcpy(gAptPath, previous, sizeof gAptPath);
        MessageBoxA(owner, text.c_str(), nullptr, MB_ICONWARNING);
        return 0;
    }
    // Done only after the creation has succeeded, so a failure above leaves the old database open
    // and usable.
    if (gAptFileState != 0) {
        aptWriteIniDefaults(settingsPath);
        kdbClose(gAptDb);
        gAptDb = -1;
    }
    // From here on the new path is the current file; the handle was needed only to create it.
    gAptFileState = 2;
    gAptFileChanged = 1;
    CloseHandle(f);
    return 1;
}

// Saves all header values, in the section from which aptLoadHeader fills in what a later aperture
// file lacks.
void aptWriteIniDefaults(const char *settingsPath)
{
    for (int i = 0; i < APT_HEADER_COUNT; ++i)
        WritePrivateProfileStringA(APT_SETTINGS_SECTION, gAptHeader[i].key, gAptHeader[i].value,
                                   settingsPath);
}

// Builds each header value in layers: the built-in default, then the file, then the settings file
// for some items the file lacks. Returns 1 only when the file was read and gOptPreserveApt is off;
// after 0 the header values are still filled in and can be used.
int aptLoadHeader(HWND owner, const char *settingsPath)
{
    for (int i = 0; i < APT_HEADER_COUNT; ++i) {
        KeywordItem &it = gAptHeader[i];
        // Cleared before opening, so that KDB_ITEM_FOUND afterwards tells about this file and not
        // the previous one.
        it.flags = 0;
        aptCopyCut(it.value, (size_t)it.size, it.defaultValue ? it.defaultValue : "");
    }
    // These two start as "on" in spite of the "off" in the array, and they are not among the items
    // taken from the settings file.
    aptCopyCut(gAptSuppressLeading, sizeof gAptSuppressLeading, "on");
    aptCopyCut(gAptSuppressCr, sizeof gAptSuppressCr, "on");

    // A database still open from an earlier load of the same file would hold a slot for good.
    if (gAptDb >= 0) kdbClose(gAptDb);
    gAptDb = -1;
    int slot = -1;
    int rc = kdbOpen(gAptHeader, APT_HEADER_COUNT, gAptPath, &slot);
    gAptDb = slot;

    bool incomplete = false;
    for (int i = 0; i < APT_HEADER_COUNT; ++i) {
        KeywordItem &it = gAptHeader[i];
        // Both SUPPRESS LEADING and SUPPRESS TRAILING, as well as SUPPRESS CR and ARCSAG, are
        // passed over here: when the file lacks them they keep their starting value and do not
        // mark the header incomplete.
        if (!APT_HEADER_FROM_SETTINGS[i] || (it.flags & KDB_ITEM_FOUND)) continue;
        incomplete = true;
        std::string buf((size_t)it.size, '\0');
        // The empty fallback makes a missing setting visible as an empty buffer, in which case the
        // built-in default stays.
        GetPrivateProfileStringA(APT_SETTINGS_SECTION, it.key, "", buf.data(), (DWORD)it.size, settingsPath);
        if (buf[0]) aptCopyCut(it.value, (size_t)it.size, buf.c_str());
    }
    if (GetFileAttributesA(gAptPath) == INVALID_FILE_ATTRIBUTES) {
        aptCopyCut(gAptSuppressLeading, sizeof gAptSuppressLeading, "on");
        aptCopyCut(gAptSuppressCr, sizeof gAptSuppressCr, "on");
    }
    // Ends before the switch, so with this option the file is not completed and no message about a
    // failed opening is shown.
    if (gOptPreserveApt) return 0;
    switch (rc) {
    case KDB_OPEN_READ:
        // Writes the completed header back, so that the next load finds these items in the file
        // itself.
        if (incomplete) {
            kdbPutItems(gAptDb, gAptHeader, APT_HEADER_COUNT);
            kdbWrite(gAptDb, gAptPath);
        }
        return 1;
    case KDB_OPEN_NO_MEMORY:
        gDataLowMemoryWarning(owner, "Default values for aperture file are used.");
        return 0;
    case KDB_OPEN_READ_ERROR:
        MessageBoxA(owner, "File reading error. Default values are used.", nullptr, MB_ICONWARNING);
        return 0;
    case KDB_OPEN_NOT_FOUND:
        return 0;
    default:
        MessageBoxA(
            owner,
            "Database error. Default values are used. Any changes cannot be saved to the aperture file.",
            nullptr, MB_ICONWARNING);
        return 0;
    }
}

// The order matters: the header first, since it opens the database; then the old tables are freed,
// and only then cleared. D-code slots are filled before the fixed records, which are made only
// where no record exists, and the extended lines come last.
void aptLoadTable(HWND owner, const char *settingsPath)
{
    if (gAptFileState != 0 && gAptFileChanged) {
        aptLoadHeader(owner, settingsPath);
        gAptFileChanged = 0;
    }
    // Freeing must come first, because aptClearTables only forgets handles and would lose the
    // blocks.
    aptFreeTables();
    aptClearTables();
    kdbGetItems(gAptDb, nullptr, 0);
    gAptUnitsInch = strcasecmp(gAptUnits, "INCH") == 0 ? 1 : 0;
    aptFormatFromDb();
    gAptScale = APT_SCALE;
    gExtApertureEnd = APT_EXT_FIRST;
    gCustomApertureCount = 0;
    for (int slot = 0; slot < APT_SLOTS; ++slot) {
        // Slot 0 is D10, slot 1 is D11 and so on; codes below 10 have no slot.
        snprintf(gAptLineKey, sizeof gAptLineKey, "D%d", slot + 10);
        kdbGetItems(gAptDb, &gAptHeader[APT_ITEM_DCODE_LINE], 1);
        aptParseLine(owner);
    }
    aptMakeFixedRecords(owner);
    aptParseExtendedLines(owner);
}

// Takes its input from gAptLineKey and gAptLineValue. "D12" fills slot 2; a number above 9999
// makes an extended record, with id 10001 for "D10001" and -10001 for "A10001". Lines with a
// foreign key, too few words or an unknown type add no usable record data.
void aptParseLine(HWND owner)
{
    const char *key = gAptLineKey;
    char c0 = key[0];
    // The digit test also keeps out header keywords that begin with the same letters, such as
    // ARCRES and ABSOLUTE.
    if (!(c0 == 'A' || c0 == 'D' || c0 == 'd') || !(key[1] >= '0' && key[1] <= '9')) return;
    long n = aptDigits(key + 1);
    if (n < 10) return;
    bool isA = c0 == 'A';
    bool extended = n > 9999;
    int index = extended ? -1 : (int)(n - 10);
    if (extended && gExtApertureEnd > APT_EXT_LAST) return;

    // An empty value takes the D-code out of use. The block stays for a later line, and its fill
    // name is emptied so that the string entry can be reused. Extended records are not touched.
    if (!gAptLineValue[0]) {
        if (!extended && gApertureTable[index]) {
            GlobalLockGuard lock(gApertureTable[index]);
            ApertureRecord *rec = lock.get<ApertureRecord>();
            if (rec) {
                rec->inUse = 0;
                if (rec->fillIndex >= 0) aptEmptyString(gAptFillNames, rec->fillIndex);
            }
        }
        return;
    }
    char text[APT_LINE_VALUE_BYTES];
    aptCopyCut(text, sizeof text, gAptLineValue);
    char *w[16] = {};
    int nw = strSplitQuoted(text, w, 16);
    // The size or fill name, the "d" or "f" mark and the type name are the least a line must have.
    if (nw < 3) return;

    HGLOBAL h;
    if (extended) {
        h = aptInsertExtended(isA ? (int32_t)-n : (int32_t)n);
        if (!h) {
            aptLowMemory(owner);
            return;
        }
        GlobalLockGuard lock(h);
        ApertureRecord *rec = lock.get<ApertureRecord>();
        // Stores the id that keeps the extended records sorted. It shares the field that holds the
        // tool number in D-code records.
        if (rec) rec->tool = isA ? (int32_t)-n : (int32_t)n;
    } else {
        if (!gApertureTable[index]) {
            gApertureTable[index] = aptAllocRecord(sizeof(ApertureRecord));
            if (!gApertureTable[index]) {
                aptLowMemory(owner);
                return;
            }
        }
        h = gApertureTable[index];
    }
    GlobalLockGuard lock(h);
    ApertureRecord *r = lock.get<ApertureRecord>();
    if (!r) return;

    int type = -1;
    // The comparison is case-sensitive, unlike that of the units. DCPointer lies beyond this range
    // and is tested separately.
    for (int i = 0; i <= APT_POIN; ++i)
        if (strcmp(w[2], gAptTypeNames[i]) == 0) {
            type = i;
            break;
        }
    if (type < 0 && strcmp(w[2], "DCPointer") == 0) type = APT_DCPOINTER;
    if (type < 0) return;
    r->inUse = 1;
    // The four types named here may stand without a size; any other type needs a fourth word.
    if (nw < 4 && type != APT_POEX && type != APT_POIN && type != APT_CUSTOM && type != APT_DCPOINTER) return;
    r->type = type;
    // No lengths are read for these. A Custom record with a string gets its table index in sizeY
    // further down.
    if (type == APT_CUSTOM || type == APT_DCPOINTER || nw < 4) {
        r->sizeX = 0;
        r->sizeY = 0;
    } else {
        double x = aptReal(w[3]);
        r->sizeX = aptScaled(x);
        const char *w4 = nw > 4 ? w[4] : nullptr;
        bool commas = w4 && strchr(w4, ',');
        if (!commas) r->sizeY = w4 ? aptScaled(aptReal(w4)) : 0;
        // Derived values for a thermal with only one length: 0.1 gives 0.065 for sizeY and 0.025
        // for param2, each scaled. A comma list replaces all three values just below.
        if (type == APT_THERMAL) {
            r->sizeY = aptScaled(x * 0.65);
            r->param2 = aptScaled(x * 0.25);
            r->param3 = 0;
        }
        if (commas) {
            // For "0.06,0.02,45" sizeY is 0.06 and param2 is 0.02, both scaled, while param3 is 45
            // unscaled. A missing second or third part gives 0.
            std::string s(w4);
            size_t c1 = s.find(',');
            size_t c2 = s.find(',', c1 + 1);
            r->sizeY = aptScaled(aptReal(s.substr(0, c1).c_str()));
            std::string second = c2 == std::string::npos ? s.substr(c1 + 1) : s.substr(c1 + 1, c2 - c1 - 1);
            r->param2 = second.empty() ? 0 : aptScaled(aptReal(second.c_str()));
            if (c2 == std::string::npos) {
                r->param3 = 0;
            } else {
                size_t c3 = s.find(',', c2 + 1);
                std::string third =
                    s.substr(c2 + 1, c3 == std::string::npos ? std::string::npos : c3 - c2 - 1);
                r->param3 = aptReal(third.c_str());
            }
        }
    }
    r->fillIndex = -1;
    // With an "f" mark the first word is a fill name instead of a size; -1 means that the record
    // has none.
    if (w[1][0] == 'f') r->fillIndex = aptAddString(owner, w[0], &gAptFillNames);

    // The word where a group in parentheses may start. Sized types use the fourth and fifth words
    // for lengths, so it is index 5; a Custom record with a file name in the fourth word has it at
    // index 4.
    int g;
    bool macroRef = false;
    r->stringIndex = -1;
    if (type == APT_DCPOINTER) {
        if (nw > 3) r->stringIndex = aptAddString(owner, w[3], &gAptStrings);
        g = 3;
    } else if (type == APT_CUSTOM && nw > 3) {
        r->stringIndex = aptAddString(owner, w[3], &gAptStrings);
        g = 4;
        macroRef = w[3][0] == '@';
    } else if (type == APT_CUSTOM) {
        g = 3;
    } else {
        g = 5;
    }
    // Gives null for a word the line does not have, so that the tests below can ask for words by
    // place without checking nw each time.
    auto word = [&](int i) -> const char * { return i < nw ? w[i] : nullptr; };

    // Custom apertures with a string are registered; "@" references may carry an orientation.
    if (type == APT_CUSTOM && r->stringIndex >= 0) {
        // Only an "A" line carries a D-code base, in the word behind the string.
        int base = (isA && word(4)) ? aptDecimal(word(4)) : 0;
        int entry = aptAddCustomLibrary(r->stringIndex, base);
        // From here sizeY is the index into gCustomApertureTable, or -1 when that table is full.
        r->sizeY = entry;
        const char *open = word(g + 1);
        if (entry >= 0 && nw > 6 && open && open[0] == '(') {
            const char *code = word(g + 2);
            // Skips the letter: "R90" gives 90.
            gCustomApertureTable[entry].orientation = code && code[0] ? aptDecimal(code + 1) : 0;
        }
    }
    if (extended) {
        // The tool number goes to drillSize because tool already holds the id; "T5" gives 5.
        if (c0 == 'D' && r->stringIndex < 0 && nw > 5 && word(g) && word(g)[0] == '(') {
            const char *t = word(g + 1);
            r->drillSize = t && t[0] ? aptDecimal(t + 1) : 0;
        }
        return;
    }
    // For an "@" reference the group in parentheses is the orientation handled above, so it must
    // not be read as tool data.
    if (macroRef) return;
    // Reads "( T5 0.03 )" as tool 5 and a scaled drill size of 0.03. Without such a group both are
    // cleared, so that a block used before does not keep its old tool.
    if (nw > 5 && word(g) && word(g)[0] == '(') {
        const char *t = word(g + 1);
        r->tool = t && t[0] ? aptDecimal(t + 1) : 0;
        r->drillSize = word(g + 2) ? aptScaled(aptReal(word(g + 2))) : 0;
    } else {
        r->tool = 0;
        r->drillSize = 0;
    }
}

void aptParseExtendedLines(HWND owner)
{
    // Does nothing unless extended lines are waiting, so repeated calls do not insert the same
    // records twice.
    if (!gAptExtendedPending) return;
    aptCopyCut(gAptLineKey, sizeof gAptLineKey, "*");
    KeywordItem *item = &gAptHeader[APT_ITEM_KEYWORD_LINE];
    // The first call names the database; -1 continues the same walk. Each step refills the shared
    // line buffers that aptParseLine reads.
    for (int rc = kdbNextItem(gAptDb, item); rc == 0; rc = kdbNextItem(-1, item)) aptParseLine(owner);
    gAptExtendedPending = 0;
}

void aptMakeFixedRecords(HWND owner)
{
    const int indexes[2] = {GBR_REGION_APERTURE, GBR_CLEAR_APERTURE};
    const ApertureType types[2] = {APT_POEX, APT_POIN};
    for (int i = 0; i < 2; ++i) {
        // A record that is already there is kept, so the function can be called again.
        if (gApertureTable[indexes[i]]) continue;
        HGLOBAL h = aptAllocRecord(sizeof(ApertureRecord));
        if (!h) {
            aptLowMemory(owner);
            return;
        }
        GlobalLockGuard lock(h);
        ApertureRecord *rec = lock.get<ApertureRecord>();
        // The block may come from the free list with old contents, so the whole record is reset
        // before its fields are set.
        if (rec) {
            *rec = ApertureRecord{};
            rec->inUse = 1;
            rec->type = types[i];
            rec->stringIndex = -1;
            rec->fillIndex = -1;
        }
        gApertureTable[indexes[i]] = h;
    }
}

// Adds an entry for every call, even for a string seen before, because orientation and D-code base
// belong to the single reference. Returns the entry's index, or -1 when the table is full.
int aptAddCustomLibrary(int stringIndex, int dcodeBase)
{
    if (gCustomApertureCount >= APT_CUSTOM_MAX) return -1;
    std::string s = aptStringAt(gAptStrings, stringIndex);
    CustomApertureEntry &e = gCustomApertureTable[gCustomApertureCount];
    // Raised before the entry is written, so that aptClearCustomEntries reaches it even if the
    // count is lowered later.
    gAptCustomFilled = std::max(gAptCustomFilled, gCustomApertureCount + 1);
    e = CustomApertureEntry{};
    if (!s.empty() && s[0] == '@') {
        // Every "@" reference points into MACFILE; a bare name lives in the work directory.
        if (gAptMacFile[0] && !aptHasDirectory(gAptMacFile) && gWorkDir[0]) {
            // Changes gAptMacFile itself. The joined name has a directory, so later references
            // leave it alone.
            std::string joined = gWorkDir;
            if (joined.back() != '/') joined += '/';
            joined += gAptMacFile;
            aptCopyCut(gAptMacFile, sizeof gAptMacFile, joined.c_str());
        }
        // The entry keeps the "@" reference, not a file path; the file is the one named by
        // gAptMacFile.
        aptCopyCut(e.path, sizeof e.path, s.c_str());
    } else {
        std::string full = s;
        if (!aptHasDirectory(s.c_str()) && gWorkDir[0]) {
            full = gWorkDir;
            if (full.back() != '/') full += '/';
            full += s;
        }
        // A name written on another system: backslashes and letter case are resolved here.
        std::string resolved;
        sysResolveListedPath(full.c_str(), &resolved);
        // When nothing on disk matches, the joined name is kept as it was written.
        aptCopyCut(e.path, sizeof e.path, resolved.empty() ? full.c_str() : resolved.c_str());
    }
    e.needsLoad = 1;
    e.dcodeBase = dcodeBase;
    e.orientation = 0;
    return gCustomApertureCount++;
}

// Works in two passes: first the values of the existing D-code lines are emptied, then each record
// in use is written again, so a deleted aperture does not survive in the database. Only the open
// database changes; there is no kdbWrite here. A failed put is reported and the loop goes on.
void aptStoreTable(HWND owner)
{
    aptFormatFromDb();
    KeywordItem item = aptDcodeItem();
    aptCopyCut(gAptLineKey, sizeof gAptLineKey, "*");
    for (int rc = kdbNextItem(gAptDb, &item); rc == 0; rc = kdbNextItem(-1, &item)) {
        // The walk shares this buffer, so it is emptied again for each line before the put.
        gAptLineValue[0] = 0;
        if (kdbPutItems(gAptDb, &item, 1) != 0) aptLowMemory(owner);
    }
    item.flags = 0;
    for (int slot = 0; slot < APT_SLOTS; ++slot) {
        ApertureRecord r;
        if (!aptGetRecord(slot, &r) || !r.inUse) continue;
        std::string value = aptRecordValue(r, false);
        char key[16];
        snprintf(key, sizeof key, "D%d", slot + 10);
        // The size counts the terminator, and the item points into key and value, which live until
        // the put has returned.
        KeywordItem put = {key, 0, value.data(), (int32_t)value.size() + 1, 0, nullptr, 0};
        if (kdbPutItems(gAptDb, &put, 1) != 0) aptLowMemory(owner);
    }
    // May stop at the first null handle because the extended records have no gaps.
    for (int i = APT_EXT_FIRST; i < APT_TABLE_SIZE && gApertureTable[i]; ++i) {
        ApertureRecord r;
        // Negative ids come from "A" lines and cannot form a "D" key.
        if (!aptGetRecord(i, &r) || !r.inUse || r.tool < 0) continue;
        std::string value = aptRecordValue(r, true);
        char key[16];
        snprintf(key, sizeof key, "D%d", r.tool);
        KeywordItem put = {key, 0, value.data(), (int32_t)value.size() + 1, 0, nullptr, 0};
        if (kdbPutItems(gAptDb, &put, 1) != 0) aptLowMemory(owner);
    }
}

// ---- Records -------------------------------------------------------------------------------

void aptSetRecord(HWND owner, int slot, const char *typeName, double x, double y, const char *thermal)
{
    // Lengths come in unscaled. An unknown type name leaves the record as it was, since the type
    // is looked up before anything is allocated or changed.
    if (slot < 0 || slot >= APT_TABLE_SIZE) return;
    aptFormatFromDb();
    int type = aptTypeIndex(typeName);
    if (type < 0) return;
    int32_t X = aptScaled(x), Y = aptScaled(y);
    if (!gApertureTable[slot]) {
        HGLOBAL h = aptAllocRecord(sizeof(ApertureRecord));
        if (!h) {
            aptLowMemory(owner);
            return;
        }
        GlobalLockGuard lock(h);
        ApertureRecord *rec = lock.get<ApertureRecord>();
        // A recycled block still holds its former indexes and tool, so these are set here; type
        // and sizes follow below.
        if (rec) {
            rec->inUse = 1;
            rec->fillIndex = rec->stringIndex = -1;
            rec->tool = rec->drillSize = 0;
        }
        gApertureTable[slot] = h;
    }
    GlobalLockGuard lock(gApertureTable[slot]);
    ApertureRecord *r = lock.get<ApertureRecord>();
    if (!r) return;
    // A record taken back into use must not inherit the old fill name, string or tool. This is
    // limited to D-code slots because an extended record's tool is its id and must survive.
    if (!r->inUse) {
        r->inUse = 1;
        if (slot < APT_SLOTS) {
            r->fillIndex = r->stringIndex = -1;
            r->tool = r->drillSize = 0;
        }
    }
    r->type = type;
    r->sizeX = X;
    r->sizeY = Y;
    if (type == APT_THERMAL) {
        if (thermal) {
            // With "0.02,45" param2 becomes 0.02 scaled and param3 becomes 45 unscaled; without a
            // comma param3 is 0. sizeY then stays as the y given by the caller.
            r->param2 = aptScaled(aptReal(thermal));
            const char *comma = strchr(thermal, ',');
            r->param3 = comma ? aptReal(comma + 1) : 0;
        } else {
            // The derived sizes are taken on the length itself, scaled once.
            r->sizeY = aptScaled(x * 0.65);
            r->param2 = aptScaled(x * 0.25);
            r->param3 = 0;
        }
    }
}

// Only takes the record out of use. Its block, its strings and its place in the table stay, and
// aptSetRecord can revive it.
void aptClearRecord(int slot)
{
    if (slot < 0 || slot >= APT_TABLE_SIZE) return;
    GlobalLockGuard lock(gApertureTable[slot]);
    ApertureRecord *rec = lock.get<ApertureRecord>();
    if (rec) rec->inUse = 0;
}

// Covers the D-code slots alone; extended and fixed records keep their state.
void aptClearAll()
{
    for (int i = 0; i < APT_SLOTS; ++i) aptClearRecord(i);
}

// Returns the first rule broken, or 0: 1 for a negative size, 4 for a second size above the first,
// 7 for a thermal param2 that reaches the first size, 5 for a tool outside 1 to 99, 6 for a
// negative drill size. A record that is missing or not in use also gives 0.
int aptCheckRecord(HWND, int slot)
{
    ApertureRecord r;
    if (!aptGetRecord(slot, &r) || !r.inUse) return 0;
    // Must precede the size tests: these types are not described by two lengths, and a Custom
    // record may hold the index -1 in sizeY.
    if (r.type == APT_CUSTOM || r.type == APT_DCPOINTER || r.type == APT_POEX || r.type == APT_POIN) return 0;
    if (r.sizeX < 0 || r.sizeY < 0) return 1;
    if ((r.type == APT_DONUT || r.type == APT_THERMAL) && r.sizeX < r.sizeY) return 4;
    if (r.type == APT_THERMAL && r.param2 >= r.sizeX) return 7;
    // Extended records are left out because their tool is an id such as 10001, which the tool
    // range would refuse.
    if (slot < APT_SLOTS) {
        // A drill size without a tool number breaks this rule too.
        if ((r.tool != 0 || r.drillSize != 0) && (r.tool < 1 || r.tool > 99)) return 5;
        if (r.tool != 0 && r.drillSize < 0) return 6;
    }
    return 0;
}

// Stops at the first bad slot. When none is found the code is 0 and slotOut is not written.
void aptCheckAll(HWND owner, int *codeOut, int *slotOut)
{
    for (int slot = 0; slot < APT_SLOTS; ++slot) {
        int code = aptCheckRecord(owner, slot);
        if (code) {
            if (codeOut) *codeOut = code;
            if (slotOut) *slotOut = slot;
            return;
        }
    }
    if (codeOut) *codeOut = 0;
}

int aptCheckExtendedList(HWND owner, int *positionOut, HGLOBAL listString)
{
    if (!listString) return 0;
    GlobalLockGuard lock(listString);
    const char *p = lock.get<const char>();
    if (!p) return 0;
    std::string list(p);
    // The text has been copied, so the block need not stay locked while the records are checked.
    lock.unlock();
    int result = 0;
    aptWalkList(list, [&](const std::string &item, int position) {
        // A malformed item ends the walk, and the items behind it are not checked.
        if (item.empty() || !(item[0] >= '0' && item[0] <= '9')) return false;
        size_t comma = item.find(',');
        if (comma == std::string::npos) return false;
        // The number behind the comma is the extended id: "2,10005" asks for 10005. An id without
        // a record is passed over.
        int32_t id = aptDecimal(item.c_str() + comma + 1);
        for (int i = APT_EXT_FIRST; i < gExtApertureEnd && i < APT_TABLE_SIZE; ++i) {
            ApertureRecord r;
            if (aptGetRecord(i, &r) && r.tool == id) {
                int code = aptCheckRecord(owner, i);
                if (code) {
                    result = code;
                    if (positionOut) *positionOut = position;
                    return false;
                }
                break;
            }
        }
        return true;
    });
    return result;
}

int aptHasExtended()
{
    for (int slot = 0; slot < APT_SLOTS; ++slot) {
        ApertureRecord r;
        if (aptGetRecord(slot, &r) && r.inUse && r.type == APT_DCPOINTER) return 1;
    }
    return 0;
}

// The index is the D-code less 10, so 9991 looks for id 10001. The returned handle still belongs
// to the table. slotOut gets the first slot whose DCPointer list names the id and is left
// unwritten when no list does.
HGLOBAL aptFindExtended(int apertureIndex, int *slotOut)
{
    int32_t id = apertureIndex + 10;
    HGLOBAL found = nullptr;
    for (int i = APT_EXT_FIRST; i < gExtApertureEnd && i < APT_TABLE_SIZE; ++i) {
        ApertureRecord r;
        if (aptGetRecord(i, &r) && r.tool == id) {
            found = gApertureTable[i];
            break;
        }
    }
    if (!found) return nullptr;
    for (int slot = 0; slot < APT_SLOTS; ++slot) {
        ApertureRecord r;
        if (!gApertureTable[slot]) continue;  // no record to lock
        if (!aptGetRecord(slot, &r) || r.type != APT_DCPOINTER || r.stringIndex < 0) continue;
        bool match = false;
        aptWalkList(aptStringAt(gAptStrings, r.stringIndex), [&](const std::string &item, int) {
            size_t comma = item.find(',');
            if (comma != std::string::npos && aptDecimal(item.c_str() + comma + 1) == id) match = true;
            return !match;
        });
        if (match) {
            if (slotOut) *slotOut = slot;
            break;
        }
    }
    return found;
}

// For the list "1,10001;2,10005" layer 2 gives 10005 - 10 = 9995. The first item of that layer
// decides; without one, or for any other aperture type, the index comes back unchanged.
int aptResolveLayerDcode(int apertureIndex, int layer)
{
    if (apertureIndex < 0 || apertureIndex >= APT_SLOTS) return apertureIndex;
    ApertureRecord r;
    if (!aptGetRecord(apertureIndex, &r) || r.type != APT_DCPOINTER) return apertureIndex;
    int result = apertureIndex;
    aptWalkList(aptStringAt(gAptStrings, r.stringIndex), [&](const std::string &item, int) {
        if (aptDecimal(item.c_str()) != layer) return true;
        size_t comma = item.find(',');
        if (comma != std::string::npos) result = aptDecimal(item.c_str() + comma + 1) - 10;
        return false;
    });
    return result;
}

// Each line holds D-code, tool and drill size, as aptWriteDrillData writes them. Shorter lines,
// codes outside 10 to 9999 and slots without a record are skipped, so the file can change
// apertures but not create them.
void aptReadDrillData()
{
    if (!gOptDrlInfoFile[0]) return;
    FileStream *fs = fsOpen(gOptDrlInfoFile, "rb");
    if (!fs) return;
    char line[1024];
    while (fsReadTrimmedLine(line, sizeof line, fs)) {
        char *w[8] = {};
        if (strSplitWords(line, w, 8) < 3) continue;
        long dcode = aptDecimal(w[0]);
        if (dcode < 10 || dcode > 9999) continue;
        GlobalLockGuard lock(gApertureTable[dcode - 10]);
        ApertureRecord *rec = lock.get<ApertureRecord>();
        if (!rec) continue;
        rec->tool = aptDecimal(w[1]);
        rec->drillSize = aptScaled(aptReal(w[2]));
    }
    fsClose(fs);
}

// Replaces the whole file, leaving out records whose tool is 0.
void aptWriteDrillData()
{
    if (!gOptDrlInfoFile[0]) return;
    FILE *f = fopen(gOptDrlInfoFile, "w+b");
    if (!f) return;
    for (int slot = 0; slot < APT_SLOTS; ++slot) {
        ApertureRecord r;
        if (!aptGetRecord(slot, &r) || r.tool == 0) continue;
        fprintf(f, "%d %d %s\n", slot + 10, r.tool, numFormatScaled(r.drillSize, gAptScale));
    }
    fclose(f);
}

// A block from the free list keeps its old contents apart from the first byte, and blockSize is
// not compared with it. Callers must therefore set the fields they depend on, and the list must
// hold only blocks of record size.
HGLOBAL aptAllocRecord(size_t blockSize)
{
    for (HGLOBAL &h : gAptRecordFreeList) {
        if (!h) continue;
        HGLOBAL reused = h;
        h = nullptr;
        if (GlobalLockGuard lock(reused); auto *p = lock.get<uint8_t>()) p[0] = 0;
        return reused;
    }
    return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, blockSize);
}

// Takes over the block, so the caller must drop its own handle. When the list is full the block is
// freed instead.
void aptReleaseRecord(HGLOBAL record)
{
    if (!record) return;
    for (HGLOBAL &h : gAptRecordFreeList) {
        if (!h) {
            h = record;
            return;
        }
    }
    GlobalFree(record);
}

void aptFreeHandleArray(HGLOBAL *handles, int count)
{
    for (int i = 0; i < count; ++i) {
        if (handles[i]) GlobalFree(handles[i]);
        // Nulling the handle makes a second call harmless.
        handles[i] = nullptr;
    }
}

// The tables start as untouched zero pages: a handle is written only where one is set, so
// clearing tables that are clear already takes no fresh pages.
static void aptClearHandles(HGLOBAL *handles, int count)
{
    for (int i = 0; i < count; ++i)
        if (handles[i]) handles[i] = nullptr;
}

// Empties the custom entries that may hold something (those a test set directly included,
// as far as the count reaches).
static void aptClearCustomEntries()
{
    // Takes the larger of the high-water mark and the count, so entries are reached whichever of
    // the two is ahead, but never past the end of the table.
    const int filled = std::min(APT_CUSTOM_MAX, std::max(gAptCustomFilled, gCustomApertureCount));
    for (int i = 0; i < filled; ++i) gCustomApertureTable[i] = CustomApertureEntry{};
    gAptCustomFilled = 0;
    gCustomApertureCount = 0;
}

// Forgets handles without freeing them, so aptFreeTables has to run first whenever the tables hold
// blocks.
void aptClearTables()
{
    aptClearHandles(gApertureTable, APT_TABLE_SIZE);
    aptClearHandles(gAptRecordFreeList, APT_SLOTS);
    for (AptStringTable *t : {&gAptStrings, &gAptFillNames}) {
        aptClearHandles(t->entry, APT_STRING_MAX);
        t->count = 0;
    }
    aptClearCustomEntries();
    gExtApertureEnd = 0;
}

// Leaves the string counts and gExtApertureEnd as they are; aptClearTables resets those.
void aptFreeTables()
{
    // Every record block goes, the fixed and extended ones included: the next load makes
    // them anew, and a block left behind here would be lost by aptClearTables.
    aptFreeHandleArray(gApertureTable, APT_TABLE_SIZE);
    aptFreeHandleArray(gAptRecordFreeList, APT_SLOTS);
    aptFreeHandleArray(gAptStrings.entry, gAptStrings.count);
    aptFreeHandleArray(gAptFillNames.entry, gAptFillNames.count);
    // Libraries go before the entries are reset, since the reset would lose the only pointer kept
    // here.
    for (int i = 0; i < gCustomApertureCount && i < APT_CUSTOM_MAX; ++i) {
        if (gCustomApertureTable[i].library) ldbFreeLibrary(gCustomApertureTable[i].library);
        gCustomApertureTable[i].library = nullptr;
    }
    aptClearCustomEntries();
}

// Works in place: the write position never passes the read position. Only printable ASCII stays,
// so "a b" becomes "ab" and accented letters vanish.
void aptRemoveBlanks(char *text)
{
    char *out = text;
    for (char *p = text; *p; ++p)
        if ((unsigned char)*p >= 0x21 && (unsigned char)*p <= 0x7E) *out++ = *p;
    *out = 0;
}

// Returns the entry's index, or -1 after a warning. Equal texts are not merged, so each owner can
// empty its own entry without harming another.
int aptAddString(HWND owner, const char *text, AptStringTable *table)
{
    size_t len = strlen(text);
    for (int i = 0; i < table->count; ++i) {
        HGLOBAL h = table->entry[i];
        // An emptied entry is reused only if its block also has room for the terminator.
        if (h && aptStringEmpty(h) && GlobalSize(h) >= len + 1) {
            GlobalLockGuard lock(h);
            auto *p = lock.get<char>();
            if (!p) continue;
            memcpy(p, text, len + 1);
            return i;
        }
    }
    if (table->count >= APT_STRING_MAX) {
        aptLowMemory(owner);
        return -1;
    }
    // Short texts share one block size, which lets an emptied block take nearly any later short
    // text.
    size_t size = len <= 260 ? APT_STRING_SMALL_BYTES : len + 4;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    {
        GlobalLockGuard lock(h);
        auto *p = lock.get<char>();
        if (!p) {
            // The lock is released by hand because the block is freed before the guard's scope
            // ends.
            lock.unlock();
            if (h) GlobalFree(h);
            aptLowMemory(owner);
            return -1;
        }
        memcpy(p, text, len + 1);
    }
    table->entry[table->count] = h;
    return table->count++;
}

// A slot is free when it has no record or one out of use. A negative start counts as 0, and -1
// means all slots from start on are taken.
int aptFirstFreeSlot(int start)
{
    for (int slot = start < 0 ? 0 : start; slot < APT_SLOTS; ++slot) {
        ApertureRecord r;
        if (!aptGetRecord(slot, &r) || !r.inUse) return slot;
    }
    return -1;
}

void aptAddFilled(HWND owner, const char *typeName, double x, double y, const char *fillName)
{
    int slot = aptFirstFreeSlot(0);
    if (slot < 0) return;
    // One record for each fill name: a name already in the table ends the call without adding
    // anything.
    for (int i = 0; i < gAptFillNames.count; ++i)
        if (aptStringAt(gAptFillNames, i) == fillName) return;
    // Must come before the fill index is stored, because setting up a free slot resets that index
    // to -1.
    aptSetRecord(owner, slot, typeName, x, y, nullptr);
    if (fillName && fillName[0]) {
        int index = aptAddString(owner, fillName, &gAptFillNames);
        GlobalLockGuard lock(gApertureTable[slot]);
        ApertureRecord *rec = lock.get<ApertureRecord>();
        if (rec) rec->fillIndex = index;
    }
}

// Returns 0 and leaves the buffers alone for a slot not in use. Each output may be null;
// typeNameOut needs 16 bytes.
int aptDescribeRecord(int slot, char *typeNameOut, char *xOut, char *yOut)
{
    ApertureRecord r;
    if (!aptGetRecord(slot, &r) || !r.inUse) return 0;
    if (typeNameOut) {
        // A DCPointer is shown as "Extended", the name aptTypeIndex turns back into the same type.
        const char *name = r.type == APT_DCPOINTER                         ? gAptTypeNames[14]
                           : (r.type >= 0 && r.type < APT_TYPE_NAME_COUNT) ? gAptTypeNames[r.type]
                                                                           : "";
        aptCopyCut(typeNameOut, 16, name);
    }
    if (xOut) numFormatScaledTo(r.sizeX, gAptScale, xOut);
    if (yOut) numFormatScaledTo(r.sizeY, gAptScale, yOut);
    return 1;
}
