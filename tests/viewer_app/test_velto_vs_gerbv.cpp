// The real viewer against the outside reference viewer, started as a user starts it:
// `velto <file> -274x`, headless, with a snapshot of its window, and the reference viewer's
// export of the same file. Both pictures are cut to their ink and compared on a 48 x 48 grid
// of inked cells (velto_gerbv_cells.py, tolerant of line widths); 0.95 and above agrees.
//
// The reference is given its frame and scale: the extents the viewer wrote (-gbrexts:) united
// with where a wide look of the reference finds ink, at the scale of the viewer's picture. Its
// own export frame leaves out the stroke width at the top of arcs and takes rotated macros
// unrotated, so that its pictures of such files are cut; and pictures of one scale put edges
// into the same cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/corpus_sets.h"
#include "tests/support/test_support.h"
#include "tests/viewer_app/velto_run.h"

namespace {

constexpr double AGREEMENT = 0.95;
constexpr const char *PYTHON = "/usr/bin/python3";

// Files of the agreed set that stay below the agreement, each with the least it gives and why.
struct Known {
    const char *file;
    double floor;
    const char *reason;
};
const Known KNOWN[] = {
    {"test-aperture-circle-1.gbx", 0.85,
     "arcs whose start and end radii differ by more than a unit: the loader's arc rule takes the mean "
     "radius and moves the centre between the two the ends give; the reference keeps the given centre"},
    {"region-with-lines.gbr", 0.65,
     "the filler draws the outline of a filled contour in the pen after its spans, closing edge "
     "included: this contour ends 0.18 inch short of its start, so its zero-area closing edge shows "
     "as a line one pixel wide, which the cut to ink takes in"},
    {"test-layer-step-and_repeat-2.gbx", 0.90,
     "the filler draws each contour's outline in the pen after its spans, one pixel further right and "
     "lower than the reference's edge; the repeated squares' edges lie on cell borders, so that pixel "
     "inks the next row of cells"},
};

std::string sourceDir()
{
    const char *s = std::getenv("VELTO_SOURCE_DIR");
    return s && s[0] ? s : VELTO_TEST_SOURCE_DIR;
}

// The unit of the file's coordinates as the scanner takes it: the first %MO, else G71, else inch.
bool fileIsMetric(const std::string &text)
{
    size_t mm = text.find("MOMM"), in = text.find("MOIN");
    if (mm != std::string::npos || in != std::string::npos) return mm < in;
    return text.find("G71") != std::string::npos;
}

struct Measure {
    bool ok = false;
    double cells = 0, iou = 0;
    int oursW = 0, oursH = 0, theirsW = 0, theirsH = 0;
    std::string text;
};

class VeltoVsGerbv : public ::testing::Test {
protected:
    void SetUp() override
    {
        gerbv_ = vtsupport::findInPath("gerbv");
        if (gerbv_.empty()) GTEST_SKIP() << "the reference viewer (gerbv) is not installed";
        if (!vtsupport::exists(PYTHON)) GTEST_SKIP() << "python3 with PIL is not installed";
        if (!vtsupport::exists(apptest::veltoPath())) GTEST_SKIP() << "velto is not built";
        dir_ = vtsupport::makeTempDir("velto-vs-gerbv-");
        ASSERT_FALSE(dir_.empty());
        std::filesystem::create_directories(dir_ + "/cfg");
        std::filesystem::create_directories(dir_ + "/snap");
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!dir_.empty() && !std::getenv("VELTO_KEEP_RENDERS")) std::filesystem::remove_all(dir_, ec);
    }

    // Runs the viewer on the file; its picture, or an empty text (with a failure recorded).
    std::string veltoPicture(const std::string &file, double extents[4])
    {
        vtsupport::writeFile(dir_ + "/cfg/velto.ini", "[velto]\nGeometry=0,0x1400,1000\nVUBKGND=0,0,0\n"
                                                      "VUERR=0,0,255\nTmpDir=" +
                                                          dir_ + "\n");
        const std::string ext = dir_ + "/extents.txt", log = dir_ + "/velto.log";
        apptest::VeltoRun run({file, "-274x", "-gbrexts:" + ext}, dir_,
                              {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + dir_ + "/cfg",
                               "VELTO_SNAPSHOT_DIR=" + dir_ + "/snap", "TMPDIR=" + dir_},
                              log);
        if (!run.started() || !run.waitForFile(ext, 90)) {
            ADD_FAILURE() << "no extents from velto: " << vtsupport::readFile(log);
            return "";
        }
        std::string picture = waitForSnapshot();
        EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
        log_ = vtsupport::readFile(log);
        if (std::sscanf(vtsupport::readFile(ext).c_str(), "%lf,%lf,%lf,%lf", &extents[0], &extents[1],
                        &extents[2], &extents[3]) != 4) {
            ADD_FAILURE() << "unreadable extents: " << vtsupport::readFile(ext);
            return "";
        }
        if (picture.empty()) ADD_FAILURE() << "velto wrote no picture: " << log_;
        return picture;
    }

    // The largest picture of the main window once no picture has changed for half a second.
    std::string waitForSnapshot()
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string last;
        uintmax_t lastSize = 0;
        int steady = 0;
        while (std::chrono::steady_clock::now() < end && steady < 5) {
            std::string best;
            uintmax_t size = 0;
            std::error_code ec;
            for (const auto &e : std::filesystem::directory_iterator(dir_ + "/snap", ec)) {
                const std::string name = e.path().filename().string();
                if (name.rfind("VELTO", 0) != 0 || e.path().extension() != ".png") continue;
                uintmax_t s = e.file_size(ec);
                if (!ec && s > size) {
                    size = s;
                    best = e.path().string();
                }
            }
            if (!best.empty() && best == last && size == lastSize) ++steady;
            else steady = 0;
            last = best;
            lastSize = size;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return steady >= 5 ? last : std::string();
    }

    // The reference viewer's picture of the frame (inches, lower left corner and size).
    bool gerbvPicture(const std::string &file, const double frame[4], double dpi, const std::string &out)
    {
        char origin[96], window[96], resolution[48];
        std::snprintf(origin, sizeof origin, "--origin=%.4f;%.4f", frame[0], frame[1]);
        std::snprintf(window, sizeof window, "--window_inch=%.4fx%.4f", frame[2], frame[3]);
        std::snprintf(resolution, sizeof resolution, "--dpi=%.3f", dpi);
        vtsupport::runTool({gerbv_, "--export=png", "--output=" + out, "--border=0", origin, window,
                            resolution, "--background=#000000", "--foreground=#FF0000FF", file},
                           dir_ + "/gerbv.log");
        bool made = vtsupport::exists(out);
        if (!made) ADD_FAILURE() << "gerbv wrote nothing: " << vtsupport::readFile(dir_ + "/gerbv.log");
        return made;
    }

    Measure measure(const std::string &ours, const std::string &theirs)
    {
        Measure m;
        const std::string out = dir_ + "/cells.txt";
        int rc = vtsupport::runTool({PYTHON, sourceDir() + "/tests/viewer_app/velto_gerbv_cells.py", ours,
                                     theirs, "--pair=" + dir_ + "/pair.png"},
                                    out);
        m.text = vtsupport::readFile(out);
        char status[32] = "";
        int n = std::sscanf(m.text.c_str(), "cells %lf iou %lf %31s ours %dx%d theirs %dx%d", &m.cells,
                            &m.iou, status, &m.oursW, &m.oursH, &m.theirsW, &m.theirsH);
        m.ok = rc == 0 && n == 7 && std::string(status) == "ok";
        return m;
    }

    // The box of a picture's red ink in pixels (x0, y0, x1, y1, rows from the top); false when
    // it has none.
    bool inkBox(const std::string &picture, int box[4])
    {
        const std::string out = dir_ + "/box.txt";
        vtsupport::runTool({PYTHON, sourceDir() + "/tests/viewer_app/velto_gerbv_cells.py", "--box", picture},
                           out);
        return std::sscanf(vtsupport::readFile(out).c_str(), "box %d %d %d %d", &box[0], &box[1], &box[2],
                           &box[3]) == 4;
    }

    // The whole comparison of one file; the measure, with failures recorded on the way.
    Measure compare(const std::string &file)
    {
        double ext[4];
        std::string ours = veltoPicture(file, ext);
        if (ours.empty()) return Measure();
        const double inch = fileIsMetric(vtsupport::readFile(file)) ? 1 / 25.4 : 1.0;
        double x0 = ext[0] * inch, y0 = ext[1] * inch, x1 = ext[2] * inch, y1 = ext[3] * inch;
        const std::string theirs = dir_ + "/gerbv.png";
        // A wide look first, five times the size of our extents on every side, so that ink of
        // the reference elsewhere (an offset, a rotated image, data we left out) is found.
        const double size = std::max({x1 - x0, y1 - y0, 0.01});
        const double wide[4] = {x0 - 5 * size, y0 - 5 * size, 11 * size, 11 * size};
        const double wideDpi = 2400 / wide[2];
        int box[4];
        if (!gerbvPicture(file, wide, wideDpi, theirs)) return Measure();
        if (inkBox(theirs, box)) {
            const double top = wide[1] + wide[3], px = 1 / wideDpi;
            x0 = std::min(x0, wide[0] + (box[0] - 2) * px);
            x1 = std::max(x1, wide[0] + (box[2] + 3) * px);
            y0 = std::min(y0, top - (box[3] + 3) * px);
            y1 = std::max(y1, top - (box[1] - 2) * px);
        }
        const double w = x1 - x0, h = y1 - y0, margin = std::max(0.02, 0.1 * std::max(w, h));
        const double frame[4] = {x0 - margin, y0 - margin, w + 2 * margin, h + 2 * margin};
        double dpi = std::clamp(1200.0 / std::max(w, h), 30.0, 20000.0);
        if (!gerbvPicture(file, frame, dpi, theirs)) return Measure();
        Measure m = measure(ours, theirs);
        if (!m.ok) return m;
        // Again at the scale of our picture, along its longer side.
        const double scale = m.oursW >= m.oursH ? double(m.oursW) / m.theirsW : double(m.oursH) / m.theirsH;
        if (std::abs(scale - 1) > 0.01 && dpi * scale * std::max(frame[2], frame[3]) < 16000) {
            dpi *= scale;
            if (!gerbvPicture(file, frame, dpi, theirs)) return Measure();
            m = measure(ours, theirs);
        }
        return m;
    }

    std::string gerbv_, dir_, log_;
};

class AgreedSetWithVelto : public VeltoVsGerbv, public ::testing::WithParamInterface<std::string> {};

TEST_P(AgreedSetWithVelto, DrawsAsTheReferenceViewerDoes)
{
    const std::string &name = GetParam();
    if (name.empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    std::string file = vtsupport::findInCorpus(name);
    if (file.empty()) GTEST_SKIP() << "not in the corpus: " << name;
    Measure m = compare(file);
    ASSERT_TRUE(m.ok) << m.text;
    std::printf("%s: cells %.4f iou %.4f\n", name.c_str(), m.cells, m.iou);
    for (const Known &k : KNOWN)
        if (name == k.file) {
            std::printf("%s: known difference: %s\n", name.c_str(), k.reason);
            EXPECT_GE(m.cells, k.floor)
                << name << ": pictures in " << dir_ << " (set VELTO_KEEP_RENDERS to keep them)";
            return;
        }
    EXPECT_GE(m.cells, AGREEMENT) << name << ": pictures in " << dir_
                                  << " (set VELTO_KEEP_RENDERS to keep them)";
}

INSTANTIATE_TEST_SUITE_P(Corpus, AgreedSetWithVelto, ::testing::ValuesIn(vtsupport::agreedSet()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return vtsupport::paramName(info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AgreedSetWithVelto);

// The project's fixtures of constructs that CAD tools write (tests/fixtures/cad): each is drawn
// as the reference draws it, without a warning on the way.
std::vector<std::string> cadFixtures()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(std::string(VELTO_TEST_FIXTURES) + "/cad", ec))
        if (e.path().extension() == ".gbr") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CadFixtureWithVelto : public VeltoVsGerbv, public ::testing::WithParamInterface<std::string> {};

TEST_P(CadFixtureWithVelto, DrawsAsTheReferenceViewerDoes)
{
    const std::string file = std::string(VELTO_TEST_FIXTURES) + "/cad/" + GetParam();
    Measure m = compare(file);
    ASSERT_TRUE(m.ok) << m.text;
    std::printf("%s: cells %.4f iou %.4f\n", GetParam().c_str(), m.cells, m.iou);
    EXPECT_GE(m.cells, AGREEMENT) << "pictures in " << dir_ << " (set VELTO_KEEP_RENDERS to keep them)";
    EXPECT_GE(m.iou, 0.9);
    EXPECT_EQ(log_.find("warning"), std::string::npos) << log_;
    EXPECT_EQ(log_.find("rror"), std::string::npos) << log_;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CadFixtureWithVelto, ::testing::ValuesIn(cadFixtures()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return vtsupport::paramName(info.param);
                         });

}  // namespace
