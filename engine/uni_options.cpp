// Engine options: one pass over the argument vector in the fixed order of tests that the
// callers rely on (prefix tests mostly ignore case; a few are lower case only).
#include "engine/uni_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/helpers.h"
#include "engine/uni_driver.h"
#include "engine/uni_layers.h"

// Turns the engine's argument vector into the single gUniOptions record. uniInitOptions clears the
// whole record, while uniParseOptions resets just part of it before its pass, so flags, output
// names and merge rows from an earlier parse survive unless uniInitOptions runs in between. The
// pass takes arguments from left to right and gives each to the first matching test. Merge text
// goes on to uniParseMergeGroups, and a rejected scale ends the pass early.
UniOptions gUniOptions;

// Cuts the text to 259 characters plus the terminator, so out must have room for UNI_PATH_SIZE
// bytes.
static void uniCopyText(char *out, const char *text) { snprintf(out, UNI_PATH_SIZE, "%s", text); }

static bool uniHasPrefix(const char *text, const char *prefix)
{
    // Only the prefix's length is compared, so a longer word matches too: "-batchrun" counts as
    // "-batch". A prefix that begins with another one therefore has to be tested first, as "dbgx"
    // is before "dbg".
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

void uniInitOptions()
{
    memset(&gUniOptions, 0, sizeof gUniOptions);
    gUniOptions.pentax = -1;
    gUniOptions.scale = 1.0;
    gUniOptions.rotation = 0.0;
}

void uniParseMergeGroups(const char *text)
{
    // "+1-2,+3" gives row 0 the entries 2 and -3 and row 1 the entry 4. Rows past the last group
    // given are left as they were.
    if (text[0] != '+') return;
    std::string all(text);
    int group = 0;
    size_t start = 0;
    // The <= lets a trailing comma produce one more, empty group. An empty piece still uses up its
    // row, so later groups keep their positions.
    while (start <= all.size() && group < UNI_MAX_MERGE_GROUPS) {
        size_t comma = all.find(',', start);
        std::string piece = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        UniMergeRow &row = gUniOptions.merge.rows[group];
        row.count = 0;
        if (!piece.empty()) {
            int sign = piece[0] == '-' ? -1 : 1;
            size_t pos = 1;
            for (;;) {
                size_t end = piece.find_first_of("+-", pos);
                std::string digits =
                    piece.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
                long n = strtol(digits.c_str(), nullptr, 10);
                // The added 1 lets layer 0 carry a sign: "-0" is stored as -1. Entries beyond
                // UNI_MAX_MERGE_ENTRIES are dropped silently.
                if (row.count < UNI_MAX_MERGE_ENTRIES) row.entries[row.count++] = (int16_t)(sign * (n + 1));
                if (end == std::string::npos) break;
                sign = piece[end] == '-' ? -1 : 1;
                pos = end + 1;
            }
        }
        group++;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

int uniParseOptions(int argc, char **argv)
{
    UniOptions &o = gUniOptions;
    o.we = 0;
    o.inclzwp = 0;
    o.pentax = -1;
    o.jobPath[0] = o.cfgPath[0] = o.clipPath[0] = '\0';
    o.scale = 1.0;
    o.rotation = 0.0;
    uniFreeLayerList();

    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-') continue;
        const char *s = arg + 1;
        size_t len = strlen(arg);
        if (uniHasPrefix(s, "dbgx")) {
            o.debug = 1;
            o.dbgx = 1;
        } else if (uniHasPrefix(s, "dbg")) {
            o.debug = 1;
        } else if (uniHasPrefix(s, "batch")) {
            o.batch = 1;
        } else if (uniHasPrefix(s, "relax") || uniHasPrefix(s, "dark") || uniHasPrefix(s, "maxmeg:") ||
                   uniHasPrefix(s, "maxmix:") || uniHasPrefix(s, "maxwarn:")) {
            // accepted without effect
        } else if (uniHasPrefix(s, "cfg:")) {
            pathReplaceExt(o.cfgPath, s + 4, ".apt");
        } else if (uniHasPrefix(s, "clip")) {
            // The path starts after "-clip:"; a shorter word such as "-clip" names nothing.
            uniCopyText(o.clipPath, len > 6 ? arg + 6 : "");
            uniReadClipWindows(o.clipPath);
        } else if (uniHasPrefix(s, "out:")) {
            uniCopyText(o.outText, s + 4);
            char kdv[UNI_PATH_SIZE];
            pathReplaceExt(kdv, s + 4, ".kdv");
            pathSplit(kdv, nullptr, o.kdvPath);
        } else if (uniHasPrefix(s, "merge:")) {
            uniParseMergeGroups(s + 6);
        } else if (uniHasPrefix(s, "scan")) {
            o.scan = 1;
        } else if (uniHasPrefix(s, "s:")) {
            o.scale = atof(s + 2);
            // atof gives 0 for text that is not a number, so this test rejects such text along
            // with zero and negative scales.
            if (o.scale < 1e-8) {
                uniCopyText(gUniDriver.messageName, s + 2);
                return UNI_MSG_INVALID_SCALE;
            }
        } else if (uniHasPrefix(s, "r:")) {
            // The two loops bring the angle into (-180, 180]: 270 becomes -90, and -180 becomes
            // 180. Angles within 0.001 degrees of zero then count as no rotation.
            double r = atof(s + 2);
            while (r <= -180.0) r += 360.0;
            while (r > 180.0) r -= 360.0;
            if (r > -0.001 && r < 0.001) r = 0.0;
            o.rotation = r;
        } else if (len >= 3 && arg[1] == 'w' && arg[2] == 'e') {
            o.we = 1;
        } else if (uniHasPrefix(s, "mrgballs")) {
            o.mrgballs = 1;
        } else if (strncmp(s, "r14", 3) == 0 || strncmp(s, "cir", 3) == 0) {
            // accepted without effect
        } else if (arg[1] == 'f' && arg[2] != ':' && i + 1 < argc) {
            uniCopyText(o.jobPath, argv[i + 1]);  // the next argument still has its turn
        } else if (uniHasPrefix(s, "m:") || uniHasPrefix(s, "e:") || uniHasPrefix(s, "de:") ||
                   uniHasPrefix(s, "f:") || uniHasPrefix(s, "p:") || uniHasPrefix(s, "g:") ||
                   uniHasPrefix(s, "opt") || uniHasPrefix(s, "stderr")) {
            // accepted without effect (-stderr is the driver's)
        } else if (uniHasPrefix(s, "inclzwp")) {
            o.inclzwp = 1;
        } else if (uniHasPrefix(s, "pentax:")) {
            o.pentax = atoi(s + 7);
        } else if (uniHasPrefix(s, "tcpinfo:")) {
            uniCopyText(o.tcpinfo, s + 8);
        } else if (uniHasPrefix(s, "stopfile:")) {
            uniCopyText(o.stopFile, s + 9);
        }
    }
    return 0;
}
