// sorvex on the engine's clip fixture (flashes, traces and arcs against clip windows): the
// four FLASH modes in R12 and R14 as ezdxf reads them (blocks or not, fills or not), with the
// same drawn outlines in every mode, CIRCLE entities with -cir+ and none with -cir-.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

constexpr const char *PYTHON = "/usr/bin/python3";

struct View {
    std::string version;
    std::map<std::string, int> top, drawn;  // entity types: top level, and with blocks resolved
    double area = 0;
};

class SorvexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::exists(PYTHON)) GTEST_SKIP() << "Debian's python3 (with ezdxf) is not installed";
        const std::string fx = std::string(VELTO_TEST_FIXTURES) + "/engine/";
        for (const char *f : {"clip.job", "clip.gbr", "clip.clp"})
            vtsupport::writeFile(dir.file(f), vtsupport::readFile(fx + f));
        apt = vtsupport::readFile(fx + "clip.apt");
    }
    View run(const std::string &flash, const std::vector<std::string> &options)
    {
        std::string text = apt;
        const size_t at = text.find("FLASH off");
        text.replace(at, 9, "FLASH " + flash);
        vtsupport::writeFile(dir.file("clip.apt"), text);
        const std::string dxf = dir.file("out.dxf");
        std::vector<std::string> argv = {std::string(VELTO_TEST_BIN_DIR) + "/sorvex",
                                         "-cfg:" + dir.file("clip.apt"),
                                         "-out:" + dxf,
                                         "-f",
                                         dir.file("clip.job"),
                                         "-clip:" + dir.file("clip.clp"),
                                         "-silent"};
        argv.insert(argv.end(), options.begin(), options.end());
        const std::string log = dir.file("run.txt");
        // The engine keeps its layout stream in the working directory: each run its own.
        const int code = vtsupport::runToolIn(dir.path(), argv, log);
        EXPECT_GE(code, 0) << vtsupport::readFile(log);
        View v;
        if (!vtsupport::exists(dxf)) {
            ADD_FAILURE() << "no DXF file: " << vtsupport::readFile(log);
            return v;
        }
        vtsupport::runTool(
            {PYTHON, std::string(VELTO_TEST_SOURCE_DIR) + "/tests/viewer_app/extract_dxf_check.py", dxf},
            log);
        std::istringstream in(vtsupport::readFile(log));
        std::string word, line;
        while (in >> word) {
            if (word == "version") in >> v.version;
            else if (word == "top") {
                std::getline(in, line);
                std::istringstream items(line);
                for (std::string item; items >> item;) {
                    const size_t colon = item.find(':');
                    v.top[item.substr(0, colon)] = std::stoi(item.substr(colon + 1));
                }
            } else if (word == "E") {
                std::string type;
                double x1, y1, x2, y2, area;
                in >> type >> x1 >> y1 >> x2 >> y2 >> area;
                ++v.drawn[type];
                v.area += area;
            }
        }
        std::filesystem::remove(dxf);
        return v;
    }

    vtsupport::TempDir dir;
    std::string apt;
};

TEST_F(SorvexTest, FlashModesAndVersions)
{
    struct Case {
        const char *flash;
        bool blocked, solid;
    } cases[] = {{"on", true, true}, {"on2", true, false}, {"off", false, true}, {"tff", false, false}};
    double outline = -1;
    for (bool r14 : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.flash) + (r14 ? " R14" : " R12"));
            std::vector<std::string> options = {"-we", "-cir+"};
            if (r14) options.push_back("-r14");
            const View v = run(c.flash, options);
            EXPECT_EQ(v.version, r14 ? "AC1014" : "AC1009");
            EXPECT_EQ(v.top.count("INSERT") > 0, c.blocked);
            const char *fill = r14 ? "HATCH" : "SOLID";
            EXPECT_EQ(v.drawn.count(fill) > 0, c.solid);
            EXPECT_EQ(v.drawn.count(r14 ? "SOLID" : "HATCH"), 0u);
            EXPECT_GT(v.drawn.count("CIRCLE"), 0u) << "the round pads";
            EXPECT_EQ(v.drawn.count("OPEN"), 0u) << "Graphics: strokes are outlines";
            // Blocked or exploded, solid or outline: the same outlines.
            if (outline < 0) outline = v.area;
            EXPECT_NEAR(v.area, outline, 1e-9 + 1e-9 * outline);
        }
    }
    EXPECT_GT(outline, 0);
}

TEST_F(SorvexTest, CirclesOrPolylinesAndConnectivity)
{
    View circles = run("tff", {"-cir+"});
    View polylines = run("tff", {"-cir-"});
    EXPECT_GT(circles.drawn["CIRCLE"], 0);
    EXPECT_EQ(polylines.drawn.count("CIRCLE"), 0u);
    EXPECT_EQ(polylines.drawn["CLOSED"], circles.drawn["CLOSED"] + circles.drawn["CIRCLE"]);
    // Polygons of the arc resolution lie inside their circles.
    EXPECT_LT(polylines.area, circles.area);
    EXPECT_GT(polylines.area, 0.97 * circles.area);
    // Connectivity: strokes stay centre lines with their width.
    EXPECT_GT(circles.drawn["OPEN"], 0);
}

}  // namespace
