// Our drill files read by an outside reader, gerbv: it exports each .drl again (inch and
// metric jobs, both zero modes) and the hits and diameters it read agree with ours; and it
// draws the .drl and the source layer's flashes in one frame alike.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "tests/support/png_mask.h"
#include "tests/viewer_app/drill_test_util.h"

namespace {

const char *GERBV = "/usr/bin/gerbv";

struct Hit {
    double diameter, x, y;  // inch
    bool operator<(const Hit &o) const { return std::tie(diameter, x, y) < std::tie(o.diameter, o.x, o.y); }
};

bool runGerbv(const std::vector<std::string> &argv)
{
    DWORD pid = 0;
    if (!sysSpawnProcess(GERBV, argv, nullptr, &pid)) return false;
    LONG code = -1;
    int state = sysWaitProcess(pid, &code);
    sysReleaseProcess(pid);
    return state == 1 && code == 0;
}

// The hits of an Excellon file as gerbv exports it (inch, 2.4, six places), or as we write it
// (inch 2.4 or metric 3.3, leading zeros suppressed or not: both read right-aligned).
std::vector<Hit> readExcellon(const std::string &text)
{
    std::vector<Hit> hits;
    std::istringstream in(text);
    std::string line;
    bool metric = false;
    std::vector<std::pair<int, double>> sizes;
    double current = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("METRIC", 0) == 0) metric = true;
        const double unit = metric ? 1.0 / 25.4 : 1.0;
        const double coord = metric ? 1.0 / 1000 / 25.4 : 1.0 / 10000;
        int t = 0;
        double size = 0;
        long x = 0, y = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "T%dC%lf%c", &t, &size, &rest) == 2) {
            current = size * unit;
            sizes.push_back({t, current});
        } else if (std::sscanf(line.c_str(), "T%d%c", &t, &rest) == 1) {
            for (auto &s : sizes)
                if (s.first == t) current = s.second;
        } else if (std::sscanf(line.c_str(), "X%ldY%ld%c", &x, &y, &rest) == 2) {
            hits.push_back({current, x * coord, y * coord});
        }
    }
    std::sort(hits.begin(), hits.end());
    return hits;
}

using vtsupport::loadMask;
using vtsupport::Mask;

bool render(const std::string &file, const std::string &png)
{
    return runGerbv({GERBV, "-x", "png", "--border=0", "--origin=-0.7x-0.3", "--window_inch=1.6x1.6",
                     "--dpi=600", "-b", "#000000", "-f", "#FFFFFFFF", "-o", png, file});
}

// Pixels more than two pixels away from every edge of either picture, and how many of them
// agree.
struct Agreement {
    long inside = 0, same = 0;
    long litEither = 0, litBoth = 0;  // the flashes: lit in either picture, and in both
};

bool uniformAround(const Mask &m, int x, int y, int r)
{
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (m.at(x + dx, y + dy) != m.at(x, y)) return false;
    return true;
}

Agreement compareAwayFromEdges(const Mask &a, const Mask &b)
{
    Agreement g;
    const int r = 2;
    for (int y = r; y + r < a.height; ++y)
        for (int x = r; x + r < a.width; ++x) {
            if (!uniformAround(a, x, y, r) || !uniformAround(b, x, y, r)) continue;
            ++g.inside;
            g.same += a.at(x, y) == b.at(x, y);
            g.litEither += a.at(x, y) || b.at(x, y);
            g.litBoth += a.at(x, y) && b.at(x, y);
        }
    return g;
}

class DrillGerbv : public apptest::DrillReportTest {
protected:
    void SetUp() override
    {
        DrillReportTest::SetUp();
        if (access(GERBV, X_OK) != 0) GTEST_SKIP() << "gerbv is not installed";
    }

    // Writes the source layer (RS-274X, read by our loader with the aperture table and by
    // gerbv with its own apertures), loads it and writes both Excellon forms.
    void writeJob(bool metric)
    {
        // Each aperture's drill is its own size, so that the drill file draws the flashes.
        const double sizes[] = {0.0125, 0.04, 0.08};
        const double mm = metric ? 25.4 : 1.0;
        for (int k = 0; k < 3; ++k)
            setAperture(10 + k, "Round", sizes[k] * mm, sizes[k] * mm, k + 1, sizes[k] * mm);
        std::snprintf(gAptUnits, sizeof gAptUnits, metric ? "mm" : "inch");
        std::snprintf(gAptFormat, sizeof gAptFormat, metric ? "3.3" : "2.4");
        char ad[256];
        std::snprintf(ad, sizeof ad, "%%ADD10C,%.4f*%%\n%%ADD11C,%.4f*%%\n%%ADD12C,%.4f*%%\n", sizes[0] * mm,
                      sizes[1] * mm, sizes[2] * mm);
        // Coordinates in inch 2.4; in the metric job the same places in 3.3 mm.
        auto at = [&](double xin, double yin) {
            char t[64];
            const double f = metric ? 25400 : 10000;
            std::snprintf(t, sizeof t, "X%ldY%ldD03*\n", std::lround(xin * f), std::lround(yin * f));
            return std::string(t);
        };
        std::string text = std::string(metric ? "%FSLAX33Y33*%\n%MOMM*%\n" : "%FSLAX24Y24*%\n%MOIN*%\n") +
                           ad + "D10*\n" + at(0.1, 0.2) + at(-0.5, 0.1234) + at(0.0, 0.0) + "D11*\n" +
                           at(0.3, 0.6) + at(-0.25, 0.9) +
                           (metric ? "%SRX3Y2I5.08J7.62*%\n" : "%SRX3Y2I0.2J0.3*%\n") + "D12*\n" +
                           at(-0.4, -0.1) + "%SR*%\n" + "D10*\n" + at(0.77, 1.11) + "M02*\n";
        source = addLayer(0, "src.gbr", text);
        load();
    }
    std::string source;
};

TEST_F(DrillGerbv, ReadAndExportedAgainTheHitsAgree)
{
    for (bool metric : {false, true}) {
        ldbFreeAll();
        ldbInit();
        clearLayers();
        writeJob(metric);
        for (int kind : {DRL_EXCELLON, DRL_EXCELLON_NOZERO}) {
            ASSERT_EQ(drlWriteDrillFiles(kind), 0);
            const std::string ours = vtsupport::readFile(out("src.drl"));
            const std::string exported = dir.file("export.drl");
            ASSERT_TRUE(runGerbv({GERBV, "-x", "drill", "-o", exported, out("src.drl")})) << ours;
            std::vector<Hit> a = readExcellon(ours), b = readExcellon(vtsupport::readFile(exported));
            ASSERT_EQ(a.size(), 12u) << ours;  // 3 + 2 + 6 repeats + 1
            ASSERT_EQ(a.size(), b.size()) << vtsupport::readFile(exported);
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_NEAR(a[i].x, b[i].x, 0.0001) << metric << kind << " hit " << i;
                EXPECT_NEAR(a[i].y, b[i].y, 0.0001) << metric << kind << " hit " << i;
                EXPECT_NEAR(a[i].diameter, b[i].diameter, 0.001) << metric << kind << " hit " << i;
            }
        }
    }
}

TEST_F(DrillGerbv, DrillFileDrawsTheSourceFlashes)
{
    for (bool metric : {false, true}) {
        ldbFreeAll();
        ldbInit();
        clearLayers();
        writeJob(metric);
        ASSERT_EQ(drlWriteDrillFiles(DRL_EXCELLON), 0);
        Mask s, d;
        const char *keep = std::getenv("VELTO_SNAPSHOT_DIR");
        const std::string at =
            (keep && *keep ? std::string(keep) : dir.path()) + (metric ? "/drill_mm" : "/drill_in");
        ASSERT_TRUE(render(source, at + "_source.png"));
        ASSERT_TRUE(render(out("src.drl"), at + "_drl.png"));
        ASSERT_TRUE(loadMask(at + "_source.png", &s));
        ASSERT_TRUE(loadMask(at + "_drl.png", &d));
        ASSERT_EQ(s.on.size(), d.on.size());
        Agreement g = compareAwayFromEdges(s, d);
        EXPECT_GT(g.litEither, 5000) << "the frame shows the flashes";
        EXPECT_GE(double(g.same) / double(g.inside), 0.99)
            << (metric ? "metric: " : "inch: ") << g.same << " of " << g.inside << " agree";
        EXPECT_GE(double(g.litBoth) / double(g.litEither), 0.99)
            << (metric ? "metric: " : "inch: ") << g.litBoth << " of " << g.litEither
            << " flash pixels agree";
    }
}

}  // namespace
