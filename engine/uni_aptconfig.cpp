// Aperture configuration reader: two passes over one aperture file, the first for the
// format keys (applied to the Gerber reader), the second for the aperture lines, which
// fill the D-code entries and the bank. The bank is kept sorted by key; only a free entry
// ends it, so entries redirected or marked undefined never hide the ones behind them.
#include "engine/uni_aptconfig.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "common/filestream.h"
#include "common/gerber_reader.h"
#include "common/helpers.h"
#include "common/stream_writer.h"
#include "engine/uni_options.h"

// Turns an aperture file into the format keys, the aperture table and a list of layer references.
// uniReadAptConfig drives the work: uniParseFormatLine stores key lines and stops at each aperture
// line, which the first pass drops and the second hands to uniApplyLine. There uniParseToolLine
// splits the line into texts, and sizes become integers through gGbrCoordDivisor, which is why the
// number format goes to the Gerber reader between the passes. Low D-codes index the table
// directly, while aliases and high D-codes go through the sorted bank. Custom shapes keep the
// number of a layer reference where other shapes keep a size.
UniFormatKeys gUniFormat;
UniApertureEntry gUniApertures[UNI_APT_ENTRIES];
UniLayerRef *gUniLayerRefs;

// The position in this list is the key number, so the length and default tables below must keep
// the same order.
const char *const UNI_FORMAT_KEY_NAMES[UNI_FORMAT_KEY_COUNT] = {
    "APTUNITS", "ARCRES",      "ARCRES2",     "ARCSAG",           "CIRCULAR",  "FONT",
    "FONTDIR",  "FORMAT",      "LINE",        "MSCALE",           "START_APT", "TEXT",
    "OUTLINE",  "ATO_HEAD",    "GBR_END",     "ABSOLUTE",         "CIRANG",    "GBRTYPE",
    "FLASH",    "TRACE",       "PEND",        "CUSTOMDIR",        "TUNIT",     "TRES",
    "MACFILE",  "274DCUSFILE", "SUPPRESS CR", "SUPPRESS LEADING", "OFFSET0"};

// Longest text kept for each key, without the terminator. Longer values are cut: with a limit of
// 3, a FORMAT of "2.45" is stored as "2.4".
static const int KEY_MAX_LENGTH[UNI_FORMAT_KEY_COUNT] = {
    4, 15, 15, 15, 3, 259, 259, 3, 4, 15, 4, 4, 27, 5, 3, 3, 3, 15, 3, 5, 2, 259, 4, 15, 259, 259, 3, 3, 15};

// Blanks inside these texts count, because later tests compare whole strings: "on " is not equal
// to "on".
static const char *const KEY_DEFAULT[UNI_FORMAT_KEY_COUNT] = {
    "inch", "9.0", "9.0",     "0.0",    "off", "",    "",    "3.4",    "d10 ", "1.0",
    "d10 ", "",    "off    ", "",       "M02", "on ", "360", "RS274D", "on ",  " off ",
    "0",    "",    "inch",    "0.0001", "",    "",    "off", "off",    "0.0"};

// The index in this list is the type number stored in an aperture entry, so the order must match
// the UNI_SHAPE_ constants.
const char *const UNI_SHAPE_NAMES[13] = {"Round",  "Donut",   "Square",   "Rect", "Thermal",
                                         "Target", "Octagon", "Oblong",   "Poex", "Poin",
                                         "Thmsq",  "Custom",  "DCPointer"};

static void uniStoreKey(int key, const char *value)
{
    snprintf(gUniFormat.value[key], (size_t)KEY_MAX_LENGTH[key] + 1, "%s", value);
}

// Any unit other than mm becomes inch, so later code meets just these two spellings. milText is
// one mil in that unit: .001 inch or .0254 mm. The size bound is ten to the power of FORMAT's
// first digit, so "3.4" gives 1000; a first character that is no digit counts as 3.
void uniDeriveUnitFactors()
{
    char *units = gUniFormat.value[UNI_KEY_APTUNITS];
    if (strcasecmp(units, "mm") == 0) strcpy(units, "mm");
    else strcpy(units, "inch");
    snprintf(gUniFormat.milText, sizeof gUniFormat.milText, "%s",
             strcmp(units, "mm") == 0 ? ".0254" : ".001");
    int digits = gUniFormat.value[UNI_KEY_FORMAT][0] - '0';
    if (digits < 0 || digits > 9) digits = 3;
    int32_t bound = 1;
    for (int i = 0; i < digits; i++) bound *= 10;
    gUniFormat.intBound = bound;
}

void uniSetFormatKeyDefault(int key)
{
    if (key < 0 || key >= UNI_FORMAT_KEY_COUNT) return;
    uniStoreKey(key, KEY_DEFAULT[key]);
    if (key == UNI_KEY_OFFSET0) snprintf(gUniFormat.offsetY, sizeof gUniFormat.offsetY, "0.0");
    if (key == UNI_KEY_APTUNITS) uniDeriveUnitFactors();
}

void uniResetFormatKeys()
{
    // FORMAT comes first because the loop starts with APTUNITS, whose default derives the integer
    // bound from FORMAT. Otherwise the bound would come from the format of an earlier file.
    uniSetFormatKeyDefault(UNI_KEY_FORMAT);
    for (int k = 0; k < UNI_FORMAT_KEY_COUNT; k++) uniSetFormatKeyDefault(k);
    gUniFormat.aptTitle[0] = '\0';
    gUniFormat.flashCells = 1;
    gUniFormat.fillMode = 2;
}

// Accepts exactly digit, point, digit. From 1 to 5 integer digits, both digits may add up to 10 at
// most: "3.7" passes and "3.8" does not. With 6, only "6.1" passes. Zero decimals are accepted
// only in "0.0".
static bool uniFormatIsValid(const char *f)
{
    static const int MAX_DECIMALS[7] = {9, 9, 8, 7, 6, 5, 1};
    if (strlen(f) != 3 || f[1] != '.' || !isdigit((unsigned char)f[0]) || !isdigit((unsigned char)f[2]))
        return false;
    int i = f[0] - '0', d = f[2] - '0';
    if (i > 6) return false;
    if (i == 0) return true;  // 0.0 to 0.9
    return d >= 1 && d <= MAX_DECIMALS[i];
}

// Runs at the end of both passes, since the second pass stores the raw key texts again. The
// decimals digit read afterwards relies on it.
static void uniCheckKeyLists()
{
    if (!uniFormatIsValid(gUniFormat.value[UNI_KEY_FORMAT])) uniStoreKey(UNI_KEY_FORMAT, "3.4");
    const char *end = gUniFormat.value[UNI_KEY_GBR_END];
    if (strcmp(end, "M02") && strcmp(end, "M00") && strcmp(end, "M30")) uniStoreKey(UNI_KEY_GBR_END, "M02");
}

// ---- aperture table ----

static void uniClearEntry(UniApertureEntry *e)
{
    // The entry owns its name, so the name is freed before memset wipes the pointer. A zero type
    // would mean Round, hence the explicit free mark.
    free(e->name);
    memset(e, 0, sizeof *e);
    e->type = UNI_TYPE_FREE;
    e->toolNumber = -1;
}

// Marks every entry free, the state at which bank searches stop, and empties the reference list,
// so numbering starts again at 1. Paths come from strdup and nodes from new, so each is released
// in its own way.
void uniResetApertureTable()
{
    for (UniApertureEntry &e : gUniApertures) uniClearEntry(&e);
    while (gUniLayerRefs) {
        UniLayerRef *next = gUniLayerRefs->next;
        free(gUniLayerRefs->path);
        delete gUniLayerRefs;
        gUniLayerRefs = next;
    }
}

// Returns the entry that has this key, contents untouched, or a cleared one at its sorted place;
// null means the bank is full. With keys -20, -10 and then a free entry, inserting -15 moves only
// -10 up and reuses its place. Such a move makes earlier pointers into the bank refer to other
// entries.
UniApertureEntry *uniInsertAliasAperture(int32_t key)
{
    for (int i = UNI_APT_BANK_FIRST; i < UNI_APT_ENTRIES; i++) {
        UniApertureEntry *e = &gUniApertures[i];
        if (e->type == UNI_TYPE_FREE) {
            uniClearEntry(e);
            e->key = key;
            return e;
        }
        if (e->key == key) return e;
        if (e->key > key) {
            // Only the run up to the nearest free entry has to move; that free entry is
            // overwritten, so its name is released first.
            int f = i + 1;
            while (f < UNI_APT_ENTRIES && gUniApertures[f].type != UNI_TYPE_FREE) f++;
            if (f >= UNI_APT_ENTRIES) return nullptr;
            free(gUniApertures[f].name);
            memmove(&gUniApertures[i + 1], &gUniApertures[i], (size_t)(f - i) * sizeof(UniApertureEntry));
            // Without this, uniClearEntry would free a string that the entry above now owns.
            e->name = nullptr;  // moved one place up with its entry
            uniClearEntry(e);
            e->key = key;
            return e;
        }
    }
    return nullptr;
}

// Relies on ascending keys: the first larger key or free entry proves that the key is absent.
UniApertureEntry *uniFindAliasAperture(int32_t key)
{
    for (int i = UNI_APT_BANK_FIRST; i < UNI_APT_ENTRIES; i++) {
        UniApertureEntry *e = &gUniApertures[i];
        if (e->type == UNI_TYPE_FREE || e->key > key) return nullptr;
        if (e->key == key) return e;
    }
    return nullptr;
}

// Returns the reference number, or -1 when memory runs out. A bankOffset of -1 forces a new
// reference, stored with offset 0. Otherwise a reference with the same path, ignoring case, and
// the same orientation is reused; a nonzero offset then replaces its old one, while its
// sectionOffset stays as it was.
int32_t uniRegisterLayerRef(const char *path, int32_t bankOffset, int32_t orientation, int32_t sectionOffset)
{
    if (bankOffset != -1) {
        for (UniLayerRef *r = gUniLayerRefs; r; r = r->next) {
            if (strcasecmp(r->path, path) == 0 && r->orientation == orientation) {
                if (bankOffset != 0) r->bankOffset = bankOffset;
                return r->number;
            }
        }
    }
    UniLayerRef *r = new (std::nothrow) UniLayerRef();
    if (!r) return -1;
    r->path = strdup(path);
    if (!r->path) {
        delete r;
        return -1;
    }
    // New references go to the head, so the head has the highest number and the list descends from
    // there.
    r->number = gUniLayerRefs ? gUniLayerRefs->number + 1 : 1;
    r->bankOffset = bankOffset == -1 ? 0 : bankOffset;
    r->orientation = orientation;
    r->sectionOffset = sectionOffset;
    r->next = gUniLayerRefs;
    gUniLayerRefs = r;
    return r->number;
}

// The list descends by number, so the search can stop at the first number below the one wanted.
UniLayerRef *uniFindLayerRef(int32_t number)
{
    for (UniLayerRef *r = gUniLayerRefs; r && r->number >= number; r = r->next)
        if (r->number == number) return r;
    return nullptr;
}

// ---- shapes and lines ----

int uniApertureTypeFromName(const char *w)
{
    // Gives 0 for a position past the end of the word, so short words such as "t" are never read
    // beyond their terminator.
    auto at = [w](size_t i) {
        for (size_t k = 0; k < i; k++)
            if (!w[k]) return 0;
        return tolower((unsigned char)w[i]);
    };
    // Only leading letters decide: "the" is Thermal, "thm" is Thmsq and "ta" is Target. A lone "r"
    // is Rect, while an empty or unknown word is Round.
    switch (at(0)) {
    case 'r':
        return at(1) == 'o' ? UNI_SHAPE_ROUND : UNI_SHAPE_RECT;
    case 'd':
        return at(1) == 'o' ? UNI_SHAPE_DONUT : UNI_SHAPE_DCPOINTER;
    case 's':
        return UNI_SHAPE_SQUARE;
    case 't':
        if (at(1) != 'h') return UNI_SHAPE_TARGET;
        return at(2) == 'e' ? UNI_SHAPE_THERMAL : UNI_SHAPE_THMSQ;
    case 'o':
        return at(1) == 'c' ? UNI_SHAPE_OCTAGON : UNI_SHAPE_OBLONG;
    case 'p':
        return at(2) == 'e' ? UNI_SHAPE_POEX : UNI_SHAPE_POIN;
    case 'c':
        return UNI_SHAPE_CUSTOM;
    default:
        return UNI_SHAPE_ROUND;
    }
}

// Needs the full name, ignoring case, and gives -1 for null or an unknown name, unlike the lenient
// matching by leading letters.
int uniLookupApertureType(const char *name)
{
    for (int i = 0; i < 13; i++)
        if (name && strcasecmp(name, UNI_SHAPE_NAMES[i]) == 0) return i;
    return -1;
}

// A number from 0 up to (not including) the integer bound.
static bool uniIsBoundedNumber(const char *text)
{
    // Text after the number is ignored, so "0.5x" counts as 0.5. "nan" fails the comparison with
    // zero.
    char *end = nullptr;
    double v = strtod(text, &end);
    return end != text && v >= 0.0 && v < (double)gUniFormat.intBound;
}

// Splits one aperture line into texts and returns 1 if it is unusable. A kind letter other than f
// or c, or none, counts as d, where the text is itself a size and must be a number within the
// bound; for f and c it is a name. With no shape part the result is a Round of the default size.
int uniParseToolLine(char kindLetter, const char *text, const char *shapePart, UniParsedAptLine *line)
{
    *line = UniParsedAptLine();
    line->text = text;
    line->kind = (kindLetter == 'f' || kindLetter == 'F')   ? "f"
                 : (kindLetter == 'c' || kindLetter == 'C') ? "c"
                                                            : "d";
    bool kindD = line->kind[0] == 'd';
    if (kindD && !uniIsBoundedNumber(text)) return 1;

    std::string copy = shapePart ? shapePart : "";
    char *words[14];
    int n = strSplitQuoted(copy.data(), words, 14);
    int shape = n > 0 ? uniApertureTypeFromName(words[0]) : UNI_SHAPE_ROUND;
    line->shape = UNI_SHAPE_NAMES[shape];
    // A "d" line may leave its sizes out: text "0.01" with the shape "Round" gives a round of
    // 0.01. Named apertures fall back to one mil.
    std::string defaultSize = kindD ? text : gUniFormat.milText;

    if (shape == UNI_SHAPE_DCPOINTER) {
        if (n < 2) return 1;
        line->size1 = words[1];
        line->hasSize1 = true;
    } else if (shape == UNI_SHAPE_CUSTOM) {
        if (n >= 2) {
            line->size1 = words[1];
            line->hasSize1 = true;
        }
        if (n >= 3 && words[2][0] != '(') {
            line->size2 = words[2];
            line->hasSize2 = true;
        }
    } else {
        // Sizes stop at the tool part: a word beginning with '(' is never taken as a size.
        int next = 1;
        std::string *sizes[2] = {&line->size1, &line->size2};
        for (int s = 0; s < 2; s++) {
            bool valid = false;
            if (next < n && words[next][0] != '(') {
                const char *w = words[next++];
                // A word out of range is still used up, and the default takes its place: with a
                // bound of 1000, "Rect 5000 0.2" gives the default and 0.2.
                if (atof(w) >= 0.0 && atof(w) < (double)gUniFormat.intBound) {
                    *sizes[s] = w;
                    valid = true;
                }
            }
            if (!valid) *sizes[s] = defaultSize;
        }
        line->hasSize1 = line->hasSize2 = true;
        if (shape == UNI_SHAPE_POEX || shape == UNI_SHAPE_POIN) {
            line->size1 = line->size2 = "0";
        } else if (shape != UNI_SHAPE_DONUT && shape != UNI_SHAPE_RECT && shape != UNI_SHAPE_THERMAL &&
                   shape != UNI_SHAPE_OBLONG && shape != UNI_SHAPE_THMSQ) {
            // Shapes with a single dimension ignore a second size, so "Square 0.05 0.1" has 0.05
            // both ways.
            line->size2 = line->size1;
        }
    }

    int open = -1;
    for (int i = 0; i < n && open < 0; i++)
        if (words[i][0] == '(') open = i;
    if (open >= 0) {
        // The search starts behind the word with the bracket, and only the first word beginning
        // with T counts. "( T7 0.3 )" gives tool T07 of size 0.3.
        for (int i = open + 1; i < n; i++) {
            if (words[i][0] != 'T' && words[i][0] != 't') continue;
            // Keeps the last three digits, so T1005 becomes T05. A result of zero or less means no
            // tool.
            int number = atoi(words[i] + 1) % 1000;
            if (number > 0) {
                char tool[16];
                snprintf(tool, sizeof tool, "T%02d", number);
                line->tool = tool;
                line->hasTool = true;
                if (i + 1 < n && atof(words[i + 1]) > 0.0) {
                    line->toolSize = words[i + 1];
                    line->hasToolSize = true;
                } else if (shape != UNI_SHAPE_CUSTOM) {
                    // Custom shapes get no default tool size, and their entry then stores 0.
                    line->toolSize = defaultSize;
                    line->hasToolSize = true;
                }
            }
            break;
        }
    }
    return 0;
}

double uniLibraryUnitMetres()
{
    std::string unit = gUniFormat.value[UNI_KEY_TUNIT];
    for (char &c : unit) c = (char)toupper((unsigned char)c);
    return gdsUnitKeywordMetres(unit.c_str());
}

// Factor from a raw Gerber coordinate to library user units, valid once uniReadAptConfig has set
// unitFactor. With a divisor of 10000, scale 1 and unitFactor 1, a raw 5000 is 0.5.
double uniUserPerGerber() { return gUniOptions.scale / (double)gGbrCoordDivisor * gUniFormat.unitFactor; }

// Rounded half away from zero and held to 32 bits; "nan" (atof reads it) gives 0.
static int32_t uniRoundHalfAway(double v)
{
    if (std::isnan(v)) return 0;
    // The clamp comes before the cast because converting a double outside the target's range is
    // undefined in C++.
    return (int32_t)std::clamp(std::round(v), -2147483648.0, 2147483647.0);
}

// Reads only the leading number: with a divisor of 10000, "0.05,0.02" gives 500. Thermal sizes
// depend on this.
int32_t uniConvertSize(const char *text) { return uniRoundHalfAway(atof(text) * (double)gGbrCoordDivisor); }

// ---- reading ----

enum { LINE_KEY = 0, LINE_APERTURE = 1, LINE_TITLE = 3, LINE_END = -1 };

// Parts of one line. value and shapePart point into buffer, so they last only until the next read,
// and a copy of the struct would still point into the original.
struct UniLineFields {
    char buffer[260];
    char key[260];
    const char *value;
    char text[33];
    char kind;
    const char *shapePart;
};

// Splits the next line that is neither empty nor a '!' remark. "D12 0.05 d Rect 0.05 0.1" gives
// key D12, text 0.05, kind d and shape part "Rect 0.05 0.1". A line without a kind word leaves
// kind at zero.
static int uniReadAptLine(FileStream *fs, UniLineFields *f)
{
    for (;;) {
        if (!fsReadTrimmedLine(f->buffer, 257, fs)) return LINE_END;
        char *p = f->buffer;
        if (!*p || *p == '!') continue;
        if (p[0] == 'A' && p[1] == ':') {
            f->value = p + 2;
            return LINE_TITLE;
        }
        size_t k = strcspn(p, " \t");
        snprintf(f->key, sizeof f->key, "%.*s", (int)k, p);
        const char *v = p + k;
        while (*v == ' ' || *v == '\t') v++;
        f->value = v;
        bool dcode = f->key[0] == 'D' || f->key[0] == 'd';
        // Keys such as ABSOLUTE also begin with A, so an alias may have only digits behind its A.
        // No format key begins with D, so that letter alone is enough.
        bool alias =
            (f->key[0] == 'A' || f->key[0] == 'a') && strspn(f->key + 1, "0123456789") == strlen(f->key + 1);
        if (!dcode && !alias) return LINE_KEY;
        // aperture text, kind word, shape part
        size_t t = strcspn(v, " \t");
        snprintf(f->text, sizeof f->text, "%.*s", (int)(t < 32 ? t : 32), v);
        v += t;
        while (*v == ' ' || *v == '\t') v++;
        f->kind = *v;
        v += strcspn(v, " \t");
        while (*v == ' ' || *v == '\t') v++;
        f->shapePart = v;
        return LINE_APERTURE;
    }
}

static void uniStoreKeyLine(const UniLineFields &f)
{
    // Stops before the last three names: the key ends at the first blank, so "SUPPRESS CR" could
    // never match, and OFFSET0 carries two values. Matching is case-sensitive, and unknown keys
    // are ignored.
    for (int k = 0; k <= 25; k++) {
        if (strcmp(f.key, UNI_FORMAT_KEY_NAMES[k]) != 0) continue;
        uniStoreKey(k, f.value);
        if (k == UNI_KEY_APTUNITS) uniDeriveUnitFactors();
        return;
    }
    if (strcmp(f.key, "SUPPRESS") == 0) {
        if (strncmp(f.value, "CR", 2) == 0) uniStoreKey(UNI_KEY_SUPPRESS_CR, "on ");
        else if (strncmp(f.value, "LEADING", 7) == 0) uniStoreKey(UNI_KEY_SUPPRESS, "on ");
        else if (strncmp(f.value, "TRAILING", 8) == 0) uniStoreKey(UNI_KEY_SUPPRESS, "tff");
    } else if (strcmp(f.key, "OFFSET0") == 0) {
        std::string copy = f.value;
        char *w[3];
        int n = strSplitWords(copy.data(), w, 3);
        if (n > 0) uniStoreKey(UNI_KEY_OFFSET0, w[0]);
        // With a single value the Y offset keeps its previous text, "0.0" after a reset.
        if (n > 1) {
            w[1][strcspn(w[1], " \t")] = '\0';
            snprintf(gUniFormat.offsetY, sizeof gUniFormat.offsetY, "%s", w[1]);
        }
    }
}

// Reads lines, storing key lines, up to the next aperture line (0) or the end (-1).
static int uniParseFormatLine(FileStream *fs, UniLineFields *f)
{
    for (;;) {
        int kind = uniReadAptLine(fs, f);
        if (kind == LINE_END) {
            uniCheckKeyLists();
            return -1;
        }
        if (kind == LINE_APERTURE) return 0;
        if (kind == LINE_TITLE) snprintf(gUniFormat.aptTitle, sizeof gUniFormat.aptTitle, "%s", f->value);
        else uniStoreKeyLine(*f);
    }
}

static void uniApplyZeroSuppression()
{
    // Single characters tell the stored texts apart: "on " has n second and selects 1, "tff"
    // begins with t and selects 2, and "off" makes no call.
    const char *s = gUniFormat.value[UNI_KEY_SUPPRESS];
    if (s[0] && s[1] == 'n') gbrSetZeroSuppression(1);
    else if (s[0] == 't') gbrSetZeroSuppression(2);
}

// The copy belongs to the entry that receives it, and uniClearEntry frees it. Lines of kind d have
// a size as their text, so they get no name.
static char *uniCopyName(const UniParsedAptLine &line)
{
    return line.kind[0] == 'd' ? nullptr : strdup(line.text);
}

// Codes count from 10: D25 gives index 15 and A25 gives bank key -15, while codes below 10 are
// skipped. Parsing comes before any entry is touched, so an unusable line leaves the table as it
// was. A later line for the same code replaces the earlier one.
static void uniApplyLine(const UniLineFields &f, const char *jobDir)
{
    int32_t index = atoi(f.key + 1) - 10;
    if (index < 0) return;
    bool alias = f.key[0] == 'A' || f.key[0] == 'a';
    bool bank = alias || index >= UNI_APT_BANK_FIRST;
    int32_t bankKey = alias ? -index : index;

    UniParsedAptLine line;
    if (uniParseToolLine(f.kind, f.text, f.shapePart, &line) != 0) return;
    int type = uniLookupApertureType(line.shape);
    if (type < 0) return;
    int32_t toolNum = line.hasTool ? atoi(line.tool.c_str() + 1) : 0;
    double scale = gUniOptions.scale;

    // Finds or makes the entry for this code and clears it. For a bank code this may shift other
    // bank entries, so a bank pointer obtained earlier must not be used after the call.
    auto entryFor = [&]() -> UniApertureEntry * {
        if (bank) {
            UniApertureEntry *e = uniInsertAliasAperture(bankKey);
            if (!e) return nullptr;
            uniClearEntry(e);
            e->key = bankKey;
            return e;
        }
        UniApertureEntry *e = &gUniApertures[index];
        uniClearEntry(e);
        return e;
    };

    if (type == UNI_SHAPE_CUSTOM) {
        const std::string &s1 = line.size1;
        if (!line.hasSize1 || s1.empty() || s1 == "-") {
            UniApertureEntry *e = entryFor();
            if (!e) return;
            e->type = UNI_TYPE_NO_SHAPE;
            e->name = uniCopyName(line);
            if (!bank) e->key = -1;  // a bank entry keeps its key so the bank stays sorted
            return;
        }
        if (s1[0] == '@' && isdigit((unsigned char)s1[1])) {
            int32_t sectionOffset = atoi(s1.c_str() + 1);
            // The tool number serves as the orientation here, but only when a second size is given
            // as well.
            int32_t orientation = line.hasSize2 && line.hasTool ? toolNum : 0;
            const char *mac = gUniFormat.value[UNI_KEY_MACFILE];
            char macPath[260];
            char macDir[260];
            pathSplit(mac, macDir, nullptr);
            // A macro file name without a directory is looked for in the job's directory, if there
            // is one.
            if (!macDir[0] && mac[0] && jobDir && *jobDir) pathJoin(macPath, jobDir, mac);
            else snprintf(macPath, sizeof macPath, "%s", mac);
            // Passing -1 prevents reuse, because the search compares path and orientation but not
            // the section: "@5" and "@9" of one macro file would otherwise share a reference.
            int32_t ref = uniRegisterLayerRef(macPath, -1, orientation, sectionOffset);
            if (ref == -1) return;
            // The shape goes under a key of its own, so D15, index 5, puts it at -1005, and the
            // code's own entry is marked as having no shape.
            UniApertureEntry *target = uniInsertAliasAperture(-index - 1000);
            if (!target) return;
            uniClearEntry(target);
            target->key = -index - 1000;
            target->type = UNI_SHAPE_CUSTOM;
            target->name = uniCopyName(line);
            target->xSize = ref;
            if (line.hasSize2) target->ySize = uniConvertSize(line.size2.c_str());
            // The target must be complete by now, since this call can move it within the bank.
            UniApertureEntry *e = entryFor();
            if (!e) return;
            e->type = UNI_TYPE_NO_SHAPE;
            e->name = uniCopyName(line);
            if (!bank) e->key = -1;
            return;
        }
        char path[260];
        char dir[260];
        pathSplit(s1.c_str(), dir, nullptr);
        char *customDir = gUniFormat.value[UNI_KEY_CUSTOMDIR];
        if (dir[0]) snprintf(path, sizeof path, "%s", s1.c_str());
        else pathJoin(path, customDir[0] ? customDir : ".", s1.c_str());
        // Without a second size the offset is 0, which leaves the offset of a reused reference
        // unchanged.
        int32_t bankOffset = line.hasSize2 ? atoi(line.size2.c_str()) : 0;
        int32_t ref = uniRegisterLayerRef(path, bankOffset, toolNum, 0);
        if (ref == -1) return;
        if (!customDir[0]) strcpy(customDir, ".");
        UniApertureEntry *e = entryFor();
        if (!e) return;
        e->type = UNI_SHAPE_CUSTOM;
        e->name = uniCopyName(line);
        // For a custom shape these two fields hold the reference number and the tool number, not
        // dimensions.
        e->xSize = ref;
        e->ySize = toolNum;
        e->toolNumber = -1;
        e->flags = 0;
        e->configuredTool = toolNum;
        // Tool sizes are kept in library user units, unlike the integer sizes: 0.02 inch at scale
        // 1 with a millimetre library is 0.02 * 25.4 = 0.508.
        e->toolSize = line.hasToolSize ? atof(line.toolSize.c_str()) * scale * gUniFormat.unitFactor : 0.0;
        return;
    }

    UniApertureEntry *e = entryFor();
    if (!e) return;
    if (bank && toolNum > 0) e->toolSwitch = 1;
    e->name = uniCopyName(line);
    if (type != UNI_SHAPE_POEX && type != UNI_SHAPE_POIN) {
        double rawX = atof(line.size1.c_str()) * (double)gGbrCoordDivisor;
        e->xSize = uniConvertSize(line.size1.c_str());
        e->ySize = uniConvertSize(line.size2.c_str());
        if (type == UNI_SHAPE_THERMAL) {
            size_t comma = line.size2.find(',');
            // The second size may carry the gap and angle behind commas. With a divisor of 10000,
            // sizes "0.1" and "0.07,0.02,45" give 1000, 700, gap 200 and angle 450, in tenths.
            // With no comma, a zero inner size or two equal sizes, the inner size and gap become
            // 65% and 25% of the first: 650 and 250.
            if (comma != std::string::npos && e->ySize != 0 && e->xSize != e->ySize) {
                std::string rest = line.size2.substr(comma + 1);
                e->thirdSize = uniConvertSize(rest.c_str());
                size_t comma2 = rest.find(',');
                e->angle = comma2 == std::string::npos
                               ? 0
                               : uniRoundHalfAway(atof(rest.c_str() + comma2 + 1) * 10.0);
            } else {
                e->ySize = uniRoundHalfAway(0.65 * rawX);
                e->thirdSize = uniRoundHalfAway(0.25 * rawX);
                e->angle = 0;
            }
        }
    }
    e->type = type;
    if (type == UNI_SHAPE_DONUT || type == UNI_SHAPE_THMSQ || type == UNI_SHAPE_THERMAL) {
        // The two diameters of a ring may come in either order. A thermal's gap stays its
        // gap even when wider than the ring: taken as the outer diameter it would draw a
        // larger pad where the gaps leave nothing.
        if (e->xSize < e->ySize) std::swap(e->xSize, e->ySize);
    } else if (type == UNI_SHAPE_ROUND || type == UNI_SHAPE_SQUARE || type == UNI_SHAPE_TARGET ||
               type == UNI_SHAPE_OCTAGON) {
        e->ySize = e->xSize;
    }
    e->toolNumber = -1;
    e->flags = 0;
    if (line.hasTool) {
        e->configuredTool = toolNum;
        e->toolSize = line.hasToolSize ? atof(line.toolSize.c_str()) * scale * gUniFormat.unitFactor : 0.0;
    }
}

// Returns 1 if the path is null or empty or the file can't be opened, leaving the earlier settings
// alone. Unusable aperture lines are skipped without changing the result. Entries and references
// from an earlier read stay until uniResetApertureTable is called.
int uniReadAptConfig(const char *path, const char *jobDir)
{
    FileStream *fs = path && *path ? fsOpen(path, "rt") : nullptr;
    if (!fs) return 1;
    uniResetFormatKeys();
    UniLineFields f;
    // Aperture lines are passed over here because a key further down the file may still change the
    // format or unit they are read with.
    while (uniParseFormatLine(fs, &f) == 0) {}
    gbrSetFormat(gUniFormat.value[UNI_KEY_FORMAT]);
    uniApplyZeroSuppression();
    gbrSetQuadrantMode(gUniFormat.value[UNI_KEY_CIRANG]);
    // The second letter is enough, as the stored unit is either "mm" or "inch".
    gUniFormat.inch = gUniFormat.value[UNI_KEY_APTUNITS][1] != 'm';
    // Coordinates stay in the aperture unit (database unit 10^-(decimals+1) of it); the
    // library's user unit is TUNIT, so every length in user units is converted into it.
    gUniFormat.unitFactor = (gUniFormat.inch ? 0.0254 : 0.001) / uniLibraryUnitMetres();
    fsRewind(fs);

    // The two region entries get their types without a line in the file.
    for (int i : {UNI_APT_REGION, UNI_APT_CLEAR_REGION}) {
        uniClearEntry(&gUniApertures[i]);
        gUniApertures[i].type = i == UNI_APT_REGION ? UNI_SHAPE_POEX : UNI_SHAPE_POIN;
    }
    while (uniParseFormatLine(fs, &f) == 0) uniApplyLine(f, jobDir);
    fsClose(fs);

    int decimals = gUniFormat.value[UNI_KEY_FORMAT][2] - '0';
    double scale = gUniOptions.scale;
    gUniFormat.dbUnit = std::pow(10.0, -(decimals + 1)) * gUniFormat.unitFactor;
    gUniFormat.gbrToDb = 10.0 * scale;
    // Each full factor of ten in the scale moves from the coordinate factor to the database unit,
    // leaving their product unchanged. With format 3.4, scale 25 and unitFactor 1, the values
    // 0.00001 and 250 become 0.0001 and 25.
    for (double p = 10.0; p <= scale; p *= 10.0) {
        gUniFormat.dbUnit *= 10.0;
        gUniFormat.gbrToDb /= 10.0;
    }
    gUniFormat.lineWidth10 = 0.015 * scale * gUniFormat.unitFactor;
    gbrSetAbsoluteMode(gUniFormat.value[UNI_KEY_ABSOLUTE]);
    gbrSetQuadrantMode(gUniFormat.value[UNI_KEY_CIRANG]);
    // The default "on " with its blank matches none of these words, so flashCells keeps the 1 from
    // the reset and fillMode becomes 2. A plain "on" from the file gives 1 and 1.
    const char *flash = gUniFormat.value[UNI_KEY_FLASH];
    if (!strcmp(flash, "on") || !strcmp(flash, "on2")) gUniFormat.flashCells = 1;
    else if (!strcmp(flash, "off") || !strcmp(flash, "tff")) gUniFormat.flashCells = 0;
    if (!strcmp(flash, "off") || !strcmp(flash, "on")) gUniFormat.fillMode = 1;
    else if (!strcmp(flash, "tff") || !strcmp(flash, "on2")) gUniFormat.fillMode = 0;
    else gUniFormat.fillMode = 2;
    return 0;
}
