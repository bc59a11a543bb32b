// The plot stream of small layout libraries, read back by the test-side stream reader: the
// colours and negative layers, every flash shape with its numbers, polygons and contour
// groups, arcs in turned custom flashes, arrays, the plot window against the extents, the
// units, a region longer than one element holds, nesting, and a write that fails. The small
// cases are also kept as golden texts (tests/fixtures/plot).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/stream_writer.h"
#include "tests/viewer_app/plot_fixture.h"

namespace {

using plottest::Item;
using plottest::Plot;

constexpr COLORREF RED = RGB(255, 0, 0), GREEN = RGB(0, 255, 0), BLUE = RGB(0, 0, 255);

std::vector<int32_t> square(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1};
}

// The datatype field 7 of a filled outline, as the re-derive gives it.
void filledOutline(int32_t *r) { r[2] = int32_t((7u << 16) | (uint32_t(r[2]) & 0xFFFFu)); }

std::vector<std::string> propertyNames(const Plot &p)
{
    std::vector<std::string> out;
    for (const Item &i : p.items)
        if (i.kind == "PROP") out.push_back(i.name + "=" + plottest::number(i.value));
    return out;
}

double ringArea(const std::vector<int32_t> &xy)
{
    double a = 0;
    const size_t n = xy.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        a += double(xy[2 * i]) * xy[2 * j + 1] - double(xy[2 * j]) * xy[2 * i + 1];
    }
    return a / 2;
}

class PlotStream : public PlotFixture {};

class PlotStreamFill : public PlotFixture, public ::testing::WithParamInterface<int> {};

// Paint, scratch and negative layers: the colour of each, "SETCOLOR" 0 for the scratch one,
// the negative one between "NEGDISP" 1 and 0, and the fill carried by DATATYPE.
TEST_P(PlotStreamFill, LayersCarryTheirColoursAndTheNegativeBrackets)
{
    gFillMode = GetParam();
    library();
    element(LDB_BOUNDARY, square(100, 100, 300, 300));
    path({100, 500, 400, 500}, 20);
    HGLOBAL a = toLayer(0, RED);
    patch(a, 1, 0, filledOutline);
    library();
    element(LDB_BOUNDARY, square(150, 150, 250, 250));
    HGLOBAL b = toLayer(1, GREEN, POLARITY_SCRATCH);
    patch(b, 1, 0, filledOutline);
    library();
    element(LDB_BOUNDARY, square(600, 600, 900, 900));
    HGLOBAL c = toLayer(2, BLUE, POLARITY_NEGATIVE);
    patch(c, 1, 0, filledOutline);
    Plot p = plot();
    ASSERT_TRUE(p.ok);
    // The path (100, 500)-(400, 500) of width 20 widens the box by its width.
    EXPECT_EQ(propertyNames(p),
              (std::vector<std::string>{"SETCOLOR=2", "SETCOLOR=0", "SETCOLOR=5", "NEGDISP=1", "NEGDISP=0",
                                        "$EXT_LT=80", "$EXT_BT=100", "$EXT_RG=900", "$EXT_TP=900"}));
    std::vector<Item> boundaries = p.all("BOUNDARY");
    ASSERT_EQ(boundaries.size(), 3u);
    const int fill = GetParam();
    EXPECT_EQ(boundaries[0].datatype, 2);  // datatype field 7: the colour
    EXPECT_EQ(boundaries[1].datatype, 0);
    EXPECT_EQ(boundaries[2].datatype, 5);
    std::vector<Item> paths = p.all("PATH");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].datatype, fill ? 2 : 0);
    EXPECT_EQ(paths[0].width, 20);
    EXPECT_EQ(paths[0].pathtype, 1);
    EXPECT_EQ(paths[0].attribute, 8);
    EXPECT_EQ(paths[0].layer, 1);
    EXPECT_EQ(boundaries[2].layer, 3);
    // Without the settings block the extents follow the structure.
    size_t top = 0, ext = 0;
    for (size_t i = 0; i < p.items.size(); ++i) {
        if (p.items[i].kind == "STR") top = i;
        if (p.items[i].name == "$EXT_LT") ext = i;
    }
    EXPECT_GT(ext, top);
    EXPECT_FALSE(p.items[ext].inStructure);
    golden(p, fill ? "colours_fill.txt" : "colours_outline.txt");
}

// Every flash shape with the numbers of its rules, filled and not.
TEST_P(PlotStreamFill, FlashShapes)
{
    gFillMode = GetParam();
    const bool fill = GetParam() != 0;
    library();
    flashes(APT_ROUND, 7, 7, {100, 100});
    flashes(APT_SQUARE, 40, 0, {200, 100});
    flashes(APT_RECT, 60, 20, {300, 100});
    flashes(APT_DONUT, 100, 60, {400, 100});
    flashes(APT_TARGET, 100, 0, {500, 100});
    flashes(APT_THERMAL, 200, 100, {700, 300});
    flashes(APT_THMSQ, 100, 20, {300, 600});
    flashes(APT_OCTAGON, 1000, 0, {500, 500});
    flashes(APT_OBLONG, 300, 100, {200, 800});
    flashes(APT_OBLONG, 100, 300, {800, 800});
    flashes(APT_POEX, 50, 50, {900, 900});
    HGLOBAL lib = toLayer(0, RED);
    thermalWords(lib, 1, 5, 20, 0);
    Plot p = plot();
    ASSERT_TRUE(p.ok);
    // Round of X = 7: radius 3 (the integer half).
    std::vector<Item> circles = p.all("CIRCLE");
    ASSERT_FALSE(circles.empty());
    EXPECT_EQ(circles[0].radius, 3);
    EXPECT_EQ(circles[0].lists[0], (std::vector<int32_t>{100, 100}));
    EXPECT_EQ(circles[0].datatype, fill ? 2 : 0);
    std::vector<Item> arcs = p.all("ARC");
    if (fill) {
        // Donut 100 / 60 filled: one full arc of radius 40 and width 20.
        ASSERT_GE(arcs.size(), 1u);
        EXPECT_EQ(arcs[0].radius, 40);
        EXPECT_EQ(arcs[0].width, 20);
        EXPECT_EQ(arcs[0].angles, (std::vector<double>{0, 360, 360}));
        EXPECT_EQ(arcs[0].lists[0], (std::vector<int32_t>{440, 100, 440, 100}));
    } else {
        ASSERT_GE(circles.size(), 3u);
        EXPECT_EQ(circles[1].radius, 30);
        EXPECT_EQ(circles[2].radius, 50);
        for (const Item &b : p.all("BOUNDARY")) EXPECT_EQ(b.datatype, 0);
        for (const Item &c : circles) EXPECT_EQ(c.datatype, 0);
        for (const Item &x : p.all("PATH")) EXPECT_EQ(x.datatype, 0);
    }
    // Target of X = 100: two paths of length 200 crossing at the point, arcs of 50 and 33.
    std::vector<Item> paths = p.all("PATH");
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0].lists[0], (std::vector<int32_t>{500, 200, 500, 0}));
    EXPECT_EQ(paths[1].lists[0], (std::vector<int32_t>{400, 100, 600, 100}));
    std::vector<double> targetRadii;
    for (const Item &a : arcs)
        if (a.lists.size() == 2 && a.lists[1] == std::vector<int32_t>{500, 100})
            targetRadii.push_back(a.radius);
    EXPECT_EQ(targetRadii, (std::vector<double>{50, 33}));
    // Octagon of X = 1000 about (500, 500): vertices at (+-462, +-191) and (+-191, +-462).
    bool octagon = false;
    for (const Item &b : p.all("BOUNDARY")) {
        if (b.points() != 9) continue;
        octagon = true;
        EXPECT_EQ(b.lists[0], (std::vector<int32_t>{962, 691, 691, 962, 309, 962, 38, 691, 38, 309, 309, 38,
                                                    691, 38, 962, 309, 962, 691}));
    }
    EXPECT_TRUE(octagon);
    // Thermal: four sectors, each closed.
    int sectors = 0;
    for (const Item &b : p.all("BOUNDARY"))
        if (b.points() > 9) ++sectors;
    EXPECT_EQ(sectors, 4);
    // Horizontal oblong 300 x 100 filled: one path of width 100 from (x+100, y) to (x-100, y).
    bool oblong = false;
    for (const Item &x : paths)
        if (x.width == 100 && x.pathtype == 1) {
            oblong = true;
            EXPECT_EQ(x.lists[0], (std::vector<int32_t>{300, 800, 100, 800}));
            break;
        }
    EXPECT_EQ(oblong, fill);
    golden(p, fill ? "flashes_fill.txt" : "flashes_outline.txt");
}

INSTANTIATE_TEST_SUITE_P(FillOnAndOff, PlotStreamFill, ::testing::Values(1, 0));

// A thermal whose gap is at least its inner diameter writes nothing; one warning of the
// plot names its D-code.
TEST_F(PlotStream, ThermalWhoseGapDoesNotFitWritesNothingWithOneWarning)
{
    library();
    flashes(APT_THERMAL, 200, 100, {300, 300, 600, 600}, ELEM_APT_DRAWN, 2);
    flashes(APT_THERMAL, 200, 100, {400, 400}, ELEM_APT_DRAWN, 2);
    HGLOBAL lib = toLayer(0, RED);
    thermalWords(lib, 1, 0, 100, 0);
    thermalWords(lib, 1, 1, 120, 0);
    int boxes = 0;
    std::string text;
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
        ++boxes;
        text = b.text;
        return IDOK;
    });
    Plot p = plot();
    EXPECT_EQ(boxes, 1);
    EXPECT_NE(text.find("D12"), std::string::npos) << text;
    EXPECT_TRUE(p.all("BOUNDARY").empty());
    EXPECT_EQ(tdMessageBoxes().size(), 1u);
}

// Three points become a four-point boundary, two points a path of no width; a contour group
// with the filled mark is one boundary in the colour, one without it one path of the group's
// width.
TEST_F(PlotStream, SmallPolygonsAndContourGroups)
{
    library();
    element(LDB_BOUNDARY, {100, 100, 200, 100, 150, 200});
    element(LDB_BOUNDARY, {300, 100, 400, 100});
    element(LDB_BEGINGROUP, {500, 500});
    path({500, 500, 700, 500}, 10);
    arc(700, 600, 700, 500, 700, 700, 100, 10, false);
    path({700, 700, 500, 700, 500, 500}, 10);
    ldbEndGroup();
    element(LDB_BEGINGROUP, {100, 500});
    path({100, 500, 300, 500, 300, 700}, 12);
    ldbEndGroup();
    HGLOBAL lib = toLayer(0, RED);
    patch(lib, 1, 0, filledOutline);
    patch(lib, 1, 1, filledOutline);
    patch(lib, 1, 2, [](int32_t *r) { r[1] = int32_t(uint32_t(r[1]) | 0x80000000u | (7u << 16)); });
    Plot p = plot();
    std::vector<Item> b = p.all("BOUNDARY");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].lists[0], (std::vector<int32_t>{100, 100, 200, 100, 150, 200, 100, 100}));
    EXPECT_EQ(b[1].datatype, 2);  // the filled group
    EXPECT_GT(b[1].points(), 20u);
    std::vector<Item> paths = p.all("PATH");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].width, 0);
    EXPECT_EQ(paths[0].lists[0], (std::vector<int32_t>{300, 100, 400, 100}));
    EXPECT_EQ(paths[1].width, 12);  // the open group: a path of its width
    EXPECT_EQ(paths[1].lists[0], (std::vector<int32_t>{100, 500, 300, 500, 300, 700}));
    golden(p, "polygons.txt");
}

// A clockwise arc in a custom aperture: flashed with code 5 (turned and mirrored) it is
// written counter-clockwise from its turned start to its turned end; with code 1 from its
// turned end to its turned start.
TEST_F(PlotStream, ArcsInCustomFlashesTurnedFiveAndOne)
{
    library("c");
    arc(0, 0, 100, 0, 0, 100, 100, 10, true);  // from (100, 0) clockwise to (0, 100)
    HGLOBAL custom = endLibrary();
    customAperture(0, 0, custom, 1, 5);
    customAperture(1, 1, custom, 1, 1);
    library();
    ldbSetAperture(0);
    flashes(APT_CUSTOM, 0, 0, {300, 300}, ELEM_APT_DRAWN, 0);
    flashes(APT_CUSTOM, 0, 0, {700, 700}, ELEM_APT_DRAWN, 1);
    toLayer(0, RED);
    Plot p = plot();
    std::vector<Item> arcs = p.all("ARC");
    ASSERT_EQ(arcs.size(), 2u);
    // Code 5: (x, y) -> (-y, x) then x -> -x: (100, 0) -> (0, 100), (0, 100) -> (100, 0).
    EXPECT_EQ(arcs[0].lists[0], (std::vector<int32_t>{300, 400, 400, 300}));
    EXPECT_EQ(arcs[0].lists[1], (std::vector<int32_t>{300, 300}));
    EXPECT_EQ(arcs[0].angles, (std::vector<double>{90, 360, 270}));
    // Code 1: (100, 0) -> (0, 100), (0, 100) -> (-100, 0); written from the end.
    EXPECT_EQ(arcs[1].lists[0], (std::vector<int32_t>{600, 700, 700, 800}));
    EXPECT_EQ(arcs[1].angles, (std::vector<double>{180, 90, 270}));
    EXPECT_EQ(arcs[1].radius, 100);
    EXPECT_EQ(arcs[1].width, 10);
    golden(p, "custom_arcs.txt");
}

// A D-code without a custom record of its own flashes the layer's custom aperture, found by
// the one id rule of the project: -(layer number x 10000 + D-code).
TEST_F(PlotStream, CustomApertureOfTheLayerByTheIdRule)
{
    library("c");
    element(LDB_BOUNDARY, square(0, 0, 20, 20));
    HGLOBAL custom = endLibrary();
    customAperture(3, 1, custom, 1, 0);  // D13 on layer 2: the layer's record
    HGLOBAL slot = gApertureTable[3];
    auto *own = static_cast<ApertureRecord *>(GlobalLock(slot));
    own->stringIndex = -1;
    const ApertureRecord layerRecord = [&] {
        ApertureRecord r = *own;
        r.tool = -(2 * 10000 + 13);
        return r;
    }();
    GlobalUnlock(slot);
    const HGLOBAL savedExt = gApertureTable[APT_EXT_FIRST];
    const int32_t savedEnd = gExtApertureEnd;
    HGLOBAL ext = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ApertureRecord));
    *static_cast<ApertureRecord *>(GlobalLock(ext)) = layerRecord;
    GlobalUnlock(ext);
    gApertureTable[APT_EXT_FIRST] = ext;
    gExtApertureEnd = APT_EXT_FIRST + 1;
    library();
    toLayer(0, RED);
    library();
    ldbSetAperture(3);
    flashes(APT_CUSTOM, 0, 0, {300, 300}, ELEM_APT_DRAWN, 3);
    toLayer(1, RED);
    Plot p = plot();
    std::vector<Item> b = p.all("BOUNDARY");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].lists[0][0], 300);
    EXPECT_EQ(b[0].layer, 2);
    // On layer 1 the same D-code has no record of the layer: nothing.
    gLayerTable[1].shown = 0;
    library();
    ldbSetAperture(3);
    flashes(APT_CUSTOM, 0, 0, {300, 300}, ELEM_APT_DRAWN, 3);
    toLayer(0, RED);
    EXPECT_TRUE(plot().all("BOUNDARY").empty());
    GlobalFree(ext);
    gApertureTable[APT_EXT_FIRST] = savedExt;
    gExtApertureEnd = savedEnd;
}

// A custom flash in each orientation code: code 3 turns the library by 270 degrees about the
// flash point, code 6 by 180 degrees and then mirrors it in x; the others likewise.
TEST_F(PlotStream, CustomFlashInEachOrientation)
{
    library("c");
    element(LDB_BOUNDARY, {100, 0, 300, 0, 300, 50, 100, 0});
    HGLOBAL custom = endLibrary();
    customAperture(0, 0, custom, 1, 0);
    library();
    ldbSetAperture(0);
    flashes(APT_CUSTOM, 0, 0, {500, 500}, ELEM_APT_DRAWN, 0);
    toLayer(0, RED);
    // Where (x, y) of the library goes for each code, about the flash point.
    const int map[8][4] = {{1, 0, 0, 1},  {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0},
                           {-1, 0, 0, 1}, {0, 1, 1, 0},  {1, 0, 0, -1},  {0, -1, -1, 0}};
    for (int code = 0; code < 8; ++code) {
        SCOPED_TRACE(code);
        gCustomApertureTable[0].orientation = code;
        std::vector<Item> b = plot().all("BOUNDARY");
        ASSERT_EQ(b.size(), 1u);
        const int32_t in[3][2] = {{100, 0}, {300, 0}, {300, 50}};
        for (int k = 0; k < 3; ++k) {
            const int *m = map[code];
            EXPECT_EQ(b[0].lists[0][size_t(2 * k)], 500 + m[0] * in[k][0] + m[1] * in[k][1]) << k;
            EXPECT_EQ(b[0].lists[0][size_t(2 * k + 1)], 500 + m[2] * in[k][0] + m[3] * in[k][1]) << k;
        }
    }
}

// An array of 3 columns and 2 rows writes its cell six times, row by row.
TEST_F(PlotStream, ArrayOfThreeColumnsAndTwoRows)
{
    library("top");
    array(3, 2, 600, 400, "cell");
    ldbEndStructure();
    structure("cell");
    element(LDB_BOUNDARY, square(10, 10, 50, 50));
    toLayer(0, RED);
    Plot p = plot();
    std::vector<Item> b = p.all("BOUNDARY");
    ASSERT_EQ(b.size(), 6u);
    const int32_t expect[6][2] = {{10, 10}, {210, 10}, {410, 10}, {10, 210}, {210, 210}, {410, 210}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b[size_t(i)].lists[0][0], expect[i][0]) << i;
        EXPECT_EQ(b[size_t(i)].lists[0][1], expect[i][1]) << i;
    }
    EXPECT_EQ(p.property("$EXT_RG"), 450);
    EXPECT_EQ(p.property("$EXT_TP"), 250);
    golden(p, "array.txt");
}

// A window that cuts the data: only what meets it is written, and the extents are the box
// of what was written; with the settings block they stand before the structure. A later run
// whose window meets nothing has the window as its extents.
TEST_F(PlotStream, WindowCutsTheExtents)
{
    library();
    element(LDB_BOUNDARY, square(100, 100, 300, 300));
    element(LDB_BOUNDARY, square(1500, 1500, 1900, 1900));
    path({200, 700, 2500, 700}, 20);
    toLayer(0, RED);
    const char *cfg = plotCfg("[brumlet]\r\nPGSIZE=A\r\n[device]\r\nDPI=300\r\n");
    Plot p = plot(cfg);
    EXPECT_EQ(p.all("BOUNDARY").size(), 1u);
    EXPECT_EQ(p.all("PATH").size(), 1u);
    EXPECT_EQ(p.property("$EXT_LT"), 100);
    EXPECT_EQ(p.property("$EXT_BT"), 100);
    EXPECT_EQ(p.property("$EXT_RG"), 2520);  // the path reaches out, widened by its width
    EXPECT_EQ(p.property("$EXT_TP"), 720);
    EXPECT_EQ(p.property("$LIM_RG"), 1000);
    size_t top = 0, ext = 0;
    for (size_t i = 0; i < p.items.size(); ++i) {
        if (p.items[i].kind == "STR") top = i;
        if (p.items[i].name == "$EXT_LT") ext = i;
    }
    EXPECT_LT(ext, top);
    golden(p, "window.txt");

    gPlotWindow = XtrRect{3000, 3000, 4000, 3500};
    gPlotWindowSet = 1;
    Plot empty = plot(cfg);
    EXPECT_TRUE(empty.all("BOUNDARY").empty());
    EXPECT_EQ(empty.property("$EXT_LT"), 3000);
    EXPECT_EQ(empty.property("$EXT_BT"), 3000);
    EXPECT_EQ(empty.property("$EXT_RG"), 4000);
    EXPECT_EQ(empty.property("$EXT_TP"), 3500);
}

// FORMAT 2.5 with APTUNITS mm: 0.001 metres per user unit, 1e-5 user units per database unit;
// a FORMAT without its third digit takes the digits of the Gerber coordinate divisor.
TEST_F(PlotStream, UnitsFromTheApertureFile)
{
    library();
    element(LDB_BOUNDARY, square(100, 100, 300, 300));
    toLayer(0, RED);
    appCopy(gAptUnits, sizeof gAptUnits, "MM");
    appCopy(gAptFormat, sizeof gAptFormat, "2.5");
    Plot p = plot();
    EXPECT_DOUBLE_EQ(p.userPerDbu, 1e-5);
    EXPECT_NEAR(p.metresPerDbu, 1e-8, 1e-20);
    appCopy(gAptUnits, sizeof gAptUnits, "inch");
    appCopy(gAptFormat, sizeof gAptFormat, "3");
    gGbrCoordDivisor = 1000;
    Plot q = plot();
    EXPECT_DOUBLE_EQ(q.userPerDbu, 1e-3);
    EXPECT_NEAR(q.metresPerDbu, 2.54e-5, 1e-15);
}

// A region of 12,000 points, and a run of an outline with a reverse one of 8,000 and 4,000
// points, go out as boundaries of at most 5,000 points that cover the same area.
TEST_F(PlotStream, LongRegionsArePlottedWhole)
{
    auto circle = [](int n, int32_t cx, int32_t cy, double r) {
        std::vector<int32_t> xy;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            xy.push_back(int32_t(std::lround(cx + r * std::cos(a))));
            xy.push_back(int32_t(std::lround(cy + r * std::sin(a))));
        }
        xy.push_back(xy[0]);
        xy.push_back(xy[1]);
        return xy;
    };
    gPlotWindow = XtrRect{0, 0, 100000, 100000};
    library();
    const std::vector<int32_t> big = circle(12000, 30000, 30000, 20000);
    element(LDB_BOUNDARY, big);
    const std::vector<int32_t> outer = circle(8000, 75000, 75000, 20000),
                               hole = circle(4000, 75000, 75000, 10000);
    element(LDB_BOUNDARY, outer);
    element(LDB_BOUNDARY, hole);
    HGLOBAL lib = toLayer(0, RED);
    for (int n = 0; n < 3; ++n) patch(lib, 1, n, filledOutline, n == 2 ? int(LDB_HI_BOUNDARY) : 0);
    Plot p = plot();
    ASSERT_TRUE(p.ok);
    double left = 0, right = 0;
    int leftPieces = 0, rightPieces = 0;
    for (const Item &b : p.all("BOUNDARY")) {
        ASSERT_LE(b.points(), size_t(GDS_MAX_POINTS));
        EXPECT_EQ(b.datatype, 2);
        const double a = std::fabs(ringArea(b.lists[0]));
        if (b.lists[0][0] < 52000) left += a, ++leftPieces;
        else right += a, ++rightPieces;
    }
    EXPECT_GE(leftPieces, 2);
    EXPECT_GE(rightPieces, 2);
    const double bigArea = std::fabs(ringArea(big)),
                 runArea = std::fabs(ringArea(outer)) - std::fabs(ringArea(hole));
    EXPECT_NEAR(left, bigArea, bigArea * 1e-6);
    EXPECT_NEAR(right, runArea, runArea * 1e-3);
}

// A path of 12,000 points goes out as consecutive paths of at most 5,000 points that share
// their joint points.
TEST_F(PlotStream, LongPathsGoOutInPieces)
{
    gPlotWindow = XtrRect{0, 0, 100000, 100000};
    library();
    std::vector<int32_t> xy;
    for (int i = 0; i < 12000; ++i) xy.insert(xy.end(), {1000 + 7 * i, 1000 + (i % 2) * 50});
    path(xy, 25);
    toLayer(0, RED);
    Plot p = plot();
    std::vector<Item> paths = p.all("PATH");
    ASSERT_EQ(paths.size(), 3u);
    std::vector<int32_t> joined;
    for (const Item &x : paths) {
        EXPECT_LE(x.points(), size_t(GDS_MAX_POINTS));
        EXPECT_EQ(x.width, 25);
        if (!joined.empty()) {
            EXPECT_EQ(std::vector<int32_t>(joined.end() - 2, joined.end()),
                      std::vector<int32_t>(x.lists[0].begin(), x.lists[0].begin() + 2));
            joined.resize(joined.size() - 2);
        }
        joined.insert(joined.end(), x.lists[0].begin(), x.lists[0].end());
    }
    EXPECT_EQ(joined, xy);
}

// Nesting: a custom flash inside a custom aperture keeps both turns, an array inside an array
// both offsets, and a structure that reaches itself is written once on the way down.
TEST_F(PlotStream, NestedTransformsCompose)
{
    library("inner");
    element(LDB_BOUNDARY, square(10, 0, 30, 10));
    HGLOBAL inner = endLibrary();
    customAperture(1, 1, inner, 1, 1);  // turned a quarter
    library("outer");
    ldbSetAperture(1);
    flashes(APT_CUSTOM, 0, 0, {100, 0}, ELEM_APT_DRAWN, 1);
    HGLOBAL outer = endLibrary();
    customAperture(0, 0, outer, 1, 1);
    library("top");
    ldbSetAperture(0);
    flashes(APT_CUSTOM, 0, 0, {500, 500}, ELEM_APT_DRAWN, 0);
    array(2, 1, 400, 0, "row");
    ldbEndStructure();
    structure("row");
    array(1, 2, 0, 200, "cell");
    ldbEndStructure();
    structure("cell");
    element(LDB_BOUNDARY, square(0, 0, 10, 10));
    reference("cell", 0, 0);  // reaches itself
    toLayer(0, RED);
    Plot p = plot();
    std::vector<Item> b = p.all("BOUNDARY");
    ASSERT_EQ(b.size(), 5u) << plottest::text(p);
    // The inner box (10, 0)-(30, 10) turned twice is (-30, -10)-(-10, 0); the inner flash
    // at (100, 0) turned once is at (0, 100): about (500, 600).
    EXPECT_EQ(b[0].lists[0][0], 490);
    EXPECT_EQ(b[0].lists[0][1], 600);
    // The cells at (0, 0), (0, 100), (200, 0), (200, 100).
    const int32_t cells[4][2] = {{0, 0}, {0, 100}, {200, 0}, {200, 100}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b[size_t(i) + 1].lists[0][0], cells[i][0]) << i;
        EXPECT_EQ(b[size_t(i) + 1].lists[0][1], cells[i][1]) << i;
    }
}

// The data after a step-and-repeat block (a plain reference) is plotted in place.
TEST_F(PlotStream, DataAfterAStepAndRepeatBlockIsPlotted)
{
    library("top");
    element(LDB_BOUNDARY, square(100, 100, 200, 200));
    reference("rest", 0, 0);
    ldbEndStructure();
    structure("rest");
    element(LDB_BOUNDARY, square(400, 400, 500, 500));
    toLayer(0, RED);
    Plot p = plot();
    std::vector<Item> b = p.all("BOUNDARY");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[1].lists[0][0], 400);
}

// A stream that cannot be written whole: the box says so and the result is 1.
TEST_F(PlotStream, AWriteFailureEndsThePlot)
{
    library();
    for (int i = 0; i < 400; ++i) element(LDB_BOUNDARY, square(i, i, i + 500, i + 500));
    toLayer(0, RED);
    std::string text;
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
        text = b.text;
        return IDOK;
    });
    EXPECT_EQ(plotWriteIntermediateFile(nullptr, "/dev/full"), 1);
    EXPECT_EQ(text, "Cannot write intermediate file");
    EXPECT_LT(gGdsWriter.top, 0);  // nothing left open
}

}  // namespace
