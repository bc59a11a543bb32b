// The plot library stand-in: single settings read and written in its file (a value cut to
// its buffer, a missing key told from an empty one, the device section for keys without a
// section, a write refused on purpose), the defaults of what is missing, and the renderer:
// a plot stream written with the layout stream writer drawn into a PNG of the page, the
// page set up by the settings block, and the output written, appended, or passed on by the
// one command it carries out itself.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/stream_writer.h"
#include "platform/sys/settings_dir.h"
#include "siblings/brumlet/brumlet.h"
#include "tests/support/png_read.h"
#include "tests/support/test_support.h"

namespace {

class Brumlet : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = vtsupport::makeTempDir("velto-brumlet-");
        ASSERT_FALSE(dir.empty());
        cfg = dir + "/plot.cfg";
    }
    void TearDown() override
    {
        unsetenv(BRUMLET_FAIL_KEY_ENV);
        std::error_code ec;
        if (!std::getenv("VELTO_KEEP_PLOTS")) std::filesystem::remove_all(dir, ec);
    }
    std::string read(const char *section, const char *key, int *found = nullptr)
    {
        char v[BRUMLET_VALUE_MAX];
        int r = brumlet_ordinal_4(section, key, cfg.c_str(), v);
        if (found) *found = r;
        return v;
    }
    std::string dir, cfg;
};

TEST_F(Brumlet, SingleSettings)
{
    vtsupport::writeFile(cfg, "[brumlet]\r\nPGSIZE=A4\r\nEMPTY=\r\nLONG=" + std::string(1000, 'x') +
                                  "\r\n[device]\r\nDPI=600\r\n");
    int found = 0;
    EXPECT_EQ(read("brumlet", "PGSIZE", &found), "A4");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(read("brumlet", "EMPTY", &found), "");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(read("brumlet", "MISSING", &found), "");
    EXPECT_EQ(found, 0);
    EXPECT_EQ(read(nullptr, "DPI", &found), "600");  // keys without a section: the device section
    EXPECT_EQ(read("brumlet", "DPI", &found), "");
    // A long value is cut to the buffer: nothing is written behind its 260 bytes.
    char buffer[BRUMLET_VALUE_MAX + 16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(brumlet_ordinal_4("brumlet", "LONG", cfg.c_str(), buffer), 1);
    EXPECT_EQ(std::strlen(buffer), size_t(BRUMLET_VALUE_MAX - 1));
    for (size_t i = BRUMLET_VALUE_MAX; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << i;

    EXPECT_EQ(brumlet_ordinal_5("brumlet", "PGSIZE", cfg.c_str(), "B"), 1);
    EXPECT_EQ(read("brumlet", "PGSIZE"), "B");
    EXPECT_EQ(brumlet_ordinal_5(nullptr, "LNWEIGHT", cfg.c_str(), "0.01 0.02"), 1);
    EXPECT_EQ(read(nullptr, "LNWEIGHT"), "0.01 0.02");
    EXPECT_EQ(brumlet_ordinal_5("brumlet", "EMPTY", cfg.c_str(), nullptr), 1);  // taken out
    read("brumlet", "EMPTY", &found);
    EXPECT_EQ(found, 0);
    // A key refused on purpose is not written; the others are.
    setenv(BRUMLET_FAIL_KEY_ENV, "FileOutput", 1);
    EXPECT_EQ(brumlet_ordinal_5("brumlet", "FileOutput", cfg.c_str(), "Yes"), 0);
    EXPECT_EQ(brumlet_ordinal_5("brumlet", "PREVIEW", cfg.c_str(), "Yes"), 1);
    read("brumlet", "FileOutput", &found);
    EXPECT_EQ(found, 0);
}

// Ordinal 10 writes what is missing into the file last named and keeps what is there.
TEST_F(Brumlet, DefaultsForWhatIsMissing)
{
    vtsupport::writeFile(cfg, "[brumlet]\r\nPGSIZE=E\r\n");
    read("brumlet", "PGSIZE");  // names the file
    brumlet_ordinal_10();
    EXPECT_EQ(read("brumlet", "PGSIZE"), "E");
    EXPECT_EQ(read("brumlet", "PREVIEW"), "No");
    EXPECT_EQ(read("brumlet", "FileOutput"), "No");
    EXPECT_EQ(read(nullptr, "DPI"), "300");
    EXPECT_EQ(read(nullptr, "LNWEIGHT"), "0.006 0.003");
    const std::string once = vtsupport::readFile(cfg);
    brumlet_ordinal_10();
    EXPECT_EQ(vtsupport::readFile(cfg), once);
}

// A stream with a settings block, written through the layout stream writer: a custom paper
// of 1 x 1 inch at 100 DPI, no margins, true size with the origin at (0, 0); database unit
// 1e-4 inch.
class BrumletRender : public Brumlet {
protected:
    void begin(int dpi = 100, bool fixed = true, int rotate = 0)
    {
        stream = dir + "/plot.gds";
        ASSERT_EQ(gdsOpenLibrary(stream.c_str(), 0.0254, 1e-4, "", 0), 0);
        if (rotate) put16("ISROT", rotate);
        put16("PAPERSIZE", 'Z');
        put16("PAPERUNIT", 2);
        putReal("PAPERWIDTH", 1);
        putReal("PAPERHEIGHT", 1);
        putReal("LINEWEIGHT", 0.02);
        putReal("FLINEWEIGHT", 0.01);
        put16("FILLON", 1);
        put16("MAXPEN", 8);
        if (fixed) {
            putReal("PLTSCALE", 1);
            putReal("OFFX", 0);
            putReal("OFFY", 0);
        }
        put16("DPI", dpi);
        const char *lim[4] = {"$LIM_LT", "$LIM_BT", "$LIM_RG", "$LIM_TP"};
        const int32_t window[4] = {0, 0, 10000, fixed ? 10000 : 5000};
        for (int i = 0; i < 4; ++i) gdsWriteProperty(lim[i], 3, &window[i]);
        for (const char *m : {"LTBTMGNX", "LTBTMGNY", "RTURMGNX", "RTURMGNY"}) putReal(m, 0);
        put16("TOOLCOUNT", 1);
        const int32_t tool[2] = {2000, 400};
        gdsWriteProperty("TOOLWIDTH", 3, &tool[0]);
        gdsWriteProperty("TOOLHEIGHT", 3, &tool[1]);
        ASSERT_EQ(gdsBeginStructure("TOP"), 0);
    }
    void end()
    {
        ASSERT_EQ(gdsEndStructure(), 0);
        ASSERT_EQ(gdsCloseLibrary(), 0);
    }
    static void put16(const char *name, int v)
    {
        const int16_t x = int16_t(v);
        gdsWriteProperty(name, 1, &x);
    }
    static void putReal(const char *name, double v) { gdsWriteProperty(name, 2, &v); }
    static void box(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int datatype)
    {
        const int32_t p[10] = {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1};
        gdsWriteBoundary(p, 5, 1, datatype, 0, 0, nullptr);
    }
    // Renders into out (a name or ">>name") and reads the picture at path back.
    bool render(const std::string &out, const std::string &path)
    {
        brumlet_ordinal_3(0, cfg.c_str(), stream.c_str(), out.c_str());
        return vtsupport::readPng(path, &w, &h, &pixels);
    }
    // The pixel at (x, y) inches from the paper's lower left corner.
    uint32_t at(double x, double y) const
    {
        int px = int(x * w), py = int((1 - y) * h);
        return pixels[size_t(py) * size_t(w) + size_t(px)];
    }
    std::string stream;
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
};

constexpr uint32_t WHITE = 0xFFFFFF, BLACK = 0x000000, RED = 0xFF0000, BLUE = 0x0000FF, GREEN = 0x00FF00;

TEST_F(BrumletRender, ElementsInTheirPens)
{
    begin();
    // A negative layer first: the window in its pen, its elements cleared out of it.
    put16("SETCOLOR", 5);
    put16("NEGDISP", 1);
    box(4500, 8500, 5500, 9500, 5);
    put16("NEGDISP", 0);
    put16("SETCOLOR", 2);
    box(1000, 1000, 3000, 3000, 2);  // filled red
    box(5000, 1000, 7000, 3000, 0);  // outline only
    const int32_t stroke[4] = {1000, 5000, 4000, 5000};
    gdsWritePath(stroke, 2, 1, 2, 400, 1, 0, 0, nullptr);  // 0.04 inch wide, round ends
    const int32_t swept[4] = {6000, 5000, 8000, 5000};
    gdsWritePath(swept, 2, 1, 2, 400, 3, 0, 0, nullptr);  // tool 0: 0.2 x 0.04 swept
    const int32_t centre[2] = {2000, 8000};
    gdsWriteCircle(centre, 0.05, 2, 1, 0, 0);  // radius 500: a disk
    const int32_t ends[4] = {8000, 8000, 8000, 8000}, ringCentre[2] = {7000, 8000};
    gdsWriteArc(0, 360, 360, ends, ringCentre, 0.1, 1, 0, 200);  // a ring of radius 0.1
    put16("SETCOLOR", 0);
    box(1500, 1500, 2000, 2000, 0);  // paper colour, filled with fill on
    end();
    ASSERT_TRUE(render(dir + "/out.png", dir + "/out.png"));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(at(0.25, 0.25), RED);
    EXPECT_EQ(at(0.17, 0.17), WHITE);  // the paper box inside it
    EXPECT_EQ(at(0.6, 0.2), BLUE);     // inside the outline
    EXPECT_EQ(at(0.5, 0.2), RED);      // on it
    EXPECT_EQ(at(0.25, 0.5), RED);
    EXPECT_EQ(at(0.25, 0.53), BLUE);
    EXPECT_EQ(at(0.7, 0.51), RED);  // the tool is 0.04 high
    EXPECT_EQ(at(0.85, 0.5), RED);  // and reaches 0.1 past the end
    EXPECT_EQ(at(0.2, 0.8), RED);
    EXPECT_EQ(at(0.7, 0.8), BLUE);  // the ring's hole
    EXPECT_EQ(at(0.8, 0.8), RED);
    EXPECT_EQ(at(0.5, 0.9), WHITE);  // the negative layer's element
    EXPECT_EQ(at(0.2, 0.95), BLUE);  // and its window around it
    EXPECT_EQ(at(0.95, 0.05), BLUE);
}

// Not at a fixed scale the window is fitted into the paper; ISROT turns the plot a quarter
// counter-clockwise.
TEST_F(BrumletRender, FittedAndTurned)
{
    begin(100, false);
    put16("SETCOLOR", 3);
    box(0, 0, 2000, 5000, 3);  // the left fifth of the 1 x 0.5 inch window
    end();
    ASSERT_TRUE(render(dir + "/fit.png", dir + "/fit.png"));
    // Fitted: 1 inch wide, centred in height (0.25 to 0.75).
    EXPECT_EQ(at(0.1, 0.5), GREEN);
    EXPECT_EQ(at(0.1, 0.2), WHITE);
    EXPECT_EQ(at(0.3, 0.5), WHITE);
    begin(100, false, 1);
    put16("SETCOLOR", 3);
    box(0, 0, 2000, 5000, 3);
    end();
    ASSERT_TRUE(render(dir + "/turned.png", dir + "/turned.png"));
    // Turned: the window is 0.5 wide and 1 high, centred in width; x becomes up.
    EXPECT_EQ(at(0.5, 0.1), GREEN);
    EXPECT_EQ(at(0.5, 0.3), WHITE);
    EXPECT_EQ(at(0.1, 0.1), WHITE);
}

// The output: a name is written anew; ">>" and a name appends; with FileOutput "Yes" a plot
// to a name of its own is appended to the file of "-asmcat %s >> <file>", and no other
// command is carried out.
TEST_F(BrumletRender, OutputForms)
{
    begin();
    put16("SETCOLOR", 1);
    box(1000, 1000, 3000, 3000, 1);
    end();
    const std::string picture = dir + "/a.png";
    vtsupport::writeFile(picture, "old");
    ASSERT_TRUE(render(picture, picture));
    EXPECT_EQ(at(0.2, 0.2), BLACK);
    const std::string png = vtsupport::readFile(picture);

    const std::string appended = dir + "/b.out";
    vtsupport::writeFile(appended, "HEAD");
    brumlet_ordinal_3(0, cfg.c_str(), stream.c_str(), (">>" + appended).c_str());
    EXPECT_EQ(vtsupport::readFile(appended), "HEAD" + png);

    const std::string target = dir + "/c.out";
    vtsupport::writeFile(cfg,
                         "[brumlet]\r\nFileOutput=Yes\r\nCOMMAND_STRING=-asmcat %s >> " + target + "\r\n");
    brumlet_ordinal_3(0, cfg.c_str(), stream.c_str(), (dir + "/d.png").c_str());
    EXPECT_EQ(vtsupport::readFile(target), png);
    EXPECT_EQ(vtsupport::readFile(dir + "/d.png"), png);

    const std::string marker = dir + "/ran";
    vtsupport::writeFile(cfg, "[brumlet]\r\nFileOutput=Yes\r\nCOMMAND_STRING=touch " + marker + "\r\n");
    brumlet_ordinal_3(0, cfg.c_str(), stream.c_str(), (dir + "/e.png").c_str());
    EXPECT_FALSE(vtsupport::exists(marker));
    EXPECT_EQ(vtsupport::readFile(dir + "/e.png"), png);
    // Nothing of the library's own is left beside the outputs.
    for (const auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind("brm", 0), std::string::npos) << e.path();
}

// A stream that is cut short, or whose paper has no size, draws nothing.
TEST_F(BrumletRender, BadStreamsWriteNothing)
{
    begin();
    put16("SETCOLOR", 1);
    box(1000, 1000, 3000, 3000, 1);
    end();
    std::string bytes = vtsupport::readFile(stream);
    vtsupport::writeFile(stream, bytes.substr(0, 300));  // inside the settings block
    brumlet_ordinal_3(0, cfg.c_str(), stream.c_str(), (dir + "/cut.png").c_str());
    EXPECT_FALSE(vtsupport::exists(dir + "/cut.png"));
    brumlet_ordinal_3(0, cfg.c_str(), (dir + "/none.gds").c_str(), (dir + "/none.png").c_str());
    EXPECT_FALSE(vtsupport::exists(dir + "/none.png"));
}

}  // namespace
