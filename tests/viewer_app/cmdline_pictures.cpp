// An RS-274X file named on the real viewer's command line is drawn as RS-274X whichever way
// it is named: alone (sniffed), after -274x, before -274x, or through a -gbrlist: file. The
// four pictures are the same to the pixel, and they agree with gerbv's rendering of the file
// by the inked cells of a 48 x 48 grid over the two pictures cropped to their ink.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/png_read.h"
#include "tests/viewer_app/cmdline_run.h"

namespace {

using apptest::CmdlineRun;

using Picture = vtsupport::PngPicture;
using vtsupport::readPng;

// The red ink of a picture (both programs draw the layer red on black), cropped to its ink.
struct Ink {
    int width = 0, height = 0;
    std::vector<bool> set;
    long count = 0;
};

Ink inkOf(const Picture &p)
{
    auto inked = [](uint32_t c) {
        return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) < 80;
    };
    int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (inked(p.rgb[size_t(y) * p.width + x])) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    Ink ink;
    if (x1 < 0) return ink;
    ink.width = x1 - x0 + 1;
    ink.height = y1 - y0 + 1;
    ink.set.assign(size_t(ink.width) * ink.height, false);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (inked(p.rgb[size_t(y) * p.width + x])) {
                ink.set[size_t(y - y0) * ink.width + (x - x0)] = true;
                ++ink.count;
            }
    return ink;
}

// Intersection over union of the cells of an n x n grid that hold any ink, each grid laid
// over its own cropped picture: tolerant of line widths and of the two scales.
double cellAgreement(const Ink &a, const Ink &b, int n = 48)
{
    auto cells = [n](const Ink &ink) {
        std::vector<bool> o(size_t(n) * n, false);
        for (int y = 0; y < ink.height; ++y)
            for (int x = 0; x < ink.width; ++x)
                if (ink.set[size_t(y) * ink.width + x])
                    o[size_t(long(y) * n / ink.height) * n + size_t(long(x) * n / ink.width)] = true;
        return o;
    };
    std::vector<bool> ca = cells(a), cb = cells(b);
    int both = 0, either = 0;
    for (size_t k = 0; k < ca.size(); ++k) {
        both += ca[k] && cb[k];
        either += ca[k] || cb[k];
    }
    return either ? double(both) / either : 0.0;
}

constexpr double CELLS_AGREE = 0.95;

struct FixtureCase {
    const char *file;
    bool rewritten;  // its format statement makes the Open road rewrite it first
};

class CmdlinePictures : public ::testing::TestWithParam<FixtureCase> {
protected:
    void SetUp() override
    {
        if (!vtsupport::exists(apptest::veltoPath()))
            GTEST_SKIP() << "velto is not built in " << apptest::veltoPath();
    }

    // The picture of the viewer once the layer is drawn: the snapshot after the extents are
    // written, once two looks a moment apart see the same pixels.
    Picture drawn(CmdlineRun &run, const std::vector<std::string> &words, const std::string &tag,
                  std::vector<std::string> *jobs)
    {
        run.start(tag, words, true);
        Picture last, now;
        EXPECT_TRUE(run.started());
        if (!run.waitForExtents()) {
            ADD_FAILURE() << tag << ": no extents written\n" << run.printed();
            return now;
        }
        for (int k = 0; k < 100; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::string shot = run.mainSnapshot();
            if (shot.empty() || !readPng(shot, &now)) continue;
            if (now.samePixels(last) && inkOf(now).count > 0) break;
            last = now;
        }
        for (const std::string &job : run.workJobs()) jobs->push_back(vtsupport::readFile(job));
        EXPECT_EQ(run.endSession(), 0) << tag << "\n" << run.printed();
        return now;
    }
};

TEST_P(CmdlinePictures, SamePictureWhereverTheDialectStandsAndAsGerbvDrawsIt)
{
    const FixtureCase &c = GetParam();
    CmdlineRun run;
    std::string name = c.file;
    std::string text = vtsupport::readFile(apptest::fixture(name));
    ASSERT_FALSE(text.empty()) << name;
    vtsupport::writeFile(run.dir.file(name), text);
    struct Road {
        const char *tag;
        std::vector<std::string> words;
    };
    const std::vector<Road> roads = {
        {"alone", {name}},
        {"option_first", {"-274x", name}},
        {"option_last", {name, "-274x"}},
        {"list_file", {"-gbrlist:files.lst"}},
    };
    std::vector<Picture> pictures;
    for (const Road &road : roads) {
        SCOPED_TRACE(road.tag);
        vtsupport::writeFile(run.dir.file("files.lst"), name + "\n");
        std::vector<std::string> jobs;
        pictures.push_back(drawn(run, road.words, road.tag, &jobs));
        ASSERT_EQ(jobs.size(), 1u) << "one job in the work directory";
        // zentrap's job: the RS-274X road, with the rewritten copy where the format needs one.
        EXPECT_NE(jobs[0].find("gbrformat=RS274X"), std::string::npos) << jobs[0];
        EXPECT_EQ(jobs[0].find("_fmtmod.hvx") != std::string::npos, c.rewritten) << jobs[0];
        EXPECT_EQ(run.printed(), "") << "nothing to say about a sound file";
    }
    Ink ink = inkOf(pictures[0]);
    ASSERT_GT(ink.count, 1000) << "the layer is drawn";
    for (size_t k = 1; k < pictures.size(); ++k)
        EXPECT_TRUE(pictures[k].samePixels(pictures[0]))
            << roads[k].tag << " draws another picture than " << roads[0].tag;

    std::string gerbv = vtsupport::findInPath("gerbv");
    if (gerbv.empty())
        GTEST_SKIP() << "gerbv is not installed: the pictures were not compared with its rendering";
    // gerbv at a resolution that makes the layer about 1200 pixels across, as measured from a
    // first rendering of its own at 50 dots per inch.
    std::string file = run.dir.file(name), first = run.dir.file("gerbv50.png");
    ASSERT_EQ(
        vtsupport::runTool({gerbv, "-x", "png", "-o", first, "-D", "50", file}, run.dir.file("gerbv.log")),
        0);
    Picture probe;
    ASSERT_TRUE(readPng(first, &probe)) << vtsupport::readFile(run.dir.file("gerbv.log"));
    double inches = std::max(probe.width, probe.height) / 50.0;
    int dpi = int(std::min(20000.0, std::max(30.0, 1200.0 / inches)));
    std::string theirs = run.dir.file("gerbv.png");
    ASSERT_EQ(vtsupport::runTool({gerbv, "-x", "png", "-o", theirs, "-D", std::to_string(dpi), "-b",
                                  "#000000", "-f", "#FF0000FF", file},
                                 run.dir.file("gerbv.log")),
              0);
    Picture reference;
    ASSERT_TRUE(readPng(theirs, &reference));
    Ink gerbvInk = inkOf(reference);
    ASSERT_GT(gerbvInk.count, 0) << "gerbv drew nothing";
    double cells = cellAgreement(ink, gerbvInk);
    EXPECT_GE(cells, CELLS_AGREE) << name << ": inked cells agree " << cells << " (velto " << ink.width << "x"
                                  << ink.height << ", gerbv " << gerbvInk.width << "x" << gerbvInk.height
                                  << ")";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CmdlinePictures,
                         ::testing::Values(FixtureCase{"x_board.gbr", false},
                                           FixtureCase{"x_fs46.gbr", true}));

}  // namespace
