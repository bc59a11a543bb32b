// On-screen text and markers: the layout of lines (final CR, line offsets, width factor and
// slant, a failing line, a full buffer), the placement in world units, the shared state's
// users, fonts that cannot serve (missing, big font, no height), and labels and diamonds
// drawn into a real view window at two zoom levels on black and on grey.
#include "view_window_fixture.h"

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

#include "display_test_util.h"
#include "shx_fixture.h"
#include "viewer/display/shx_strokes.h"
#include "viewer/display/txt_draw.h"

using namespace viewtest;
using namespace shxtest;

namespace {

constexpr int32_t BRK = SHX_STROKE_BREAK;
constexpr int32_t END = SHX_STROKES_END;
constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF GREY = RGB(128, 128, 128);

// gProgramDir pointed at a folder for one test.
class ProgramDir {
public:
    explicit ProgramDir(const std::string &dir) : saved_(gProgramDir), dir_(dir)
    {
        gProgramDir = dir_.c_str();
    }
    ~ProgramDir() { gProgramDir = saved_; }
    ProgramDir(const ProgramDir &) = delete;
    ProgramDir &operator=(const ProgramDir &) = delete;

private:
    const char *saved_;
    std::string dir_;
};

std::vector<int32_t> listOf(const TxtState &state, int count)
{
    return std::vector<int32_t>(state.strokes, state.strokes + count);
}

// A state of its own (as the net labels keep) over a test font written as "txt.shx".
class TxtLayout : public TdTest {
protected:
    void load(const std::vector<Shape> &shapes, int above = 21)
    {
        NormalFont font;
        font.above = above;
        font.shapes = shapes;
        files_.write("txt.shx", font.file());
        ProgramDir dir(files_.dir());
        ASSERT_EQ(txtInit(state_), 0);
        ASSERT_EQ(state_.fontLoaded, 1);
    }
    void TearDown() override
    {
        while (state_.users > 0) txtFree(state_);
        TdTest::TearDown();
    }
    struct Layout {
        std::vector<int32_t> list;
        int count = -1, width = -1, height = -1;
    };
    Layout layout(std::string text, double widthFactor = 1.0, double slant = 0.0)
    {
        Layout l;
        EXPECT_EQ(txtToStrokes(state_, text.data(), &l.count, &l.width, &l.height, TXT_LINE_SPACING,
                               widthFactor, slant),
                  0);
        l.list = listOf(state_, l.count);
        return l;
    }
    FontFiles files_;
    TxtState state_{};
};

TEST_F(TxtLayout, FinalCrIsIgnored)
{
    load({{65, def({0x12, 0})}, {66, def({0x10, 0})}});
    const Layout plain = layout("AB"), withCr = layout("AB\r");
    EXPECT_EQ(withCr.list, plain.list);
    EXPECT_EQ(withCr.count, plain.count);
    EXPECT_EQ(withCr.width, plain.width);
    EXPECT_EQ(withCr.height, 2100);
    EXPECT_EQ(plain.list,
              (std::vector<int32_t>{0, 0, 100, 100, BRK, BRK, 100, 100, 200, 100, BRK, BRK, END}));
}

// Two lines: the first sits 1.4 x above higher than the second, and the block's height is
// that offset and above.
TEST_F(TxtLayout, TwoLinesAreOffsetByTheLineSpacing)
{
    load({{65, def({0x12, 0})}, {66, def({0x10, 0})}});
    const Layout l = layout("A\rB");
    EXPECT_EQ(l.list, (std::vector<int32_t>{0, 2940, 100, 3040, BRK, BRK, BRK, 0, 0, 100, 0, BRK, BRK, END}));
    EXPECT_EQ(l.count, 14);
    EXPECT_EQ(l.height, 2940 + 2100);
    EXPECT_EQ(l.width, 100);
    const Layout three = layout("B\r\rB");
    EXPECT_EQ(three.height, 5880 + 2100);
    EXPECT_EQ(three.list[1], 5880);
}

TEST_F(TxtLayout, WidthFactorAndSlant)
{
    load({{65, def({0x12, 0})}});
    const Layout l = layout("A", 2.0, 45.0 * std::numbers::pi / 180.0);
    EXPECT_EQ(l.list, (std::vector<int32_t>{0, 0, 300, 100, BRK, BRK, END}));
    EXPECT_EQ(l.width, 200);
}

// A line whose strokes fail ends the layout there, with the end marker where it stopped.
TEST_F(TxtLayout, FailedLineEndsTheLayout)
{
    load({{65, def({0x10, 0})}, {88, def({0x10, 7, 88, 0})}});
    testing::internal::CaptureStdout();
    const Layout l = layout("A\rX\rA");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("nesting too deep"), std::string::npos);
    ASSERT_GE(l.count, 8);
    EXPECT_EQ(l.list.back(), END);
    EXPECT_EQ(std::count(l.list.begin(), l.list.end(), END), 1);
    EXPECT_EQ(std::vector<int32_t>(l.list.begin(), l.list.begin() + 7),
              (std::vector<int32_t>{0, 2940 * 2, 100, 2940 * 2, BRK, BRK, BRK}))
        << "the first line, then the failed one";
    // The failed line's points up to where it stopped (its pen never lifts), none of the third.
    ASSERT_EQ((l.list.size() - 8) % 2, 0u);
    for (size_t i = 7; i + 1 < l.list.size(); i += 2) EXPECT_EQ(l.list[i + 1], 2940) << i;
    EXPECT_EQ(l.list[7], 0);
}

TEST_F(TxtLayout, TextLongerThanTheBufferIsCutAtItsEnd)
{
    load({{65, def({0x10, 0})}});
    const Layout l = layout(std::string(8000, 'A'));
    EXPECT_GT(l.count, TXT_LAYOUT_CAPACITY - 8);
    EXPECT_LE(l.count, TXT_LAYOUT_CAPACITY + 3);
    EXPECT_EQ(l.list.back(), END);
}

TEST_F(TxtLayout, StrokePointsGoToWorldRoundedAwayFromZero)
{
    state_.scale = 0.5;
    state_.originX = state_.originY = 0;
    struct Case {
        int32_t anchorX, anchorY, x, y;
        POINT expected;
    };
    const Case cases[] = {{10, 20, 3, -3, {12, 19}},
                          {-10, -20, 3, -3, {-9, -22}},
                          {0, 0, 4, 4, {2, 2}},
                          {100, 100, 0, 0, {100, 100}}};
    for (const Case &c : cases) {
        state_.anchorX = c.anchorX;
        state_.anchorY = c.anchorY;
        POINT p;
        txtStrokePointToWorld(state_, &p, c.x, c.y);
        EXPECT_EQ(p.x, c.expected.x) << c.anchorX << " " << c.x;
        EXPECT_EQ(p.y, c.expected.y) << c.anchorY << " " << c.y;
    }
    state_.originX = 10;
    state_.originY = -10;
    state_.anchorX = state_.anchorY = 0;
    POINT p;
    txtStrokePointToWorld(state_, &p, 10, -10);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

// txtInit and txtFree count their callers: the font and buffer stay until the last one.
TEST_F(TxtLayout, InitAndFreeCountTheirUsers)
{
    load({{65, def({0x10, 0})}});
    int32_t *buffer = state_.strokes;
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(txtInit(state_), 0);
    EXPECT_EQ(state_.strokes, buffer) << "shared, not made anew";
    txtFree(state_);
    EXPECT_EQ(state_.fontLoaded, 1);
    EXPECT_EQ(state_.strokes, buffer);
    EXPECT_EQ(layout("A").count, 7) << "still usable";
    txtFree(state_);
    EXPECT_EQ(state_.users, 0);
    EXPECT_EQ(state_.strokes, nullptr);
    EXPECT_EQ(state_.fontLoaded, 0);
    EXPECT_EQ(state_.font.code, nullptr);
    EXPECT_EQ(layout("A").count, 0) << "nothing laid out once freed";
}

// Fonts that cannot serve the labels: missing, a big font, unreadable. Each shows the message
// once however many users open the state, and the layout then does nothing.
TEST_F(TxtLayout, FontsThatCannotServeFailTheLoad)
{
    BigFont big;
    big.shapes = {{0x41, def({0x10, 0})}};
    struct Case {
        const char *what;
        std::string contents;  // empty: no file
    };
    const Case cases[] = {
        {"missing", ""}, {"a big font", big.file()}, {"cut short", NormalFont{}.file().substr(0, 30)}};
    for (const Case &c : cases) {
        FontFiles files;
        if (!c.contents.empty()) files.write("txt.shx", c.contents);
        ProgramDir dir(files.dir());
        tdAnswerNextMessageBox(IDOK);
        const size_t before = tdMessageBoxes().size();
        TxtState state{};
        EXPECT_EQ(txtInit(state), 1) << c.what;
        EXPECT_EQ(txtInit(state), 1) << c.what;
        ASSERT_EQ(tdMessageBoxes().size(), before + 1) << c.what << ": the message once";
        const TdMessageBox &box = tdMessageBoxes().back();
        EXPECT_EQ(box.text, "Cannot load default font.");
        EXPECT_EQ(box.owner, HWND{});
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
        EXPECT_EQ(state.fontLoaded, 0);
        EXPECT_EQ(state.font.code, nullptr);
        std::string text = "AB";
        int count = -1, width = -1, height = -1;
        EXPECT_EQ(txtToStrokes(state, text.data(), &count, &width, &height, 1.4, 1.0, 0), 0);
        EXPECT_EQ(count, 0) << c.what;
        EXPECT_EQ(height, 0);
        txtFree(state);
        txtFree(state);
        EXPECT_EQ(state.strokes, nullptr);
    }
}

// ---- Drawing into the view -----------------------------------------------------------------

constexpr int32_t WORLD = 1000000;

class TxtDrawView : public ViewWindowTest {
protected:
    void SetUp() override
    {
        ViewWindowTest::SetUp();
        programDir_ = gProgramDir;
        bin_ = std::getenv("VELTO_BIN_DIR");
        gProgramDir = bin_.c_str();
        txtSetEraseMode(0);
    }
    void TearDown() override
    {
        while (gTxt.users > 0) txtFree();
        txtSetEraseMode(0);
        gProgramDir = programDir_;
        ViewWindowTest::TearDown();
    }
    // A square in the view's lower left on the given background, nothing drawn over it.
    void showOn(COLORREF background)
    {
        gBackgroundColor = background;
        gdiSetSlotColour(PEN_SLOT_BACKGROUND, background);
        boundaryLayer(0, RED, {box(0, 0, WORLD / 4, WORLD / 4)});
        boundaryLayer(1, BLUE, {box(WORLD - 1000, WORLD - 1000, WORLD, WORLD)});
        showJob();
        settle();
    }
    void settle()
    {
        tdRunUntilIdle();
        viewXorCursor(0, nullptr);
    }
    void zoomIn(POINT worldCentre)
    {
        viewOnCommand(frame_, VIEW_CMD_IN);
        click(pixelOf(worldCentre.x, worldCentre.y));
        settle();
    }
    struct Ink {
        int count = 0;
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
        bool allOf = true;  // every changed pixel has the colour asked for
    };
    // The pixels of the view that differ from the picture before, within a client rectangle.
    Ink inkSince(const Picture &before, RECT area, COLORREF colour) const
    {
        const Picture now = picture();
        Ink ink;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const POINT p{x, y};
                if (now.at(p) == before.at(p)) continue;
                ink.count++;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                if (now.at(p) != colour) ink.allOf = false;
            }
        return ink;
    }
    RECT all() const { return client(); }

    const char *programDir_ = nullptr;
    std::string bin_;
};

// "Include #12" and its marker as the window tools draw them, on black and on grey, at two
// zoom levels: the block 10 window units high and the diamond 10 pixels across at both.
TEST_F(TxtDrawView, LabelAndMarkerKeepTheirSizeAtEveryZoom)
{
    ASSERT_EQ(txtInit(), 0);
    struct Case {
        COLORREF background, ink;
        const char *name;
    };
    for (const Case &c : {Case{BLACK, RGB(255, 255, 255), "black"}, Case{GREY, BLACK, "grey"}}) {
        showOn(c.background);
        const POINT at{WORLD / 2, WORLD / 2};
        const double fitted = gView.factor;
        for (int zoom = 0; zoom < 2; ++zoom) {
            if (zoom == 1) {
                zoomIn(at);
                zoomIn(at);
                ASSERT_NEAR(gView.factor / fitted, 4.0, 0.01) << "two zoom-ins";
            }
            const POINT base = pixelOf(at.x, at.y);
            Picture before = picture();
            txtDraw("I", at.x, at.y);
            const Ink letter = inkSince(before, all(), c.ink);
            EXPECT_TRUE(letter.allOf) << c.name << " zoom " << zoom << ": the text colour";
            EXPECT_EQ(letter.bottom - letter.top + 1, TXT_BLOCK_HEIGHT) << c.name << " zoom " << zoom;
            EXPECT_NEAR(letter.top, base.y - TXT_BLOCK_HEIGHT, 1) << c.name << " zoom " << zoom;
            EXPECT_LE(letter.right - letter.left, 1) << "the I is one stroke";

            before = picture();
            const POINT markerAt{at.x + viewWindowToWorldLength(60), at.y};
            txtDrawMarker(markerAt.x, markerAt.y);
            const POINT centre = pixelOf(markerAt.x, markerAt.y);
            const Ink diamond = inkSince(before, all(), c.ink);
            EXPECT_TRUE(diamond.allOf) << c.name << " zoom " << zoom;
            EXPECT_EQ(diamond.right - diamond.left, 2 * TXT_MARKER_HALF) << c.name << " zoom " << zoom;
            EXPECT_EQ(diamond.bottom - diamond.top, 2 * TXT_MARKER_HALF) << c.name << " zoom " << zoom;
            EXPECT_EQ(diamond.left, centre.x - TXT_MARKER_HALF);
            EXPECT_EQ(diamond.top, centre.y - TXT_MARKER_HALF);

            const POINT labelAt{at.x, at.y - viewWindowToWorldLength(40)};
            txtDrawMarker(labelAt.x, labelAt.y);
            txtDraw("Include #12", labelAt.x + viewWindowToWorldLength(8), labelAt.y);
            look((std::string("txt_label_") + c.name + "_zoom" + std::to_string(zoom) + ".png").c_str());
        }
        ldbFreeAll();
        for (int i = 0; i < 2; ++i) gLayerTable[i] = LayerEntry{};
    }
}

// Erase mode draws in the background colour: a label drawn again with it leaves no text pixel.
TEST_F(TxtDrawView, EraseModeLeavesNoTextPixel)
{
    ASSERT_EQ(txtInit(), 0);
    showOn(GREY);
    const POINT at{WORLD / 2, WORLD / 2};
    const Picture before = picture();
    txtDrawMarker(at.x, at.y);
    txtDraw("Include #12", at.x, at.y);
    EXPECT_GT(inkSince(before, all(), BLACK).count, 40);
    txtSetEraseMode(1);
    txtDrawMarker(at.x, at.y);
    txtDraw("Include #12", at.x, at.y);
    EXPECT_EQ(inkSince(before, all(), GREY).count, 0) << "every pixel as before";
}

TEST_F(TxtDrawView, NothingIsDrawnWithoutAUsableFontOrText)
{
    showOn(BLACK);
    const POINT at{WORLD / 2, WORLD / 2};
    const Picture before = picture();
    txtDraw("Include #12", at.x, at.y);
    EXPECT_EQ(inkSince(before, all(), BLACK).count, 0) << "no font loaded yet";

    {
        // Without txt.shx: the message once, and text draws nothing.
        FontFiles empty;
        ProgramDir dir(empty.dir());
        tdAnswerNextMessageBox(IDOK);
        EXPECT_EQ(txtInit(), 1);
        ASSERT_EQ(tdMessageBoxes().size(), 1u);
        EXPECT_EQ(tdMessageBoxes()[0].text, "Cannot load default font.");
        txtDraw("Include #12", at.x, at.y);
        EXPECT_EQ(inkSince(before, all(), BLACK).count, 0);
        txtFree();
    }
    {
        // A font with no height above its baseline: no block to scale, nothing drawn.
        FontFiles flat;
        NormalFont font;
        font.above = 0;
        font.shapes = {{73, def({0x14, 0})}};
        flat.write("txt.shx", font.file());
        ProgramDir dir(flat.dir());
        ASSERT_EQ(txtInit(), 0);
        txtDraw("I", at.x, at.y);
        EXPECT_EQ(inkSince(before, all(), BLACK).count, 0);
        txtFree();
    }
    ASSERT_EQ(txtInit(), 0);
    txtDraw(nullptr, at.x, at.y);
    EXPECT_EQ(inkSince(before, all(), BLACK).count, 0) << "a null text";
    EXPECT_EQ(tdMessageBoxes().size(), 1u);
}

// txtDraw lays out a bounded copy: a caller's literal, ending in CR, is never written into.
TEST_F(TxtDrawView, DrawingLeavesTheCallersTextAlone)
{
    ASSERT_EQ(txtInit(), 0);
    showOn(BLACK);
    static const char label[] = "Include #12\rline 2\r";
    const POINT at{WORLD / 2, WORLD / 2};
    const Picture before = picture();
    txtDraw(label, at.x, at.y);
    EXPECT_STREQ(label, "Include #12\rline 2\r");
    EXPECT_GT(inkSince(before, all(), RGB(255, 255, 255)).count, 40);
    const std::string longText(20000, 'W');
    txtDraw(longText.c_str(), at.x, at.y);
    EXPECT_EQ(longText, std::string(20000, 'W'));
}

// A specimen of every printable character: the program's label size in the view, and large
// on a canvas of its own to look at the glyphs.
TEST_F(TxtDrawView, SpecimenOfEveryPrintableCharacter)
{
    ASSERT_EQ(txtInit(), 0);
    showOn(BLACK);
    std::string lines[6];
    for (int c = 32; c < 128; ++c) lines[(c - 32) / 16] += static_cast<char>(c);
    const Picture before = picture();
    for (int i = 0; i < 6; ++i)
        txtDraw(lines[i].c_str(), WORLD / 20, WORLD * 9 / 10 - i * viewWindowToWorldLength(16));
    EXPECT_GT(inkSince(before, all(), RGB(255, 255, 255)).count, 500);
    look("txt_specimen_view.png");

    // Large: all six lines as one block, 60 pixels to a line's height above the baseline.
    std::string block;
    for (const std::string &l : lines) block += l + "\r";
    int count = 0, width = 0, height = 0;
    ASSERT_EQ(txtToStrokes(block.data(), &count, &width, &height, TXT_LINE_SPACING, 1.0, 0.0), 0);
    ASSERT_GT(count, 1000);
    const double scale = 60.0 / gTxtFont.above;
    TestCanvas canvas(static_cast<int>(width * scale) + 40,
                      static_cast<int>((height + gTxtFont.below) * scale) + 40);
    HPEN pen = CreatePen(PS_SOLID, 0, BLACK);
    HGDIOBJ old = SelectObject(canvas.dc, pen);
    bool started = false;
    int strokes = 0;
    for (int q = 0; q < count && gTxtStrokes[q] != END;) {
        if (gTxtStrokes[q] == BRK || gTxtStrokes[q] == SHX_PEN_MARK) {
            started = started && gTxtStrokes[q] == SHX_PEN_MARK;
            q++;
            continue;
        }
        const int x = 20 + static_cast<int>(gTxtStrokes[q] * scale);
        const int y = 20 + static_cast<int>((height - gTxtStrokes[q + 1]) * scale);
        if (started) {
            LineTo(canvas.dc, x, y);
        } else {
            MoveToEx(canvas.dc, x, y, nullptr);
            strokes++;
        }
        started = true;
        q += 2;
    }
    SelectObject(canvas.dc, old);
    DeleteObject(pen);
    EXPECT_GT(strokes, 150);
    if (const char *d = std::getenv("VELTO_VIEW_PNG_DIR"))
        gdiSaveSurfacePng(canvas.surface, (std::string(d) + "/txt_specimen.png").c_str());
}

}  // namespace
