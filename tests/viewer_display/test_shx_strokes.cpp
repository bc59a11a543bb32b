// Text to strokes: the stroke lists of vectors, displacements, lists, arcs, scale words,
// pushes and pops, subshapes and their nesting limits, pen marks, the measure-only mode,
// lists that fail (always ended where they stopped), and the big-font, 16-bit text and
// extent-table operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "shx_fixture.h"
#include "viewer/display/shx_strokes.h"

using namespace shxtest;

namespace {

// A stroke list is a run of x, y pairs in hundredths of a font unit, mixed with these three
// markers. A break closes a stroke, a pen mark stands where a pen-down word met a pen that was
// down already, and the end marker closes the list. In the expected lists of successful calls a
// character's last stroke is followed by two breaks and an earlier one by a single break, so the
// shape 0x10, 0 gives 0, 0, 100, 0, B, B, E.
constexpr int32_t B = SHX_STROKE_BREAK;
constexpr int32_t M = SHX_PEN_MARK;
constexpr int32_t E = SHX_STROKES_END;

struct Strokes {
    int result = -1;
    std::vector<int32_t> list;  // up to and including the end marker
    // The furthest right and up the pen got from the origin, moves with the pen up included. A
    // shape that goes straight down, such as 0x1C, leaves maxY at 0.
    int32_t maxX = 0, maxY = 0;
};

// Runs the text over the font into a list of the given capacity (guarded at its end).
Strokes strokesOf(const ShxFont &font, const char *text, int capacity = 4000)
{
    // A call may write up to three values past its capacity: with capacity 4 a full list holds
    // three points and the end marker, 4 + 3 = 7 values. The eight values behind that room keep a
    // fill pattern, and the last loop fails the test if one of them has changed.
    std::vector<int32_t> list(static_cast<size_t>(capacity) + 3 + 8, 0x5A5A5A5A);
    Strokes s;
    s.result = shxTextToStrokes(text, font.code, font.index, list.data(), capacity, &s.maxX, &s.maxY);
    // Without an end marker the copy takes the whole buffer, pattern included, so the comparison
    // with the expected list fails instead of the loop running past the buffer.
    for (size_t i = 0; i < list.size(); ++i) {
        s.list.push_back(list[i]);
        if (list[i] == E) break;
    }
    for (size_t i = static_cast<size_t>(capacity) + 3; i < list.size(); ++i)
        EXPECT_EQ(list[i], 0x5A5A5A5A) << "written beyond the list's room at " << i;
    return s;
}

// A normal font of the given shapes, loaded for one test.
class FontOf {
public:
    // Loading is checked with EXPECT because gtest's ASSERT macros cannot be used in a
    // constructor. A failed load is therefore reported, but the test body still runs.
    explicit FontOf(const std::vector<Shape> &shapes)
    {
        NormalFont font;
        font.shapes = shapes;
        EXPECT_EQ(files_.load(font.file(), &loaded_.font), SHX_LOAD_OK);
    }
    explicit FontOf(const Unifont &uni) { EXPECT_EQ(files_.load(uni.file(), &loaded_.font), SHX_LOAD_OK); }
    const ShxFont &font() const { return loaded_.font; }

private:
    // Members are destroyed in reverse order of declaration, so the loaded font goes before the
    // files it was loaded through.
    FontFiles files_;
    LoadedFont loaded_;
};

struct StrokeCase {
    const char *what;
    // Shape numbers are character codes, 65 being 'A'. A case can add further shapes, such as 66,
    // for the first one to call with word 7.
    std::vector<Shape> shapes;
    const char *text;
    // The list is compared whole, so repeated points count: a scale word met with the pen down
    // writes the current point again, and 4, 2, 0x10 gives 0, 0, 0, 0, 200, 0.
    std::vector<int32_t> list;
    // These follow the pen and not the drawing. Three spaces of 8 units give 2400 with an empty
    // list, and a 0x10 after a subshape call adds 100 to maxX although the pen is up by then and
    // nothing is drawn.
    int32_t maxX, maxY;
};

class ShxStrokeLists : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(ShxStrokeLists, AreWrittenAsExpected)
{
    const StrokeCase &c = GetParam();
    FontOf f(c.shapes);
    const Strokes s = strokesOf(f.font(), c.text);
    EXPECT_EQ(s.result, SHX_STROKES_OK) << c.what;
    EXPECT_EQ(s.list, c.list) << c.what;
    EXPECT_EQ(s.maxX, c.maxX) << c.what;
    EXPECT_EQ(s.maxY, c.maxY) << c.what;
}

// A vector word has its length in the high four bits and its direction in the low four: 0x32 is
// length 3 in direction 2, so x and y both grow by 300. Words 4 and 3 multiply and divide the
// scale, and their effects combine: 4, 2 makes a unit step 200 long, and 3, 4 after it leaves 2 /
// 4, so the next step adds 50 and ends at 250. A stroke of one point, or of two equal points, is
// removed together with its breaks.
INSTANTIATE_TEST_SUITE_P(
    Characters, ShxStrokeLists,
    ::testing::Values(
        StrokeCase{"vector 0x10 and the end", {{65, def({0x10, 0})}}, "A", {0, 0, 100, 0, B, B, E}, 100, 0},
        StrokeCase{"vector 0x11", {{65, def({0x11, 0})}}, "A", {0, 0, 100, 50, B, B, E}, 100, 50},
        StrokeCase{"vector 0x12", {{65, def({0x12, 0})}}, "A", {0, 0, 100, 100, B, B, E}, 100, 100},
        StrokeCase{"vector 0x1C", {{65, def({0x1C, 0})}}, "A", {0, 0, 0, -100, B, B, E}, 0, 0},
        StrokeCase{"vector of length 3 at 45 degrees",
                   {{65, def({0x32, 0})}},
                   "A",
                   {0, 0, 300, 300, B, B, E},
                   300,
                   300},
        StrokeCase{
            "a text of spaces: no points, the pen moved", {{32, def({2, 8, 8, 0, 0})}}, "   ", {E}, 2400, 0},
        StrokeCase{"pen down with the pen down: the pen mark",
                   {{65, def({1, 0x10, 0})}},
                   "A",
                   {0, 0, M, 0, 0, 100, 0, B, B, E},
                   100,
                   0},
        StrokeCase{"characters start where the last left the pen",
                   {{65, def({0x10, 0})}},
                   "AA",
                   {0, 0, 100, 0, B, B, 100, 0, 200, 0, B, B, E},
                   200,
                   0},
        StrokeCase{"an undefined character is skipped without moving",
                   {{65, def({0x10, 0})}},
                   "AzA",
                   {0, 0, 100, 0, B, B, 100, 0, 200, 0, B, B, E},
                   200,
                   0},
        StrokeCase{"pen up, a move, pen down",
                   {{65, def({2, 8, 1, 0, 1, 0x10, 0})}},
                   "A",
                   {100, 0, 200, 0, B, B, E},
                   200,
                   0},
        StrokeCase{"a displacement list",
                   {{65, def({9, 1, 0, 0, 1, -1, 0, 0, 0, 0})}},
                   "A",
                   {0, 0, 100, 0, 100, 100, 0, 100, B, B, E},
                   100,
                   100},
        StrokeCase{"scale words with the pen up",
                   {{65, def({2, 4, 2, 1, 0x10, 2, 3, 4, 1, 0x10, 0})}},
                   "A",
                   {0, 0, 200, 0, B, 200, 0, 250, 0, B, B, E},
                   250,
                   0},
        StrokeCase{"a scale word with the pen down emits the point it leaves unmoved",
                   {{65, def({4, 2, 0x10, 0})}},
                   "A",
                   {0, 0, 0, 0, 200, 0, B, B, E},
                   200,
                   0},
        StrokeCase{"push, pop (with the reader's pen-up)",
                   {{65, def({2, 8, 1, 1, 5, 1, 0x10, 2, 6, 1, 0x14, 0})}},
                   "A",
                   {100, 100, 200, 100, B, 100, 100, 100, 200, B, B, E},
                   200,
                   200},
        StrokeCase{"a subshape draws and returns with the pen up",
                   {{65, def({7, 66, 0x10, 0})}, {66, def({0x12, 0})}},
                   "A",
                   {0, 0, 100, 100, B, B, E},
                   200,
                   100},
        StrokeCase{"an undefined subshape is passed over",
                   {{65, def({7, 90, 0x10, 0})}},
                   "A",
                   {0, 0, 0, 0, 100, 0, B, B, E},
                   100,
                   0},
        StrokeCase{"the big-font subshape form is passed over with its six words",
                   {{65, def({7, 0, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x12, 0})}},
                   "A",
                   {0, 0, 0, 0, 100, 100, B, B, E},
                   100,
                   100},
        StrokeCase{
            "a straight bulge arc", {{65, def({12, 2, 0, 0, 0})}}, "A", {0, 0, 200, 0, B, B, E}, 200, 0},
        StrokeCase{"a single point is taken back", {{65, def({2, 1, 2, 8, 1, 0, 0})}}, "A", {E}, 100, 0},
        StrokeCase{"a stroke of two equal points is taken back",
                   {{65, def({2, 1, 9, 0, 0, 0, 0})}},
                   "A",
                   {E},
                   0,
                   0}));

// Word 12 takes dx, dy and a bulge, where 127 means a half circle drawn counter-clockwise. From
// (0, 0) to (200, 0) the centre is (100, 0) and the radius 100, so the path runs under the chord
// and through (100, -100).
TEST(ShxStrokes, PositiveBulgeIsTheHalfCircleBelowItsChord)
{
    FontOf f({{65, def({12, 2, 0, 127, 0})}});
    const Strokes s = strokesOf(f.font(), "A");
    ASSERT_EQ(s.result, SHX_STROKES_OK);
    ASSERT_GE(s.list.size(), 6u);
    ASSERT_EQ(s.list[s.list.size() - 3], B);
    // Leaves out the two breaks and the end marker, so that what remains is pure x, y pairs.
    const std::vector<int32_t> pts(s.list.begin(), s.list.end() - 3);
    ASSERT_EQ(pts.size() % 2, 0u);
    const size_t n = pts.size() / 2;
    EXPECT_EQ(n, 47u) << "46 chords of 180 / 46 degrees";
    EXPECT_EQ(pts[0], 0);
    EXPECT_EQ(pts[1], 0);
    EXPECT_EQ(pts[pts.size() - 2], 200);
    EXPECT_EQ(pts[pts.size() - 1], 0);
    int32_t lowest = 0;
    for (size_t i = 0; i < n; ++i) {
        const double dx = pts[2 * i] - 100.0, dy = pts[2 * i + 1];
        // Rounding both coordinates to the nearest whole number moves a point by at most about
        // 0.71, just inside the 0.75 allowed here.
        EXPECT_NEAR(std::hypot(dx, dy), 100.0, 0.75) << "point " << i;
        EXPECT_LE(pts[2 * i + 1], 0) << "below the chord, point " << i;
        lowest = std::min(lowest, pts[2 * i + 1]);
        // Angles about the centre run from -180 (the start) up to 0 (the end).
        auto angle = [&](size_t k) {
            // Seen from the centre the start point lies at +180 degrees for atan2. Taking a full
            // turn off positive angles makes that -180, so the angles rise steadily along the arc
            // and the comparison with the previous point can prove the direction.
            const double a = std::atan2(pts[2 * k + 1], pts[2 * k] - 100.0);
            return a > 0 ? a - 2 * std::numbers::pi : a;
        };
        if (i > 0) {
            EXPECT_GT(angle(i), angle(i - 1)) << "counter-clockwise, point " << i;
            EXPECT_LE((angle(i) - angle(i - 1)) * 180 / std::numbers::pi, 4.0 + 0.5)
                << "chords of at most 4 degrees, point " << i;
        }
    }
    // Of 46 equal chords, 23 end exactly at -90 degrees, so the bottom of the circle is itself a
    // point of the list.
    EXPECT_EQ(lowest, -100);
    EXPECT_EQ(s.maxX, 200);
    EXPECT_EQ(s.maxY, 0);
}

// Word 13 reads dx, dy, bulge triples until a pair 0, 0, which has no bulge after it. The bytes
// here are therefore two pieces, the closing pair and then the shape's own final 0.
TEST(ShxStrokes, BulgeListTakesItsPiecesInTurn)
{
    // A straight piece, then a half circle (bulge -127, clockwise: above the chord).
    FontOf f({{65, def({13, 2, 0, 0, 2, 0, -127, 0, 0, 0})}});
    const Strokes s = strokesOf(f.font(), "A");
    ASSERT_EQ(s.result, SHX_STROKES_OK);
    ASSERT_GE(s.list.size(), 8u);
    EXPECT_EQ(s.list[0], 0);
    EXPECT_EQ(s.list[2], 200) << "the straight piece is its own point";
    EXPECT_EQ(s.list[s.list.size() - 5], 400);
    EXPECT_EQ(s.list[s.list.size() - 4], 0);
    // Begins at the second point, (200, 0), where the half circle starts. The list has 2n + 3
    // values for n points, so i + 3 < size stops after the last x. The centre of this piece is
    // (300, 0).
    for (size_t i = 2; i + 3 < s.list.size(); i += 2) {
        EXPECT_NEAR(std::hypot(s.list[i] - 300.0, s.list[i + 1]), 100.0, 0.75);
        EXPECT_GE(s.list[i + 1], 0);
    }
    EXPECT_EQ(s.maxY, 100);
}

// Subshapes nested 20 deep work; 21 deep fail with 1.
TEST(ShxStrokes, SubshapeNestingLimit)
{
    std::vector<Shape> shapes;
    // Each shape from 100 to 120 does nothing but call the next one, so the text character picks
    // how many calls lie between it and 121, the shape that draws.
    for (int c = 100; c < 121; ++c) shapes.push_back({c, def({7, c + 1, 0})});
    shapes.push_back({121, def({0x10, 0})});
    FontOf f(shapes);
    const Strokes ok = strokesOf(f.font(), "e");  // 101: 20 levels down to 121
    EXPECT_EQ(ok.result, SHX_STROKES_OK);
    EXPECT_EQ(ok.list, (std::vector<int32_t>{0, 0, 100, 0, B, B, E}));
    testing::internal::CaptureStdout();
    const Strokes deep = strokesOf(f.font(), "d");  // 100: 21 levels
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(deep.result, SHX_STROKES_BAD);
    EXPECT_EQ(deep.list, (std::vector<int32_t>{E})) << "ended where it stopped";
    // Each calling shape takes three words, so shape 120 starts at word 20 * 3 = 60. That is the
    // call that would open the 21st level, and the position the message gives.
    EXPECT_EQ(out, "\n\n Text SHX nesting too deep -7  @ 60\n\n");
}

// The location stack holds 20 places. Shape 65 pushes and pops 20 times, 66 pushes a 21st time and
// 67 pops with nothing pushed. The number after @ is a word position in the loaded font, where the
// reader has put a pen-up before each pop: 65 takes 1 + 20 + 40 + 1 = 62 words, so the last push
// of 66 is at 62 + 21 = 83. Shape 66 takes 23 words, which puts the pop of 67 at 85 + 2 = 87.
TEST(ShxStrokes, LocationStackLimits)
{
    std::vector<int> pushes{2};
    for (int i = 0; i < 20; ++i) pushes.push_back(5);
    std::vector<int> balanced = pushes;
    for (int i = 0; i < 20; ++i) balanced.push_back(6);
    balanced.push_back(0);
    std::vector<int> over = pushes;
    over.push_back(5);
    over.push_back(0);
    auto defOf = [](const std::vector<int> &v) {
        // The leading zero byte ends an empty shape name; the code bytes follow it.
        std::string d(1, '\0');
        for (int b : v) d += static_cast<char>(b);
        return d;
    };
    FontOf f({{65, defOf(balanced)}, {66, defOf(over)}, {67, def({2, 6, 0})}});
    EXPECT_EQ(strokesOf(f.font(), "A").result, SHX_STROKES_OK);
    struct Case {
        const char *text;
        const char *message;
        int quiet;
    };
    const Case cases[] = {
        {"B", "\n\n Text LOC SHX nesting too deep -5  @ 83\n\n", 0},
        {"C", "\n\n Text LOC SHX Underflow -6  @ 87\n\n", 0},
        {"C", "", 1},
    };
    for (const Case &c : cases) {
        // Quiet drops the message and nothing else: the second "C" case must still return
        // SHX_STROKES_BAD and end its list.
        gShxQuiet = c.quiet;
        testing::internal::CaptureStdout();
        const Strokes s = strokesOf(f.font(), c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.text << c.quiet;
        EXPECT_EQ(s.result, SHX_STROKES_BAD);
        EXPECT_EQ(s.list.back(), E);
    }
    // The flag is global, so it has to go back to 0 or later tests that expect a message would
    // find none.
    gShxQuiet = 0;
}

TEST(ShxStrokes, BadWordEndsTheCallWithItsMessage)
{
    // The words are handed to the interpreter directly, with no font file or reader in between, so
    // the unknown word -10 sits at position 1, as the message says.
    const int16_t code[] = {0x10, -10, 0};
    int32_t index[256];
    // An index entry is the offset of a character's first word, and -1 marks a character the font
    // does not have.
    for (int32_t &i : index) i = -1;
    index['A'] = 0;
    int32_t list[16];
    int32_t mx = -1, my = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(shxTextToStrokes("A", code, index, list, 10, &mx, &my), SHX_STROKES_BAD);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n Bad Code encountered in FONT table -10  @ 1\n\n");
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[2], E) << "the list ends where the call stopped";
    // The vector had already moved the pen to 100 when the next word failed, so the extent
    // includes a point that the list does not.
    EXPECT_EQ(mx, 100);
}

// A failing call (1 or 2) ends its list with the end marker at the failure point.
TEST(ShxStrokes, FailedListsAreEndedWhereTheyStopped)
{
    FontOf f({{65, def({0x10, 0x10, 0x10, 0})},
              {66, def({0x10, 7, 67, 0})},
              {67, def({6, 0})},
              {68, def({2, 4, 255, 4, 255, 4, 255, 4, 255, 1, 0x10, 0})}});
    // Three vectors need four points, or eight values. With capacity 4 the call stops after the
    // third point, and (300, 0) is missing from the list.
    const Strokes full = strokesOf(f.font(), "A", 4);
    EXPECT_EQ(full.result, SHX_STROKES_FULL);
    EXPECT_EQ(full.list, (std::vector<int32_t>{0, 0, 100, 0, 200, 0, E}));

    testing::internal::CaptureStdout();
    // Shape 67 pops with nothing pushed. The pen-up that the reader puts before the pop has run by
    // then and closed the stroke, which is why one break comes before the end marker.
    const Strokes underflow = strokesOf(f.font(), "B");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(underflow.result, SHX_STROKES_BAD);
    EXPECT_EQ(underflow.list, (std::vector<int32_t>{0, 0, 100, 0, B, E}));

    // Scale words of 255 push the point far past 2^30: the call ends instead of converting it.
    const Strokes huge = strokesOf(f.font(), "D");
    EXPECT_EQ(huge.result, SHX_STROKES_BAD);
    EXPECT_EQ(huge.list, (std::vector<int32_t>{0, 0, E}));
}

TEST(ShxStrokes, MeasureOnlyWritesNothing)
{
    FontOf f({{65, def({0x12, 0x10, 0})}});
    int32_t mx = 0, my = 0;
    // With a null list and capacity 0 the text is still run for its extent. Each 'A' moves the pen
    // by (200, 100), and the second starts where the first ended, hence 400 and 200.
    EXPECT_EQ(shxTextToStrokes("AA", f.font().code, f.font().index, nullptr, 0, &mx, &my), SHX_STROKES_OK);
    EXPECT_EQ(mx, 400);
    EXPECT_EQ(my, 200);
}

// At most 2050 words run at one shape level; the rest of the character is left out.
TEST(ShxStrokes, RunawayShapeIsCut)
{
    FontOf f({{65, def({}) + std::string(3000, '\x10') + std::string(1, '\0')}});
    // The cut shape still has 2051 points, 4102 values, which would not fit the default capacity
    // of 4000.
    const Strokes s = strokesOf(f.font(), "A", 8000);
    EXPECT_EQ(s.result, SHX_STROKES_OK);
    // 2050 words of 100 each; uncut, the 3000 vectors would reach 300000. The result stays
    // SHX_STROKES_OK, so a cut does not count as a failure.
    EXPECT_EQ(s.maxX, 205000);
    ASSERT_GE(s.list.size(), 5u);
    EXPECT_EQ(s.list[s.list.size() - 5], 205000);
}

// In a unifont no pen-up comes before a pop: a push that was its shape's first word lifts
// the pen at its pop, any other keeps the pen as it is.
TEST(ShxStrokes, UnifontPopKeepsOrLiftsThePen)
{
    Unifont uni;
    uni.shapes = {{65, def({5, 0x10, 6, 0x14, 0})}, {66, def({0x10, 5, 0x10, 6, 0x14, 0})}};
    FontOf f(uni);
    // In 65 the push comes first, so the pop lifts the pen and 0x14 draws nothing. In 66 a vector
    // comes before the push, so the stroke goes on through the pop: back from (200, 0) to (100,
    // 0), then up to (100, 100). Push writes the current point again in both shapes.
    EXPECT_EQ(strokesOf(f.font(), "A").list, (std::vector<int32_t>{0, 0, 0, 0, 100, 0, B, B, E}));
    EXPECT_EQ(strokesOf(f.font(), "B").list,
              (std::vector<int32_t>{0, 0, 100, 0, 100, 0, 200, 0, 100, 0, 100, 100, B, B, E}));
}

TEST(ShxStrokes, SpaceFactorWidensSpaces)
{
    FontOf f({{32, def({2, 8, 8, 0, 0})}, {65, def({0x10, 0})}});
    int32_t mx = 0;
    shxEnableSpaceFactor(1);
    shxSetSpaceFactor(2.0);
    shxTextToStrokes(" A", f.font().code, f.font().index, nullptr, 0, &mx, nullptr);
    // The space is 800 wide and the factor doubles it: 2 * 800 + 100 for the 'A'. With the factor
    // off the same text measures 800 + 100 = 900.
    EXPECT_EQ(mx, 1700);
    // Switching the factor off also sets it back to 1.0, so the global state is neutral again for
    // the tests that follow.
    shxEnableSpaceFactor(0);
    EXPECT_DOUBLE_EQ(gShxSpaceFactor, 1.0);
    shxTextToStrokes(" A", f.font().code, f.font().index, nullptr, 0, &mx, nullptr);
    EXPECT_EQ(mx, 900);
}

// ---- Big fonts, 16-bit texts and extent tables -------------------------------------------

class ShxBig : public ::testing::Test {
protected:
    void SetUp() override
    {
        BigFont big;
        // The range is inclusive at both ends: a byte from 0x81 to 0x9F begins a two-byte
        // character.
        big.ranges = {{0x81, 0x9F}};
        big.info = std::string("big") + '\0' + bytes({8, 0, 0, 8, 0});  // height 8, width 8
        big.shapes = {{0x8141, def({0x10, 0})},
                      {0x41, def({0x12, 0})},
                      {0x8142, def({7, 0, 0x81, 0x41, 2, 0, 16, 8, 0})},  // 0x8141 twice as wide at (2, 0)
                      {0x8143, def({7, 0x50, 0x10, 0})}};
        ASSERT_EQ(files_.load(big.file(), &big_.font), SHX_LOAD_OK);
        NormalFont normal;
        // 'A' goes straight down here but up to the right in the big font, so the points in a list
        // show which font a code was drawn from.
        normal.shapes = {{65, def({0x1C, 0})}, {66, def({0x14, 0})}, {32, def({2, 8, 5, 0, 0})}};
        ASSERT_EQ(normalFiles_.load(normal.file(), &normal_.font), SHX_LOAD_OK);
    }
    Strokes big(const std::vector<uint16_t> &text, int extended)
    {
        std::vector<uint16_t> t = text;
        t.push_back(0);
        // Capacity 190 plus the three values a call may add beyond it stays within these 200.
        std::vector<int32_t> list(200);
        Strokes s;
        s.result = shxBigTextToStrokes(t.data(), &big_.font, &normal_.font, list.data(), 190, &s.maxX,
                                       &s.maxY, extended);
        for (int32_t v : list) {
            s.list.push_back(v);
            if (v == E) break;
        }
        return s;
    }
    FontFiles files_, normalFiles_;
    LoadedFont big_, normal_;
};

TEST_F(ShxBig, CodesComeFromTheBigFontThenTheNormalOne)
{
    // 0x8141 from the big font, 'B' from the normal one, 'A' from the big font, which has it.
    const Strokes s = big({0x8141, 'B', 'A'}, 0);
    EXPECT_EQ(s.result, SHX_STROKES_OK);
    EXPECT_EQ(s.list, (std::vector<int32_t>{0, 0, 100, 0, B, B, 100, 0, 100, 100, B, B, 100, 100, 200, 200, B,
                                            B, E}));
}

TEST_F(ShxBig, ExtendedSubshapeIsScaledOrPassedOver)
{
    // After 7, 0 come the code in two bytes, an origin, a width and a height: 0x8141 at (2, 0), 16
    // by 8. Width 16 against the font's 8 doubles the 100 long line, which therefore runs from 200
    // to 400. With extended 0 the six words are skipped and nothing is drawn.
    EXPECT_EQ(big({0x8142}, 1).list, (std::vector<int32_t>{200, 0, 400, 0, B, B, E}));
    EXPECT_EQ(big({0x8142}, 0).list, (std::vector<int32_t>{E}));
    testing::internal::CaptureStdout();
    // Shape 0x50, the 80 of the message, does not exist. The call is passed over and the vector
    // after it is still drawn.
    const Strokes s = big({0x8143}, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\n Text CALL to undefined big font character! 80\n\n");
    EXPECT_EQ(s.list, (std::vector<int32_t>{0, 0, 0, 0, 100, 0, B, B, E}));
}

TEST_F(ShxBig, LookUpsAndBytes)
{
    EXPECT_GE(shxFindBigChar(&big_.font, 0x8141), 0);
    EXPECT_EQ(shxFindBigChar(&big_.font, 0x8144), -1);
    EXPECT_EQ(shxFindBigChar(&normal_.font, 0x41), -1) << "not a big font";
    EXPECT_EQ(shxIsLeadByte(&big_.font, 0x81), 1);
    EXPECT_EQ(shxIsLeadByte(&big_.font, 0x9F), 1);
    EXPECT_EQ(shxIsLeadByte(&big_.font, 0xA0), 0);
    struct BigCharCase {
        std::vector<uint8_t> bytes;
        int expected;
    };
    // Two bytes count when the font has their combined code, so 0x81 0x44 does not although 0x81
    // is a lead byte. A single byte is looked up by its own value: the big font has 'A' but not
    // 'B'.
    for (const BigCharCase &c :
         {BigCharCase{{0x81, 0x41, 0}, 1}, BigCharCase{{0x81, 0x44, 0}, 0}, BigCharCase{{'A', 0}, 1},
          BigCharCase{{'B', 0}, 0}, BigCharCase{{0x20, 0}, 0}})
        EXPECT_EQ(shxIsBigChar(&big_.font, c.bytes.data()), c.expected)
            << int(c.bytes[0]) << " " << int(c.bytes[1]);

    struct TextCase {
        const char *bytes;
        size_t capacity;
        std::vector<uint16_t> codes;
    };
    // The escape is \M+ in either case, one digit and four hex digits. An incomplete one stays as
    // plain characters, and so does a lead byte with nothing after it. The capacity includes the
    // closing 0, so 4 leaves room for three codes.
    const TextCase cases[] = {
        {"A\\M+18141B", 16, {0x41, 0x8141, 0x42}},
        {"\\m+1004a", 16, {0x4A}},
        {"\\M+12x", 16, {'\\', 'M', '+', '1', '2', 'x'}},
        {"\x81\x41z", 16, {0x8141, 'z'}},
        {"\x81", 16, {0x81}},
        {"ABCDEF", 4, {'A', 'B', 'C'}},
    };
    for (const TextCase &c : cases) {
        uint16_t out[16];
        const size_t n = shxBytesToText16(c.bytes, &big_.font, out, c.capacity);
        EXPECT_EQ(std::vector<uint16_t>(out, out + n), c.codes) << c.bytes;
        EXPECT_EQ(out[n], 0) << c.bytes;
    }
}

TEST_F(ShxBig, ExtentTablesAndWidths)
{
    // Entries are indexed by character code up to the limit of 100, which takes 101 of them; entry
    // 0 is a header whose x is the highest character defined.
    ShxExtent table[101];
    shxCharExtents(normal_.font.code, normal_.font.index, normal_.font.highestChar, 100, table);
    EXPECT_EQ(table[0].x, 66);
    EXPECT_EQ(table[0].y, 100);
    EXPECT_EQ(table[65].x, 0);
    EXPECT_EQ(table[65].y, 0);
    EXPECT_EQ(table[66].x, 0);
    EXPECT_EQ(table[66].y, 100);
    EXPECT_EQ(table[32].x, 500);
    EXPECT_EQ(table[67].x, -1);
    EXPECT_EQ(table[67].y, -1);
    EXPECT_EQ(gShxQuiet, 0) << "quiet only while the table is made";

    // Gives 'A' a width, since its own is 0, so that the sums show each character: "A A" is 100 +
    // 500 + 100.
    table[65] = {100, 40};
    EXPECT_EQ(shxTextWidth("A A", table), 700);
    EXPECT_EQ(shxTextWidth("AC", table), 600) << "an undefined character counts as the space";
    EXPECT_EQ(shxTextWidth("A\xC8", table), 600) << "beyond the table: the space";
    const uint16_t wide[] = {65, 300, 66, 0};
    EXPECT_EQ(shxText16Width(wide, table), 600);
    // 65 is at the limit and keeps its 100; 300 and 66 are above it and count as spaces, so the
    // sum is 100 + 500 + 500.
    EXPECT_EQ(shxText16WidthUpTo(wide, table, 65), 1100) << "66 above the limit counts as the space";
    EXPECT_EQ(shxTextHeight("AB", table), 100);
    EXPECT_EQ(shxTextHeight("A", table), 40);
    EXPECT_EQ(shxText16Height(wide, table), 100);
    table[32] = {-1, -1};
    EXPECT_EQ(shxTextWidth("AC", table), 100) << "no space width: 0";

    // One header and four characters in ascending order of code. The header's x is the highest
    // code and its y the number of characters.
    ShxExtent bigTable[5];
    shxBigCharExtents(&big_.font, bigTable);
    EXPECT_EQ(bigTable[0].x, 0x8143);
    EXPECT_EQ(bigTable[0].y, 4);
    EXPECT_EQ(bigTable[1].x, 100) << "0x41";
    EXPECT_EQ(bigTable[1].y, 100);
    EXPECT_EQ(bigTable[2].x, 100) << "0x8141";
    EXPECT_EQ(bigTable[3].x, 0) << "0x8142 passes its extended subshape over";
}

TEST(Shx16, TextHelpers)
{
    const uint16_t abc[] = {'a', 0x8141, 'c', 0};
    EXPECT_EQ(shx16Len(abc), 3u);
    uint16_t buf[6];
    shx16Copy(buf, 6, abc);
    EXPECT_EQ(std::vector<uint16_t>(buf, buf + 4), (std::vector<uint16_t>{'a', 0x8141, 'c', 0}));
    shx16Append(buf, 6, abc);
    // Three codes are there already, so capacity 6 leaves room for two more and the closing 0; 'c'
    // is dropped.
    EXPECT_EQ(std::vector<uint16_t>(buf, buf + 6), (std::vector<uint16_t>{'a', 0x8141, 'c', 'a', 0x8141, 0}))
        << "cut to the capacity";
    shx16Copy(buf, 2, abc);
    EXPECT_EQ(buf[0], 'a');
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(shx16Find(abc, 0x8141), abc + 1);
    EXPECT_EQ(shx16Find(abc, 'z'), nullptr);
    // Searching for 0 finds the terminator, as strchr does.
    EXPECT_EQ(shx16Find(abc, 0), abc + 3);
    uint16_t *dup = shx16Dup(abc);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(dup, dup + 4), std::vector<uint16_t>(abc, abc + 4));
    // The copy belongs to the caller and is released with free, not delete.
    std::free(dup);

    uint16_t text[] = {',', 'a', 'b', ',', ';', 'c', ',', 0};
    const uint16_t delims[] = {',', ';', 0};
    std::vector<std::vector<uint16_t>> tokens;
    // Works like strtok: the first call passes the text, later ones pass null to go on from a
    // remembered place. Runs of delimiters, and those at either end, give no empty tokens.
    for (uint16_t *t = shx16Tok(text, delims); t; t = shx16Tok(nullptr, delims))
        tokens.emplace_back(t, t + shx16Len(t));
    EXPECT_EQ(tokens, (std::vector<std::vector<uint16_t>>{{'a', 'b'}, {'c'}}));
    EXPECT_EQ(shx16Tok(nullptr, delims), nullptr);
}

}  // namespace
