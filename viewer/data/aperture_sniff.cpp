// Aperture list format sniffer. Reads at most 200 lines with words, lower-cased, and
// decides by a few marker lines or by which kind of first word is the majority. It never
// interprets sizes and keeps no state between calls.
#include "viewer/data/aperture_sniff.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/helpers.h"
#include "platform/sys/textfile.h"

namespace {

// Guesses which program wrote an aperture list from the first lines of its text.
// aptSniffListFormat reads line by line and looks for marker phrases, most of which end the
// reading at once. Every other line with words goes through sniffCount, which sorts it by its
// first word and tallies typical words in the second, fourth and fifth places. After the loop,
// sniffDecide turns those tallies into a result code, unless a marker line has already settled it.
constexpr int SNIFF_LINE_BYTES = 8192;
constexpr int SNIFF_MAX_WORDS = 64;
constexpr int SNIFF_MAX_LINES = 200;

bool sniffIn(const char *word, std::initializer_list<const char *> set)
{
    for (const char *s : set)
        if (strcmp(word, s) == 0) return true;
    return false;
}

// Expects lower-cased text. A lone "d" passes too, because the digit loop then has nothing to
// reject.
bool sniffIsDcodeWord(const char *w)
{
    if (w[0] != 'd') return false;
    for (const char *p = w + 1; *p; ++p)
        if (!isdigit((unsigned char)*p)) return false;
    return true;
}

// The empty word is refused here, since the loop alone would accept it.
bool sniffIsNumberWord(const char *w)
{
    if (!w[0]) return false;
    for (const char *p = w; *p; ++p)
        if (!isdigit((unsigned char)*p)) return false;
    return true;
}

bool sniffHasAll(const char *line, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (!strstr(line, w)) return false;
    return true;
}

// Here words counts lines that hold a word, not single words. The first-word kinds exclude each
// other, while one line may raise several of the other tallies.
struct SniffCounters {
    int words = 0, dcode = 0, number = 0, alpha = 0, shapeFirst = 0;
    int shape2 = 0, style2 = 0, type4 = 0, mode = 0, second = 0;
};

// Needs n of at least 1, since w[0] is read without a test.
void sniffCount(SniffCounters &c, char **w, int n)
{
    ++c.words;
    bool dcode = sniffIsDcodeWord(w[0]);
    bool number = !dcode && sniffIsNumberWord(w[0]);
    if (dcode) {
        ++c.dcode;
    } else if (number) {
        ++c.number;
    } else {
        if (isalpha((unsigned char)w[0][0])) ++c.alpha;
        if (n > 2 && sniffIn(w[0], {"circle", "flash", "square", "rectangle", "line"})) ++c.shapeFirst;
    }
    // The tallies are independent: "d10 0.01 d round 0.01 0" raises only type4, as the shape
    // stands in the fourth word. That is the layout aptRecordValue writes, so type4 points to the
    // system's own file.
    if (dcode) {
        if (n >= 2 && sniffIn(w[1], {"round", "square", "rectangle", "thermal", "donut", "octagon", "oblong",
                                     "target", "custom"}))
            ++c.shape2;
        if (n >= 2 && sniffIn(w[1], {"rounded", "rectangular", "octagonal", "relief"})) ++c.style2;
        if (n >= 4 && sniffIn(w[3], {"round", "square", "rect", "poex", "target", "thermal", "thmsq",
                                     "octagon", "oblong", "custom"}))
            ++c.type4;
        if (n >= 4 && sniffIn(w[3], {"draw", "flash"})) ++c.mode;
        else if (n >= 5 && sniffIn(w[4], {"not-set", "filled-circle"})) ++c.mode;
    }
    if (n >= 2 && sniffIn(w[1], {"circle", "square", "rectangle", "vape", "donut", "doughnut", "outline",
                                 "negative", "macro", "c", "s", "r", "v", "d", "o", "n", "m"}))
        ++c.second;
}

// Needs strict majorities. With 40 D-code lines, 3 others and type4 alone at 38 the answer is
// APT_SNIFF_OWN; a tie leaves the incoming result as it was.
int sniffDecide(int result, const SniffCounters &c)
{
    if (result != APT_SNIFF_UNKNOWN && result != APT_SNIFF_OWN) return result;
    if (c.dcode > c.number && c.dcode > c.alpha) {
        auto above = [](int v, int a, int b, int d) { return v > 0 && v > a && v > b && v > d; };
        if (above(c.shape2, c.style2, c.mode, c.type4)) return APT_SNIFF_DCODE_SHAPE2;
        if (above(c.style2, c.shape2, c.mode, c.type4)) return APT_SNIFF_DCODE_STYLE2;
        if (above(c.type4, c.shape2, c.mode, c.style2)) return APT_SNIFF_OWN;
        if (above(c.mode, c.shape2, c.type4, c.style2)) return APT_SNIFF_DCODE_MODE;
    }
    if (c.number > c.dcode && c.number > c.alpha && c.second > 0) return APT_SNIFF_NUMBERED;
    if (c.alpha > c.dcode && c.alpha > c.number && c.shapeFirst > 0) return APT_SNIFF_SHAPE_WORDS;
    return result;
}

}  // namespace

int aptSniffListFormat(const char *path)
{
    FILE *f = sysFopenText(path, "rt");
    if (!f) return APT_SNIFF_UNREADABLE;
    static_assert(SNIFF_LINE_BYTES > 1);
    char line[SNIFF_LINE_BYTES];
    int result = APT_SNIFF_UNKNOWN;
    bool firstCharSeen = false;
    SniffCounters c;
    bool decided = false;
    // A line longer than the buffer arrives in pieces, and each piece is judged as a line of its
    // own.
    while (!decided && fgets(line, sizeof line, f)) {
        if (char *lf = strrchr(line, '\n')) *lf = 0;
        if (char *cr = strrchr(line, '\r')) *cr = 0;
        if (!line[0]) continue;
        for (char *p = line; *p; ++p) *p = (char)tolower((unsigned char)*p);

        if (!firstCharSeen) {
            const char *p = line;
            while (*p && isspace((unsigned char)*p)) ++p;
            if (*p) {
                firstCharSeen = true;
                // The tests run left to right and stop at the first mismatch, so a short line is
                // not read past its terminator.
                if (p[0] == '[' && p[1] == '<' && isdigit((unsigned char)p[2])) {
                    result = APT_SNIFF_BRACKET;
                    break;
                }
            }
        }
        // Must come before the looser test below: a line with "width(x)" also contains "width" and
        // could match there.
        if (sniffHasAll(line, {"position", "width(x)", "height(y)"})) {
            result = APT_SNIFF_POSITION_WH;
            break;
        }
        if (sniffHasAll(line, {"position", "width", "shape"})) {
            result = APT_SNIFF_POSITION_SHAPE;
            break;
        }
        // Does not end the reading, so a later marker line or the tallies can still replace this
        // result.
        if (strstr(line, "aptunits")) result = APT_SNIFF_OWN;
        if (strstr(line, "#dno")) {
            result = APT_SNIFF_NUMBERED;
            break;
        }
        char *words[SNIFF_MAX_WORDS];
        int n = strSplitWords(line, words, SNIFF_MAX_WORDS);
        if (n > 0) sniffCount(c, words, n);
        // Lines without words do not count towards the limit, so a file with many blank lines is
        // read further.
        if (c.words >= SNIFF_MAX_LINES) decided = true;
    }
    fclose(f);
    // A marker line that stopped reading decides; otherwise the counts may override the
    // "aptunits" keyword.
    if (result == APT_SNIFF_BRACKET || result == APT_SNIFF_POSITION_WH ||
        result == APT_SNIFF_POSITION_SHAPE || result == APT_SNIFF_NUMBERED)
        return result;
    return sniffDecide(result, c);
}
