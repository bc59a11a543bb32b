// One RS-274X film from an inch layer and a millimetre layer of another export (other %FS,
// other %MO), written through the film writers of the program directory: gerbv draws the
// film as it draws the two layers together. Both pictures are cropped to their ink and
// compared by the inked cells of a 48 x 48 grid laid over each.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "filmmerge/flm_job.h"
#include "filmmerge/flm_scan.h"
#include "film_test_util.h"
#include "flm_gerbv_util.h"
#include "platform/win/messagebox.h"

namespace {

constexpr int GRID = 48;

// The cells of a GRID x GRID grid over the picture cropped to its ink that hold any ink.
std::vector<bool> inkedCells(const vtsupport::Mask &m)
{
    int x0 = m.width, y0 = m.height, x1 = -1, y1 = -1;
    for (int y = 0; y < m.height; y++)
        for (int x = 0; x < m.width; x++)
            if (m.at(x, y))
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    std::vector<bool> cells(GRID * GRID, false);
    if (x1 < 0) return cells;
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (m.at(x, y))
                cells[(size_t)((y - y0) * GRID / h) * GRID + (size_t)((x - x0) * GRID / w)] = true;
    return cells;
}

// Intersection over union of the inked cells.
double cellAgreement(const std::vector<bool> &a, const std::vector<bool> &b)
{
    int both = 0, either = 0;
    for (size_t k = 0; k < a.size(); k++) {
        both += a[k] && b[k];
        either += a[k] || b[k];
    }
    return either ? (double)both / either : 0.0;
}

// Pads, a stroke and an arc in inch, format 2.4.
const char *INCH_LAYER = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0500*%\n%ADD11R,0.1000X0.0600*%\n"
                         "%ADD12C,0.0200*%\n"
                         "D10*\nX1000Y1000D03*\nX5000Y1000D03*\nD11*\nX9000Y1000D03*\n"
                         "D12*\nX1000Y3000D02*\nG01X9000Y3000D01*\nG75*\nG03X9000Y7000I0J2000D01*\nM02*\n";
// Millimetre layer of another export, to the right of the inch layer's drawing: format 3.3
// with trailing zeros left out (X030 is 30 mm), a macro pad (outline and circle), an obround,
// a region and a step-and-repeat block.
const char *MM_LAYER = "%FSTAX33Y33*%\n%MOMM*%\n"
                       "%AMPADX*4,1,4,-1.0,-0.5,1.0,-0.5,1.0,0.5,-1.0,0.5,-1.0,-0.5,0*1,1,$1,0,0*%\n"
                       "%ADD20PADX,0.6*%\n%ADD21O,2.0X1.0*%\n%ADD22C,0.4*%\n"
                       "D20*\nX030Y003D03*\nX035Y003D03*\n"
                       "D21*\nX040Y003D03*\n"
                       "G36*\nX030Y008D02*\nG01X041Y008D01*\nX041Y014D01*\nX030Y014D01*\nX030Y008D01*\nG37*\n"
                       "%SRX3Y1I4.0J0*%\nD22*\nX030Y018D03*\n%SR*%\nM02*\n";

TEST_F(FlmGerbv, FilmOfAnInchAndAMillimetreLayerDrawsLikeTheLayers)
{
    vtsupport::writeFile(dir.file("inch.gbr"), INCH_LAYER);
    vtsupport::writeFile(dir.file("mm.gbr"), MM_LAYER);
    gMergeState.inputPaths = {dir.file("inch.gbr"), dir.file("mm.gbr")};
    gMergeState.negative = {0};
    gFilmInputs = FilmInputs();
    gFilmInputs.format = FLM_FORMAT_RS274X;
    gFilmInputs.noClear = {1, 1};
    gFilmJob.outputDir = dir.file("out");
    gFilmJob.films = {{"film.gbr", {0, 1}, {0, 0}}};
    ASSERT_EQ(gFilmJob.WriteRs274xFilms(), 0);
    const std::string film = vtsupport::readFile(dir.file("out/film.gbr"));
    EXPECT_EQ(film.find("%MOMM"), std::string::npos) << film;
    EXPECT_EQ(film.find("%FSLAX24Y24*%"), film.rfind("%FSLAX24Y24*%")) << film;

    const std::vector<std::string> options{"--dpi=300", "-b", "#000000",  "-f",
                                           "#FFFFFFFF", "-f", "#FFFFFFFF"};
    ASSERT_TRUE(flmGerbvRender(options, {dir.file("out/film.gbr")}, dir.file("film.png")));
    ASSERT_TRUE(flmGerbvRender(options, {dir.file("inch.gbr"), dir.file("mm.gbr")}, dir.file("layers.png")));
    vtsupport::Mask f, l;
    ASSERT_TRUE(vtsupport::loadMask(dir.file("film.png"), &f));
    ASSERT_TRUE(vtsupport::loadMask(dir.file("layers.png"), &l));
    std::vector<bool> filmCells = inkedCells(f), layerCells = inkedCells(l);
    const int inked = (int)std::count(layerCells.begin(), layerCells.end(), true);
    EXPECT_GT(inked, GRID * GRID / 10);  // a real picture
    const double agreement = cellAgreement(filmCells, layerCells);
    RecordProperty("cells", std::to_string(agreement));
    EXPECT_GE(agreement, 0.95);
}

}  // namespace
