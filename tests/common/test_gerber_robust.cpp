// Robustness of the Gerber reader: deterministic random texts and every fixture cut short
// are read to their end (run under the sanitizers in CI). Each read must stop, keep its fields
// inside the data model's ranges, and end with a fault note unless an end code ended it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/app_services.h"
#include "common/gerber_reader.h"
#include "tests/support/test_support.h"

namespace {

class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return (uint32_t)(s_ >> 11);
    }
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }

private:
    uint64_t s_;
};

struct Outcome {
    int open = -1;
    int last = 0;
    int error = 0;
    bool endCode = false;
};

// Reads a file to its end and checks the invariants a caller relies on after each command.
Outcome readChecked(const std::string &path, size_t inputSize, bool crMode = false)
{
    Outcome o;
    gbrResetSettings();
    gbrSetOffset(0, 0);
    gbrSetSectionStart(0);
    gbrSetSectionEnd(-1);
    o.open = gbrOpen(path.c_str(), 0);
    if (o.open != 0) return o;
    if (crMode) gbrUseCrBlockEnd();
    gbrScanPreamble();
    size_t commands = 0;
    for (;;) {
        o.last = gbrNextCommand();
        if (o.last == GBR_NEW_LAYER) continue;
        if (o.last != 0) break;
        const GerberReader &r = gGerberReader;
        EXPECT_GE(r.apertureIndex, 0);
        EXPECT_LE(r.apertureIndex, GBR_CLEAR_APERTURE);
        EXPECT_NE(r.x, INT32_MIN);
        EXPECT_NE(r.y, INT32_MIN);
        EXPECT_EQ(r.blockText[r.blockLength], '\0');
        int op = r.operation & ~GBR_OP_NOTHING;
        EXPECT_TRUE(op >= GBR_OP_DRAW && op <= GBR_OP_FLASH) << op;
        // Every command consumes at least its block end; mask commands may add a closing step.
        if (++commands > 2 * inputSize + 4) {
            ADD_FAILURE() << "reader does not stop on " << path;
            break;
        }
    }
    EXPECT_EQ(o.last, GBR_END);
    o.error = gbrGetError();
    o.endCode = gGerberReader.endCodeSeen != 0;
    EXPECT_EQ(gbrNextCommand(), GBR_END);  // the end stays the end
    gbrClose();
    return o;
}

std::string randomGerberText(Rng &rng)
{
    static const char ALPHABET[] = "0123456789*%GDMXYIJKUVZ-+.,ASLPMIRCFOB\r\n \"=";
    size_t n = rng.below(600);
    std::string s;
    for (size_t k = 0; k < n; ++k) {
        uint32_t pick = rng.below(100);
        if (pick < 3) s += (char)rng.below(256);
        else if (pick < 8) s += std::to_string(rng.next());  // long numbers
        else s += ALPHABET[rng.below(sizeof ALPHABET - 1)];
    }
    return s;
}

TEST(GerberRobust, RandomTexts)
{
    vtsupport::TempDir dir("gbr_robust_");
    ASSERT_TRUE(dir.ok());
    Rng rng(7);
    for (int k = 0; k < 1200; ++k) {
        std::string text = randomGerberText(rng);
        if (k % 7 == 0) {  // some with a binary leader in front
            std::string leader(256, (char)0xFF);
            text = leader + (k % 2 ? "\r\n" : "\n") + text;
        }
        std::string p = dir.write("r.gbr", text);
        gGbrSelectMoves = k % 3 == 0;
        Outcome o = readChecked(p, text.size(), k % 11 == 0);
        ASSERT_EQ(o.open, 0);
        EXPECT_TRUE(o.error != GBR_ERROR_NONE || o.endCode) << "case " << k;
        if (HasFailure()) {
            ADD_FAILURE() << "first failing case " << k;
            break;
        }
    }
    gGbrSelectMoves = 0;
}

TEST(GerberRobust, RandomMaskTexts)
{
    vtsupport::TempDir dir("gbr_robust_");
    ASSERT_TRUE(dir.ok());
    Rng rng(11);
    static const char *const WORDS[] = {"Filled", "Empty",  "Open",   "Conn_Pnt", "End_CC",  "End_OC",
                                        "Arc",    "Center", "Circle", "Hole",     "End_Cir", "Layer_Name",
                                        "=",      "\"",     " ",      "\n",       "1e308",   "-1e308",
                                        "nan",    "x=",     "12.5",   "\r"};
    for (int k = 0; k < 400; ++k) {
        std::string text;
        for (int h = 0; h < 20; ++h) text += h == 6 ? std::to_string(rng.below(9)) + "\n" : "h\n";
        size_t n = rng.below(200);
        for (size_t w = 0; w < n; ++w) text += WORDS[rng.below(sizeof WORDS / sizeof *WORDS)];
        std::string p = dir.write("r.msk", text);
        Outcome o = readChecked(p, text.size());
        ASSERT_EQ(o.open, 0);
        if (HasFailure()) {
            ADD_FAILURE() << "first failing case " << k;
            break;
        }
    }
}

TEST(GerberRobust, EveryFixtureCutShort)
{
    vtsupport::TempDir dir("gbr_robust_");
    ASSERT_TRUE(dir.ok());
    namespace fs = std::filesystem;
    fs::path root = fs::path(VELTO_TEST_FIXTURES) / "gerber";
    int files = 0;
    for (const auto &e : fs::directory_iterator(root)) {
        std::string ext = e.path().extension().string();
        if (ext != ".gbr" && ext != ".msk") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        const std::string full = ss.str();
        const bool mask = ext == ".msk";
        const bool leader = full.size() > 256 && (uint8_t)full[0] == 0xFF;
        const size_t endCode = full.find("M02");
        ++files;
        // About a hundred cuts per file, and every cut in its last bytes.
        const size_t stride = 1 + full.size() / 100;
        for (size_t cut = 0; cut < full.size(); cut += (cut + 24 >= full.size() ? 1 : stride)) {
            std::string text = full.substr(0, cut);
            std::string p = dir.write(mask ? "c.msk" : "c.gbr", text);
            Outcome o = readChecked(p, text.size(), e.path().filename() == "cr_mode.gbr");
            if (mask) {
                EXPECT_TRUE(o.open == 0 || o.open == GBR_OPEN_BAD_MASK) << cut;
                continue;
            }
            ASSERT_EQ(o.open, 0);
            // Cut before its first end code, a file ends with a fault note (a cut leader is
            // read as data, where an 'M' alone may end the data).
            if (!leader && endCode != std::string::npos && cut <= endCode)
                EXPECT_NE(o.error, GBR_ERROR_NONE) << e.path() << " cut at " << cut;
            else EXPECT_TRUE(o.error != GBR_ERROR_NONE || o.endCode) << e.path() << " " << cut;
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
