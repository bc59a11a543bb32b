// The scanner's job, aperture and macro files for the project's fixtures: header keys,
// aperture lines, macro-file sections and their shapes, members for polarity changes,
// per-layer D-codes for the viewer and for the engine; read back with the viewer's readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/app_services.h"
#include "platform/win/messagebox.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/data_seams.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"
#include "zentrap_test_util.h"
#include "tests/viewer_data/loader_test_util.h"

namespace {

// Runs the zentrap program as a separate step in a temporary directory, then checks the text it
// wrote and, in many tests, what the viewer's own readers make of that text. A scan has to come
// first, because the helpers that load apertures, read the job or cut out a macro section work on
// the z.* files it leaves. The readers keep their results in process-wide globals, so these are
// reset before a test and released after it. Expected areas, corners and byte offsets are worked
// out from geometry or from the fixture's own bytes instead of being copied from output.
constexpr double PI = 3.14159265358979323846;

// Stands in for the message box while a test runs, so a reader that reports something gets OK at
// once instead of waiting for a user.
int answerBox(HWND, const char *, const char *, UINT) { return IDOK; }

// Holds the scratch directories and the reader globals for one test. Tests call scan() first, then
// viewerLoad() for the aperture table or viewerJob() for the layer table; both can follow one
// scan.
class Zentrap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp at once and skips the test body, but TearDown still
        // runs. It then hands back previousHook, which is why that field starts as nullptr.
        ASSERT_FALSE(zttest::programPath().empty()) << "the zentrap program is not in the program directory";
        // Points the configuration at a directory of the test's own, so settings on the machine do
        // not change the result.
        setenv("VELTO_CONFIG_DIR", cfg.path().c_str(), 1);
        settings = cfg.file("velto.ini");
        snprintf(gSettingsIniPath, sizeof gSettingsIniPath, "%s", settings.c_str());
        snprintf(gWorkDir, sizeof gWorkDir, "%s", dir.path().c_str());
        // The aperture state and path are globals that outlive a test, so a table opened by an
        // earlier one must not look open here.
        gAptFileState = 0;
        gAptPath[0] = 0;
        previousHook = sysSetMessageBoxHook(answerBox);
        lyrClearTable();
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the tables are closed while
        // the temporary directories still exist.
        datatest::closeApertureTables();
        gJobPath[0] = gJobDir[0] = 0;
        gWorkDir[0] = 0;
        sysSetMessageBoxHook(previousHook);
        unsetenv("VELTO_CONFIG_DIR");
    }
    // Runs the scanner over fixtures with the viewer's options; expects success.
    std::string scan(const std::vector<std::string> &names, std::vector<std::string> extra = {})
    {
        // The first fixture is the positional argument even when a list follows. names must
        // therefore hold at least one entry. The outputs have relative names and are looked for in
        // dir afterwards.
        std::vector<std::string> args{zttest::fixture(names[0]),
                                      "-job",
                                      "z.job",
                                      "-apt",
                                      "z.apt",
                                      "-arcres",
                                      "9.000000",
                                      "-arcsag",
                                      "0.000000"};
        // With several fixtures, a list file names them all, the first one included, with
        // positions counted from 1. Two names give lines ending in ",1,0" and ",2,0". These are
        // positions of files; the layer numbers in the output can run ahead of them when a file
        // splits into members.
        if (names.size() > 1) {
            std::string list;
            for (size_t k = 0; k < names.size(); ++k)
                list += zttest::fixture(names[k]) + "," + std::to_string(k + 1) + ",0\n";
            zttest::writeFile(dir.file("z.lst"), list);
            args.insert(args.end(), {"-lst", "z.lst"});
        }
        // Extra options go last, behind the common ones, so a test can pass a complete option with
        // its value, such as "-tunit" and "inch".
        args.insert(args.end(), extra.begin(), extra.end());
        zttest::RunResult r = zttest::runZentrap(dir, args);
        // Not a fatal check: a function that returns a value cannot use ASSERT, so after a bad
        // exit code the caller goes on with whatever z.apt holds.
        EXPECT_EQ(r.code, 0) << r.err;
        // Kept so that a test can demand silence, since a run can succeed with code 0 and still
        // print warnings.
        lastErr = r.err;
        return zttest::readFile(dir.file("z.apt"));
    }
    // Loads the aperture file as the viewer's Open does (extended lines pending).
    void viewerLoad()
    {
        std::string path = dir.file("z.apt");
        // ASSERT returns from this helper only. The calling test carries on, and its record checks
        // then fail as well.
        ASSERT_EQ(aptOpenFile(HWND(), settings.c_str(), path.c_str()), 1);
        // Must be set between the open and the load, since it is the load that deals with the
        // pending extended lines.
        gAptExtendedPending = 1;
        aptLoadTable(HWND(), settings.c_str());
    }
    // Fills the two job globals that jobRead() works from and returns its result, which the tests
    // compare with the number of layers. Use gLayerTable only after this call.
    int viewerJob()
    {
        snprintf(gJobPath, sizeof gJobPath, "%s", dir.file("z.job").c_str());
        snprintf(gJobDir, sizeof gJobDir, "%s", dir.path().c_str());
        return jobRead();
    }
    // Takes an index into the table, not a D-code: in apertures.gbr D10 is record 0 and D16 is
    // record 6. The record starts zeroed, so a failed lookup returns zeros along with the reported
    // failure.
    ApertureRecord record(int index)
    {
        ApertureRecord r{};
        EXPECT_TRUE(aptGetRecord(index, &r)) << "no record at " << index;
        return r;
    }
    // Follows a D-code's "Custom @number" to its section in the macro file. The searched text is
    // 11 characters long, so the number starts at at + 11. A D-code of another type, or one in the
    // engine's form, gives an empty string, which callers check before they use the shape.
    std::string customSection(const std::string &apt, int dcode, const std::string &mac)
    {
        std::string v = zttest::value(apt, "D" + std::to_string(dcode));
        size_t at = v.find(" d Custom @");
        if (at == std::string::npos) return std::string();
        return zttest::section(mac, std::stoul(v.substr(at + 11)));
    }

    vtsupport::TempDir dir{"velto-zentrap-"};  // the work directory
    vtsupport::TempDir cfg{"velto-zentrap-cfg-"};
    // settings is the path of the ini file handed to the viewer's calls; lastErr is the error
    // output of the latest scan().
    std::string settings, lastErr;
    SysMessageBoxHook previousHook = nullptr;
};

TEST_F(Zentrap, StandardAperturesBecomeTheirTypesAndTheViewerReadsThemUnchanged)
{
    std::string apt = scan({"apertures.gbr"});
    struct Case {
        const char *key;
        const char *line;
    } cases[] = {
        {"APTUNITS", "inch"},
        {"FORMAT", "2.4"},
        {"ABSOLUTE", "on"},
        {"FLASH", "on"},
        {"CIRANG", "360"},
        {"ARCRES", "9.000000"},
        {"TUNIT", "inch"},
        {"D10", "0.0100000 d Round 0.0100000 0.0100000"},
        {"D11", "0.0500000 d Donut 0.0500000 0.0200000"},
        {"D12", "0.0600000 d Rect 0.0600000 0.0300000"},
        {"D13", "0.0400000 d Square 0.0400000 0.0400000"},
        {"D14", "0.0800000 d Oblong 0.0800000 0.0400000"},
        {"D15", "0.0500000 d Octagon 0.0500000 0.0500000"},
        {"D10002", "0.0000000 d Poex"},
        {"D10003", "0.0000000 d Poin"},
    };
    for (const Case &c : cases) EXPECT_EQ(zttest::value(apt, c.key), c.line) << c.key;
    EXPECT_TRUE(zttest::hasLine(apt, "SUPPRESS LEADING"));
    EXPECT_FALSE(zttest::hasLine(apt, "SUPPRESS TRAILING"));
    EXPECT_EQ(zttest::value(apt, "MACFILE"), dir.file("z.mac"));
    // Only the first line end is tested. With a bare LF there, the first CR LF would be found
    // later or not at all, and the positions would not match; a file without line ends fails too,
    // because npos + 1 is 0.
    EXPECT_EQ(apt.find('\n'), apt.find("\r\n") + 1) << "CR LF line ends";

    // The hexagon and the rectangle with a hole are shapes in the macro file.
    std::string mac = zttest::readFile(dir.file("z.mac"));
    // The 31 characters are the comment line (23 and its CR LF) and "M02*" with its CR LF. The
    // macro file thus opens with a complete, empty program, and the shapes are separate sections
    // after it.
    ASSERT_EQ(mac.compare(0, 31, "G04 zentrap macro file*\r\nM02*\r\n"), 0);
    std::string hex = customSection(apt, 16, mac), holed = customSection(apt, 17, mac);
    ASSERT_FALSE(hex.empty());
    ASSERT_FALSE(holed.empty());
    EXPECT_EQ(hex.compare(0, 7, "G04 D16"), 0);
    // A regular hexagon has the area 1.5 * sqrt(3) * side^2, and its side equals the radius of its
    // corners: for 0.03 that is about 0.002338 square inch.
    EXPECT_NEAR(zttest::netArea(zttest::outlines(hex, 4)), 1.5 * std::sqrt(3.0) * 0.03 * 0.03, 2e-6);
    auto hole = zttest::outlines(holed, 4);
    ASSERT_EQ(hole.size(), 2u);
    EXPECT_TRUE(hole[0].dark);
    // Order matters: a clear outline erases only what was drawn before it, so a hole placed ahead
    // of its outline would be filled again.
    EXPECT_FALSE(hole[1].dark) << "the hole follows its outline";
    // Clear outlines count as negative: 0.0024 for the rectangle less 0.000314 for a hole of
    // radius 0.01 leaves about 0.002086.
    EXPECT_NEAR(zttest::netArea(hole), 0.06 * 0.04 - PI * 0.01 * 0.01, 4e-6);

    // Taken before the viewer opens the file, because the load may complete a header by writing to
    // it. The comparison at the end of the test shows that it did not.
    std::string before = zttest::readFile(dir.file("z.apt"));
    viewerLoad();
    EXPECT_EQ(record(0).type, APT_ROUND);
    EXPECT_EQ(record(0).sizeX, 100000) << "0.01 inch at 10^7 units";
    EXPECT_EQ(record(1).type, APT_DONUT);
    // The donut's second size is its inner diameter: 0.02 inch times 10^7 is 200000.
    EXPECT_EQ(record(1).sizeY, 200000);
    EXPECT_EQ(record(2).type, APT_RECT);
    EXPECT_EQ(record(3).type, APT_SQUARE);
    EXPECT_EQ(record(4).type, APT_OBLONG);
    EXPECT_EQ(record(5).type, APT_OCTAGON);
    EXPECT_EQ(record(6).type, APT_CUSTOM);
    EXPECT_EQ(record(7).type, APT_CUSTOM);
    EXPECT_EQ(gAptFileChanged, 0) << "a complete header needs no completion";
    EXPECT_EQ(zttest::readFile(dir.file("z.apt")), before);
}

TEST_F(Zentrap, TrailingZerosMillimetreAndIncrementalGoIntoTheHeader)
{
    // The counterpart of the inch fixture: the SUPPRESS line changes sides and ABSOLUTE is off.
    // Sizes are written in the unit APTUNITS names, so 0.254 here means millimetres.
    std::string apt = scan({"trailing_mm.gbr"});
    EXPECT_EQ(zttest::value(apt, "FORMAT"), "3.6");
    EXPECT_EQ(zttest::value(apt, "APTUNITS"), "mm");
    EXPECT_EQ(zttest::value(apt, "TUNIT"), "mm");
    EXPECT_EQ(zttest::value(apt, "ABSOLUTE"), "off");
    EXPECT_TRUE(zttest::hasLine(apt, "SUPPRESS TRAILING"));
    EXPECT_FALSE(zttest::hasLine(apt, "SUPPRESS LEADING"));
    EXPECT_EQ(zttest::value(apt, "D10"), "0.2540000 d Round 0.2540000 0.2540000");
}

TEST_F(Zentrap, MacroSectionsAreWellFormedAndShapedAsTheMacroSays)
{
    // Both ways of building shapes must meet the same demands, so the whole body runs once without
    // and once with -bool.
    for (bool boolean : {false, true}) {
        SCOPED_TRACE(boolean ? "-bool" : "in order");
        std::string apt =
            scan({"macros.gbr"}, boolean ? std::vector<std::string>{"-bool"} : std::vector<std::string>{});
        std::string mac = zttest::readFile(dir.file("z.mac"));
        // D22 and D23 come out as aperture types of their own, with no macro section; D20, D21 and
        // D24 below are the ones drawn as outlines.
        EXPECT_EQ(zttest::value(apt, "D22"), "2.0000000 d Thermal 2.0000000 1.4000000,0.3000000,45.0000000");
        EXPECT_EQ(zttest::value(apt, "D23"), "2.0000000 d Target 2.0000000 2.0000000");
        for (int d : {20, 21, 24}) {
            std::string sec = customSection(apt, d, mac);
            ASSERT_FALSE(sec.empty()) << "D" << d;
            // The compared length is "G04 " (4), "D" (1) and the digits, so 7 for D20.
            EXPECT_EQ(sec.compare(0, 4 + std::to_string(d).size() + 1, "G04 D" + std::to_string(d)), 0);
            // A missing G90 fails as well, since npos is not less than any position.
            EXPECT_LT(sec.find("G90*"), sec.find("M02*"));
            // A section holds plain outlines: no region codes, no parameter blocks, and no switch
            // to incremental coordinates or to another unit.
            for (const char *banned : {"G36", "G37", "D10000", "D10001", "%", "G91", "G70", "G71"})
                EXPECT_EQ(sec.find(banned), std::string::npos) << banned << " in D" << d;
            // The leading comment contains blanks itself ("G04 D20"), so the search starts at the
            // end of that line.
            size_t firstLineEnd = sec.find("\r\n");
            EXPECT_EQ(sec.find(' ', firstLineEnd), std::string::npos) << "no blank after the comment";
            for (const auto &o : zttest::outlines(sec, 5)) {
                // Four is the least for a closed outline: a triangle's three corners and the first
                // one repeated.
                ASSERT_GE(o.pts.size(), 4u);
                EXPECT_EQ(o.pts.front(), o.pts.back()) << "closed explicitly";
            }
        }
        // D20 and D24 use one macro with different parameters: two sections.
        EXPECT_NE(zttest::value(apt, "D20"), zttest::value(apt, "D24"));

        // A rotated 2 x 1 outline less a clear circle of 0.4.
        auto outline = zttest::outlines(customSection(apt, 21, mac), 5);
        ASSERT_EQ(outline.size(), 2u);
        double a = 30 * PI / 180;
        // Its corner (-1, -0.5) turned by 30 degrees about the origin.
        double cx = -1 * cos(a) + 0.5 * sin(a), cy = -1 * sin(a) - 0.5 * cos(a);
        bool corner = false;
        // Any point may match, so the test does not depend on the corner at which the outline
        // starts.
        for (const auto &p : outline[0].pts)
            corner = corner || (std::fabs(p.first - cx) < 2e-5 && std::fabs(p.second - cy) < 2e-5);
        EXPECT_TRUE(corner);
        // 2 x 1 less a circle of radius 0.2: 2 - 0.1257 is about 1.874.
        EXPECT_NEAR(zttest::netArea(outline), 2.0 - PI * 0.04, 2e-3);
    }
}

TEST_F(Zentrap, BooleanOptionMergesOverlapsAndKeepsIslands)
{
    // Two circles of 1 at +-0.25, a clear circle of 0.2 and a dark one of 0.1 inside it.
    double lens = 2 * 0.25 * acos(0.5) - 0.25 * std::sqrt(0.75);
    double expectBool = 2 * PI * 0.25 - lens - PI * 0.01 + PI * 0.0025;
    // Drawn in order, the two circles stay separate outlines and the lens is counted twice, giving
    // about 1.547 against 1.240 when merged. The gap is some thirty times the tolerance of 0.01,
    // so the two modes cannot be confused.
    double expectOrder = 2 * PI * 0.25 - PI * 0.01 + PI * 0.0025;
    for (bool boolean : {false, true}) {
        SCOPED_TRACE(boolean ? "-bool" : "in order");
        std::string apt = scan({"bool_overlap.gbr"},
                               boolean ? std::vector<std::string>{"-bool"} : std::vector<std::string>{});
        auto os = zttest::outlines(customSection(apt, 30, zttest::readFile(dir.file("z.mac"))), 5);
        ASSERT_FALSE(os.empty());
        EXPECT_NEAR(zttest::netArea(os), boolean ? expectBool : expectOrder, 0.01);
        if (boolean) {
            // The order is part of the check: the island has to come after the hole that would
            // otherwise erase it.
            ASSERT_EQ(os.size(), 3u) << "outline, its hole, the island";
            EXPECT_TRUE(os[0].dark);
            EXPECT_FALSE(os[1].dark);
            EXPECT_TRUE(os[2].dark);
        }
    }
}

TEST_F(Zentrap, PolarityChangesBecomeMembersAtTheirOffsets)
{
    scan({"polarity_sr.gbr"});
    std::string src = zttest::readFile(zttest::fixture("polarity_sr.gbr"));
    // The search for the dark change starts at the clear one, so an %LPD% nearer the top of the
    // file is not taken for it.
    size_t clearAt = src.find("%LPC*%"), darkAt = src.find("%LPD*%", clearAt);
    std::string job = zttest::readFile(dir.file("z.job"));
    EXPECT_NE(job.find("layers=layer1,layer2,layer3\r\n"), std::string::npos) << job;
    // A member has no file path of its own: "@<1>:" refers to layer 1 and is followed by the byte
    // offset, counted from 0, at which the member begins in that layer's file.
    EXPECT_NE(job.find("layer=POLARITY_SR_GBR_2,@<1>:" + std::to_string(clearAt) + "\r\n"), std::string::npos)
        << job;
    EXPECT_NE(job.find("layer=POLARITY_SR_GBR_3,@<1>:" + std::to_string(darkAt) + "\r\n"), std::string::npos)
        << job;

    // Fatal on purpose, because the lines below index three entries of the table.
    ASSERT_EQ(viewerJob(), 3);
    EXPECT_STREQ(gLayerTable[0].path, zttest::fixture("polarity_sr.gbr").c_str());
    EXPECT_EQ(gLayerTable[0].polarity, POLARITY_PAINT);
    EXPECT_EQ(gLayerTable[1].polarity, POLARITY_SCRATCH);
    EXPECT_EQ(gLayerTable[2].polarity, POLARITY_PAINT);
    EXPECT_EQ(std::string(gLayerTable[1].path), "@<1>:" + std::to_string(clearAt));
    EXPECT_EQ(gLayerTable[1].color, gLayerTable[0].color) << "members keep their file's colour";
    EXPECT_EQ(gLayerTable[0].color, RGB(255, 0, 0));
    // SetUp emptied gAptPath and no aperture file is opened in this test, so the path can only
    // have come through the job.
    EXPECT_EQ(std::string(gAptPath), dir.file("z.apt"));
}

// The loaders take a step and repeat only with the data that follows it, so a member that
// begins right after an %SR block begins at that block, and its data is repeated.
TEST_F(Zentrap, MemberAfterARepeatBlockBeginsAtThatBlock)
{
    scan({"repeat_then_polarity.gbr"});
    std::string src = zttest::readFile(zttest::fixture("repeat_then_polarity.gbr"));
    size_t repeatAt = src.find("%SRX2Y2"), darkAt = src.find("%LPD*%");
    std::string job = zttest::readFile(dir.file("z.job"));
    // The second layer is expected at the offset of the %SR block and not at that of its polarity
    // change; the third begins at its %LPD% as usual.
    EXPECT_NE(job.find("layer=REPEAT_THEN_POLARITY_GBR_2,@<1>:" + std::to_string(repeatAt) + "\r\n"),
              std::string::npos)
        << job;
    EXPECT_NE(job.find("layer=REPEAT_THEN_POLARITY_GBR_3,@<1>:" + std::to_string(darkAt) + "\r\n"),
              std::string::npos)
        << job;
}

TEST_F(Zentrap, ImagePolarityAndAClearStartSetTheLayerPolarities)
{
    // The number of polarities is also the expected number of layers. A file that starts clear
    // therefore gets no empty painted layer in front.
    struct Case {
        const char *file;
        std::vector<int32_t> polarities;
    } cases[] = {
        {"negative_image.gbr", {POLARITY_NEGATIVE, POLARITY_PAINT, POLARITY_SCRATCH}},
        {"clear_first.gbr", {POLARITY_SCRATCH, POLARITY_PAINT}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        scan({c.file});
        // SetUp clears the table only once per test, so without this the second file would be read
        // on top of the first one's three layers.
        lyrClearTable();
        ASSERT_EQ(viewerJob(), (int)c.polarities.size());
        for (size_t k = 0; k < c.polarities.size(); ++k)
            EXPECT_EQ(gLayerTable[k].polarity, c.polarities[k]) << k;
    }
}

TEST_F(Zentrap, RegionsWithArcsAndAClearRegionAfterThem)
{
    scan({"region_arcs.gbr"});
    EXPECT_EQ(lastErr, "") << "a well-formed file gives no warning";
    ASSERT_EQ(viewerJob(), 2);
    EXPECT_EQ(gLayerTable[0].polarity, POLARITY_PAINT);
    EXPECT_EQ(gLayerTable[1].polarity, POLARITY_SCRATCH);
}

// Attribute comments of the kind "G04 #@! %TF...*" and notes with '%' in their text: the
// text is never a parameter, so the format, units and apertures after them are read and the
// "%LPC%" of a comment starts no member.
TEST_F(Zentrap, PercentSignsInCommentsAreOnlyText)
{
    std::string apt = scan({"../cad/comment_percent.gbr"});
    EXPECT_EQ(lastErr, "");
    EXPECT_EQ(zttest::value(apt, "FORMAT"), "3.5");
    EXPECT_EQ(zttest::value(apt, "APTUNITS"), "mm");
    EXPECT_EQ(zttest::value(apt, "D10"), "0.5000000 d Round 0.5000000 0.5000000");
    EXPECT_EQ(zttest::value(apt, "D11"), "2.0000000 d Rect 2.0000000 1.2000000");
    // One layer proves that the "%LPC%" inside a comment did not split the file.
    EXPECT_EQ(viewerJob(), 1);
    EXPECT_EQ(gLayerTable[0].polarity, POLARITY_PAINT);
}

// Several commands in one parameter block are each read; transforms that change nothing,
// however their numbers are written, give no warning, and one that does change something does.
TEST_F(Zentrap, EveryCommandOfABlockIsReadAndIdentityTransformsAreQuiet)
{
    std::string apt = scan({"../cad/multi_param.gbr"});
    EXPECT_EQ(lastErr, "");
    EXPECT_EQ(zttest::value(apt, "FORMAT"), "4.5");
    EXPECT_EQ(zttest::value(apt, "APTUNITS"), "inch");
    EXPECT_EQ(zttest::value(apt, "D11"), "0.0600000 d Rect 0.0600000 0.0400000");

    // Each block goes alone into a minimal file, so a warning can be traced to it. Pairs such as
    // LS1.000 and LS2.0 show that the value decides, not the command.
    struct Case {
        const char *block;
        bool warns;
    } cases[] = {
        {"%OFA0.00000B0.00000*SFA1.00000B1.00000*IR0*%", false},
        {"%IR360*LR0.0*LS1.000*LMN*IOA0B0*%", false},
        {"%LR30*%", true},
        {"%KOCX-1.5Y-1.5I3J3*%", true},  // a knockout, and a layer rotation, are not drawn
        {"%RO45*%", true},
        {"%KO*%", false},
        {"%RO0*%", false},
        {"%LS2.0*%", true},
        {"%IR45*%", true},  // a quarter turn is applied (see the conversion tests)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block);
        zttest::writeFile(dir.file("t.gbr"),
                          std::string("%FSLAX24Y24*MOIN*%") + c.block + "%ADD10C,0.01*%D10*X0Y0D03*M02*\n");
        // Called directly because scan() takes names of fixtures, while this file was written into
        // the work directory.
        zttest::RunResult r = zttest::runZentrap(dir, {dir.file("t.gbr"), "-job", "t.job", "-apt", "t.apt"});
        EXPECT_EQ(r.code, 0) << r.err;
        // Compares both ways: a missing warning fails, and so does a needless one. If the
        // program's wording changes, this text must follow, or the quiet cases would pass without
        // testing anything.
        EXPECT_EQ(r.err.find("is not passed on to the loaders") != std::string::npos, c.warns) << r.err;
    }
}

// Old systems padded a file's last block with NUL or end-of-file bytes after its data: the
// padding is not data, so the file is read (a NUL inside the data still refuses it, see the
// command-line tests).
TEST_F(Zentrap, PaddingAfterTheDataIsNoBinaryData)
{
    // A refused file would already fail on the exit code inside scan(); the lines below show that
    // the apertures were read too.
    std::string apt = scan({"padded_end.gbr"});
    EXPECT_EQ(lastErr, "");
    EXPECT_EQ(zttest::value(apt, "D10"), "0.0300000 d Round 0.0300000 0.0300000");
    EXPECT_EQ(zttest::value(apt, "D11"), "0.0800000 d Square 0.0800000 0.0800000");
    EXPECT_EQ(viewerJob(), 1);
}

TEST_F(Zentrap, DcodesDefinedDifferentlyPerLayerBecomePointerListsForTheViewer)
{
    std::string apt = scan({"layer_a.gbr", "layer_b.gbr", "layer_c.gbr"});
    std::string d10 = zttest::value(apt, "D10"), d11 = zttest::value(apt, "D11");
    // The prefix is 22 characters long, which is where substr(22) gets its number. The check is
    // fatal because substr throws on a shorter value.
    ASSERT_EQ(d10.rfind("0.0000000 d DCPointer ", 0), 0u) << d10;
    // Pairs of layer and id: layer 1 uses D10010 and layer 2 uses D10011. Layer 3 has no pair for
    // D10.
    EXPECT_EQ(d10.substr(22), "1,10010;2,10011;");
    EXPECT_EQ(zttest::value(apt, "D10010"), "0.0100000 d Round 0.0100000 0.0100000");
    EXPECT_EQ(zttest::value(apt, "D10011"), "0.0300000 d Round 0.0300000 0.0300000");
    // D11: equal in a and b, redefined inside c; equal definitions share one id.
    ASSERT_EQ(d11.rfind("0.0000000 d DCPointer ", 0), 0u) << d11;
    EXPECT_EQ(d11.substr(22), "1,10012;2,10012;3,10012;3,10013;");
    EXPECT_EQ(zttest::value(apt, "D10013"), "0.0500000 d Oblong 0.0500000 0.0200000");

    viewerLoad();
    EXPECT_EQ(record(0).type, APT_DCPOINTER);
    EXPECT_NE(aptResolveLayerDcode(0, 1), aptResolveLayerDcode(0, 2)) << "each layer its own D10";
    // Needed beside the line above: two results also differ when one of them is 0, the value for
    // nothing found.
    EXPECT_NE(aptResolveLayerDcode(0, 1), 0);
    EXPECT_EQ(viewerJob(), 3);
}

TEST_F(Zentrap, MembersGetTheDefinitionInEffectForThemInBothReaders)
{
    // The clear part redefines D10; a second file defines it again.
    std::string apt = scan({"polarity_redefined.gbr", "layer_a.gbr"});
    // The first file makes two layers, so the second file is layer 3 although its list position is
    // 2. Layer 1 carries both definitions in file order and must still resolve to the first, which
    // the checks on entry and member below confirm.
    EXPECT_EQ(zttest::value(apt, "D10").substr(22), "1,10010;1,10011;2,10011;3,10012;");
    EXPECT_EQ(zttest::value(apt, "D10011"), "0.0500000 d Round 0.0500000 0.0500000");
    viewerLoad();
    int entry = aptResolveLayerDcode(0, 1), member = aptResolveLayerDcode(0, 2),
        other = aptResolveLayerDcode(0, 3);
    EXPECT_NE(member, 0) << "the member layer finds its item";
    EXPECT_NE(entry, member);
    EXPECT_NE(member, other);

    std::string engine = scan({"polarity_redefined.gbr", "layer_a.gbr"}, {"-tunit", "inch"});
    // The alias joins layer and D-code: A2010 is D10 on layer 2. The engine gets one definition
    // for each layer here, so layer 1 shows only the first, 0.1.
    EXPECT_EQ(zttest::value(engine, "A1010"), "0.1000000 d Round 0.1000000 0.1000000");
    EXPECT_EQ(zttest::value(engine, "A2010"), "0.0500000 d Round 0.0500000 0.0500000");
    EXPECT_EQ(zttest::value(engine, "A3010"), "0.0100000 d Round 0.0100000 0.0100000");
}

TEST_F(Zentrap, DuplicateTestOutputListsARedefinitionTwice)
{
    struct Case {
        const char *file;
        bool pointer;
    } cases[] = {{"layer_c.gbr", true}, {"layer_a.gbr", false}};
    for (const Case &c : cases) {
        zttest::RunResult r =
            zttest::runZentrap(dir, {zttest::fixture(c.file), "-job", "t_scn.job", "-apt", "t_scn.apt"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::string apt = zttest::readFile(dir.file("t_scn.apt"));
        EXPECT_EQ(apt.find("DCPointer") != std::string::npos, c.pointer) << c.file;
        // Without a pointer the value has no list to cut out, so the text is compared only for the
        // file that redefines D11. Both pairs name layer 1, in the order of definition.
        if (c.pointer) {
            EXPECT_EQ(zttest::value(apt, "D11").substr(22), "1,10010;1,10011;");
        }
    }
}

TEST_F(Zentrap, EngineCallGetsAliasLinesAndShapeFilesInsteadOfPointers)
{
    // Layer positions count members: c's first node is at position 2 here.
    std::string apt = scan({"layer_a.gbr", "layer_b.gbr", "apertures.gbr"}, {"-tunit", "inch"});
    // D10 differs between layers, so its own line is only a placeholder and the real sizes stand
    // in the A lines. Layer 3 has its alias even though its size equals that of layer 1.
    EXPECT_EQ(zttest::value(apt, "D10"), "0.0000000 d Custom -");
    EXPECT_EQ(zttest::value(apt, "A1010"), "0.0100000 d Round 0.0100000 0.0100000");
    EXPECT_EQ(zttest::value(apt, "A2010"), "0.0300000 d Round 0.0300000 0.0300000");
    EXPECT_EQ(zttest::value(apt, "A3010"), "0.0100000 d Round 0.0100000 0.0100000");
    EXPECT_EQ(zttest::value(apt, "D11"), "0.0000000 d Custom -");
    EXPECT_EQ(zttest::value(apt, "A3011"), "0.0500000 d Donut 0.0500000 0.0200000");
    EXPECT_EQ(zttest::value(apt, "D12"), "0.0600000 d Rect 0.0600000 0.0300000") << "defined once";
    EXPECT_EQ(apt.find("DCPointer"), std::string::npos);
    EXPECT_EQ(apt.find("MACFILE"), std::string::npos);
    // Holds only because this test makes no viewer scan first; that would leave a z.mac in the
    // same directory.
    EXPECT_FALSE(zttest::exists(dir.file("z.mac")));
    EXPECT_EQ(zttest::value(apt, "CUSTOMDIR"), dir.path());
    EXPECT_EQ(zttest::value(apt, "TUNIT"), "inch");
    std::string d16 = zttest::value(apt, "D16");
    // Where the viewer's form has an "@" number into the macro file, the engine's names a file of
    // its own, found through CUSTOMDIR.
    ASSERT_EQ(d16, "0.0000000 d Custom z_c1.gbr 0");
    std::string shape = zttest::readFile(dir.file("z_c1.gbr"));
    EXPECT_EQ(shape.compare(0, 7, "G04 D16"), 0);
    EXPECT_NEAR(zttest::netArea(zttest::outlines(shape, 4)), 1.5 * std::sqrt(3.0) * 0.03 * 0.03, 2e-6);
    // Header, extended lines, CUSTOMDIR and aliases, then the D-codes.
    EXPECT_LT(apt.find("D10003 "), apt.find("CUSTOMDIR"));
    // These comparisons form a chain, so a missing line gives npos and fails where it stands on
    // the left. The CR LF before "D10 " ties the last search to the start of a line.
    EXPECT_LT(apt.find("CUSTOMDIR"), apt.find("A1010"));
    EXPECT_LT(apt.find("A3011"), apt.find("\r\nD10 "));
}

TEST_F(Zentrap, EmptyTunitStillMeansTheEngineAndTakesTheFileUnit)
{
    // -tunit stands last, so no following argument can be taken for its value. CUSTOMDIR without
    // MACFILE then shows the engine's form, and the unit mm comes from the fixture.
    zttest::RunResult r =
        zttest::runZentrap(dir, {zttest::fixture("trailing_mm.gbr"), "-apt", "e.apt", "-job", "e.job",
                                 "-arcres", "9", "-arcsag", "0", "-tunit"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string apt = zttest::readFile(dir.file("e.apt"));
    EXPECT_EQ(zttest::value(apt, "TUNIT"), "mm");
    EXPECT_EQ(apt.find("MACFILE"), std::string::npos);
    EXPECT_NE(apt.find("CUSTOMDIR"), std::string::npos);
}

}  // namespace
