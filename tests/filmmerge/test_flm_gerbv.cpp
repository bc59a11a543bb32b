// The RS-274X film drawn by gerbv equals its layers drawn one by one and composed with their
// paint and scratch polarities.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "filmmerge/flm_job.h"
#include "filmmerge/flm_scan.h"
#include "film_test_util.h"
#include "flm_gerbv_util.h"
#include "platform/sys/process.h"
#include "platform/win/messagebox.h"

namespace {

// One fixed frame for every picture, so that they can be compared pixel by pixel.
bool render(const std::string &gerber, const std::string &png)
{
    return flmGerbvRender({"--border=0", "--origin=-0.1x-0.1", "--window_inch=1.2x1.2", "--dpi=200", "-b",
                           "#000000", "-f", "#FFFFFFFF"},
                          {gerber}, png);
}

}  // namespace

TEST_F(FlmGerbv, Rs274xFilmMatchesComposedLayers)
{
    // Paint: a filled square and a wide line; scratch: a line and a macro pad across them,
    // with D-codes that clash with the paint layer's until the parts renumber them.
    std::string paint = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.1000*%\n%ADD11R,0.2000X0.2000*%\n"
                        "G36*\nX0Y0D02*\nX6000Y0D01*\nX6000Y6000D01*\nX0Y6000D01*\nX0Y0D01*\nG37*\n"
                        "D10*\nX1000Y8000D02*\nX9000Y8000D01*\nD11*\nX8000Y2000D03*\nM02*\n";
    std::string scratch =
        "%FSLAX24Y24*%\n%MOIN*%\n%AMDIAM*4,1,4,0,-0.1,0.1,0,0,0.1,-0.1,0,0,-0.1,0*%\n"
        "%ADD10C,0.0500*%\n%ADD11DIAM*%\n"
        "D10*\nX-500Y3000D02*\nX10000Y3000D01*\nD11*\nX8000Y2000D03*\nX3000Y8000D03*\nM02*\n";
    vtsupport::writeFile(dir.file("paint.gbr"), paint);
    vtsupport::writeFile(dir.file("scratch.gbr"), scratch);
    gFlatMode = 0;
    ASSERT_EQ(flmScanInputPaths({dir.file("paint.gbr"), dir.file("scratch.gbr")}), 0);
    gMergeState.inputPaths = gFilmInputs.paths;
    gMergeState.negative = {0};
    gFilmJob.outputDir = dir.file("out");
    gFilmJob.films = {{"film.gbr", {0, 1}, {0, 1}}};
    ASSERT_EQ(gFilmJob.WriteRs274xFilms(), 0);

    vtsupport::Mask p, s, f;
    ASSERT_TRUE(render(dir.file("paint.gbr"), dir.file("p.png")));
    ASSERT_TRUE(render(dir.file("scratch.gbr"), dir.file("s.png")));
    ASSERT_TRUE(render(dir.file("out/film.gbr"), dir.file("f.png")));
    ASSERT_TRUE(vtsupport::loadMask(dir.file("p.png"), &p));
    ASSERT_TRUE(vtsupport::loadMask(dir.file("s.png"), &s));
    ASSERT_TRUE(vtsupport::loadMask(dir.file("f.png"), &f));
    ASSERT_EQ(p.on.size(), f.on.size());
    ASSERT_EQ(s.on.size(), f.on.size());
    size_t same = 0, dark = 0, cleared = 0;
    for (size_t k = 0; k < f.on.size(); k++) {
        bool expected = p.on[k] && !s.on[k];
        same += expected == f.on[k];
        dark += expected;
        cleared += p.on[k] && s.on[k];
    }
    EXPECT_GT(dark, f.on.size() / 20);      // the frame holds a real picture
    EXPECT_GT(cleared, f.on.size() / 200);  // and the scratch layer clears part of it
    EXPECT_GE(static_cast<double>(same) / f.on.size(), 0.999);
}
