// The scanner's command lines and list files as its three callers write them, and its
// errors: usage, unreadable inputs, outputs that cannot be written, stale outputs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "zentrap_test_util.h"

namespace {

// Each test puts its inputs into a fresh directory, runs the program there and judges it by exit
// code, error text and the files it leaves. Job files are compared through layerPaths(), which
// gives the layers in job order.
class ZentrapCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a program that was not
        // built gives one clear message.
        ASSERT_FALSE(zttest::programPath().empty()) << "the zentrap program is not in the program directory";
    }
    // A copy of a fixture under a new name in the work directory.
    std::string copy(const std::string &fixtureName, const std::string &name)
    {
        std::string p = dir.file(name);
        zttest::writeFile(p, zttest::readFile(zttest::fixture(fixtureName)));
        return p;
    }
    // Paths of the job's layer keys, in order.
    std::vector<std::string> layerPaths(const std::string &job)
    {
        // Takes what follows the first comma of a layer line, so a path may hold commas but a tag
        // may not. The summary line "layers=" is passed over, as its seventh character differs
        // from the prefix's position for '='.
        std::vector<std::string> out;
        for (const std::string &l : zttest::lines(zttest::readFile(job)))
            if (l.rfind("layer=", 0) == 0) out.push_back(l.substr(l.find(',') + 1));
        return out;
    }
    vtsupport::TempDir dir{"velto-zentrap-"};
};

TEST_F(ZentrapCall, ListLinesAreReadFromTheRightAndRepeatsCountOnce)
{
    std::string a = copy("layer_a.gbr", "a b.gbr"), x = copy("layer_b.gbr", "x.gbr");
    std::string cd = copy("layer_c.gbr", "c,d.gbr");
    // One line each for a name with a blank, a name with one number instead of two, an empty line,
    // and a name with a comma and trailing blanks. The last line repeats the first in other case
    // and must add no layer.
    zttest::writeFile(dir.file("in.lst"), "a b.gbr,3,0\r\nx.gbr,0\r\n\r\nc,d.gbr,2,0  \r\nA B.GBR,4,0\r\n");
    zttest::RunResult r =
        zttest::runZentrap(dir, {"x.gbr", "-job", "j.job", "-apt", "j.apt", "-lst", "in.lst"});
    ASSERT_EQ(r.code, 0) << r.err;
    // x.gbr is also the first argument, but being listed already it keeps its second place.
    EXPECT_EQ(layerPaths(dir.file("j.job")), (std::vector<std::string>{a, x, cd}));
    std::string job = zttest::readFile(dir.file("j.job"));
    EXPECT_NE(job.find("layers=layer1,layer2,layer3\r\n"), std::string::npos);
    EXPECT_NE(job.find("layer=C_D_GBR,"), std::string::npos) << "a comma in a tag becomes '_'";
}

TEST_F(ZentrapCall, FirstFileMissingFromTheListComesFirst)
{
    std::string a = copy("layer_a.gbr", "a.gbr"), b = copy("layer_b.gbr", "b.gbr");
    zttest::writeFile(dir.file("in.lst"), "b.gbr,1,0\n");
    // a.gbr is given only on the command line, and is expected ahead of the listed b.gbr.
    zttest::RunResult r = zttest::runZentrap(dir, {"a.gbr", "-lst", "in.lst"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Defaults: the apt takes the first file's stem in the working directory.
    EXPECT_EQ(layerPaths(dir.file("a.job")), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(zttest::exists(dir.file("a.apt")));
    EXPECT_TRUE(zttest::exists(dir.file("a.mac")));
}

TEST_F(ZentrapCall, UnquotedPathsWithBlanksAreJoinedUpToTheNextOption)
{
    std::string sub = dir.file("film dir");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    std::string a = sub + "/top layer.gbr";
    zttest::writeFile(a, zttest::readFile(zttest::fixture("layer_a.gbr")));
    // The listed path holds a blank as well, so the list reader must keep it whole, just as the
    // command line joins its parts.
    zttest::writeFile(sub + "/my list.lst", a + ",0\n");
    // The film tool's line, split at blanks as its callee sees it.
    zttest::RunResult r = zttest::runZentrap(dir, {"-lst", sub + "/my", "list.lst", "-apt", sub + "/out",
                                                   "put.apt", "-job", sub + "/out", "put.job"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The output is looked for under the joined name: "/out" and "put.job" stand for one file,
    // "out put.job".
    EXPECT_EQ(layerPaths(sub + "/out put.job"), std::vector<std::string>{a});
    std::string job = zttest::readFile(sub + "/out put.job");
    EXPECT_NE(job.find("aptfile=" + sub + "/out put.apt\r\n"), std::string::npos) << job;
}

TEST_F(ZentrapCall, ArcOptionsReachTheHeaderAndBoundTheChords)
{
    // A square with a round hole of radius 2.5 mm: the hole is cut into chords.
    zttest::writeFile(dir.file("hole.gbr"),
                      "%FSLAX25Y25*%\n%MOMM*%\n%ADD10R,10X10X5*%\nD10*\nX0Y0D03*\nM02*\n");
    // The largest chord angle is 45 degrees even when 90 is asked for, since a hole gets at least
    // 8 chords. A maxSag of 1 sets no real bound: at 45 degrees the sag is 2.5 * (1 - cos 22.5) =
    // 0.19. In the last row the sag decides: 0.001 allows about 3.24 degrees, so about 112 chords
    // are needed, far finer than the 30 degrees requested.
    struct Case {
        const char *res;
        const char *sag;
        const char *header;
        double maxDeg, maxSag;
    } cases[] = {{"9.000000", "0.000000", "ARCRES 9.000000", 9, 1},
                 {"45", "0", "ARCRES 45.000000", 45, 1},
                 {"90", "0", "ARCRES 90.000000", 45, 1},
                 {"30", "0.001", "ARCSAG 0.001000", 30, 0.001}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.res) + " " + c.sag);
        zttest::RunResult r = zttest::runZentrap(
            dir, {"hole.gbr", "-apt", "k.apt", "-job", "k.job", "-arcres", c.res, "-arcsag", c.sag});
        ASSERT_EQ(r.code, 0) << r.err;
        std::string apt = zttest::readFile(dir.file("k.apt"));
        EXPECT_TRUE(zttest::hasLine(apt, c.header));
        // The number after '@' in the D10 entry selects the section of k.mac that holds the
        // outlines.
        std::string v = zttest::value(apt, "D10");
        ASSERT_NE(v.find('@'), std::string::npos) << v;
        auto os = zttest::outlines(
            zttest::section(zttest::readFile(dir.file("k.mac")), std::stoul(v.substr(v.find('@') + 1))), 5);
        // The square comes first and the hole second, so os[1] is the circle to measure.
        ASSERT_EQ(os.size(), 2u);
        const auto &hole = os[1].pts;
        // The first point is repeated at the end, so 8 chords take 9 points.
        ASSERT_GE(hole.size(), 9u) << "at least 8 chords";
        for (size_t k = 0; k + 1 < hole.size(); ++k) {
            EXPECT_NEAR(std::hypot(hole[k].first, hole[k].second), 2.5, 1e-5) << "vertices on the circle";
            // remainder() brings the difference into -pi to pi, so a chord across the half-turn is
            // measured rightly: from 179 to -179 degrees is 2 degrees, not 358. fabs() then makes
            // the direction of travel irrelevant.
            double a = std::fabs(std::remainder(std::atan2(hole[k + 1].second, hole[k + 1].first) -
                                                    std::atan2(hole[k].second, hole[k].first),
                                                2 * M_PI));
            EXPECT_LE(a * 180 / M_PI, c.maxDeg + 1e-3);
            // The greatest distance between chord and arc is r * (1 - cos(a / 2)), with r = 2.5
            // here. The small allowance covers rounding in the written coordinates.
            EXPECT_LE(2.5 * (1 - std::cos(a / 2)), c.maxSag + 1e-5);
        }
    }
}

TEST_F(ZentrapCall, UsageAndUnreadableInputsLeaveNoOutputs)
{
    // t.mac and t_c1.gbr are not named in any of the command lines below, so the program has to
    // find them through the outputs that are.
    zttest::writeFile(dir.file("t.apt"), "stale\r\n");
    zttest::writeFile(dir.file("t.job"), "stale\r\n");
    zttest::writeFile(dir.file("t.mac"), "stale\r\n");
    zttest::writeFile(dir.file("t_c1.gbr"), "stale\r\n");
    zttest::writeFile(dir.file("notes.txt"), "just words, no Gerber\n");
    zttest::writeFile(dir.file("drill.drl"), "M48\nINCH\nT01C0.035\n%\nT01\nX1000Y1000\nM30\n");
    // The explicit length takes the string past the zero byte at offset 13. Without it only the
    // format block would be written and the binary bytes would be lost.
    zttest::writeFile(dir.file("binary.gbr"), std::string("%FSLAX24Y24*%\0\x01\x02%MOIN*%", 20));
    // Exit code 1 stands for a wrong command line and 2 for input that cannot be used. The last
    // row has a readable Gerber file, so only its -arcres value can cause the error.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char *text;
    } cases[] = {
        {{"-apt", "t.apt", "-job", "t.job"}, 1, "no Gerber file"},
        {{"missing.gbr", "-apt", "t.apt", "-job", "t.job"}, 2, "missing.gbr"},
        {{"notes.txt", "-apt", "t.apt", "-job", "t.job"}, 2, "not an RS-274X file"},
        {{"drill.drl", "-apt", "t.apt", "-job", "t.job"}, 2, "not an RS-274X file"},
        {{"binary.gbr", "-apt", "t.apt", "-job", "t.job"}, 2, "binary data"},
        {{zttest::fixture("layer_a.gbr"), "-apt", "t.apt", "-job", "t.job", "-arcres", "many"}, 1, "-arcres"},
    };
    for (const Case &c : cases) {
        zttest::RunResult r = zttest::runZentrap(dir, c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0];
        EXPECT_NE(r.err.find("zentrap: error: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    }
    // The stale outputs were removed by the run that knew their names.
    for (const char *n : {"t.apt", "t.job", "t.mac", "t_c1.gbr"})
        EXPECT_FALSE(zttest::exists(dir.file(n))) << n;
    for (const char *n : {"notes.txt", "drill.drl", "binary.gbr"})
        EXPECT_TRUE(zttest::exists(dir.file(n))) << "inputs are never touched";
}

TEST_F(ZentrapCall, AnOutputThatCannotBeWrittenLeavesNothingHalfWritten)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "a read-only directory does not stop the superuser; the writer fault table "
                        "(common_test_writer_faults, zentrap outputs) shows each write refused instead";
    std::string ro = dir.file("ro");
    ASSERT_EQ(mkdir(ro.c_str(), 0700), 0);
    // Mode 0500 lets the directory be listed and entered, but no file can be created in it.
    ASSERT_EQ(chmod(ro.c_str(), 0500), 0);
    zttest::RunResult r =
        zttest::runZentrap(dir, {zttest::fixture("apertures.gbr"), "-apt", ro + "/r.apt", "-job", "r.job"});
    // Write permission is restored before the checks, so that the temporary directory can be
    // removed even if one of them fails.
    chmod(ro.c_str(), 0700);
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_TRUE(zttest::listDir(ro).empty());
    // A leftover with ".zt~" in its name would be an unfinished output, so none may remain in the
    // working directory either.
    for (const std::string &n : zttest::listDir(dir.path()))
        EXPECT_EQ(n.find(".zt~"), std::string::npos) << n;
    // The job's own directory is writable; it is still absent because the aperture file failed.
    EXPECT_FALSE(zttest::exists(dir.file("r.job")));
}

TEST_F(ZentrapCall, AnOutputThatCannotBeCreatedRemovesEverythingOfTheRun)
{
    // The job goes last: when it cannot be written, the files written before go too.
    zttest::writeFile(dir.file("plain.txt"), "a file, not a directory\n");
    // The first row fails at the job, whose directory does not exist; the second at the aperture
    // file, whose directory is a plain file.
    struct Case {
        const char *apt;
        const char *job;
    } cases[] = {{"w.apt", "nodir/w.job"}, {"plain.txt/w.apt", "w.job"}};
    for (const Case &c : cases) {
        zttest::RunResult r =
            zttest::runZentrap(dir, {zttest::fixture("apertures.gbr"), "-apt", c.apt, "-job", c.job});
        EXPECT_EQ(r.code, 3) << c.apt;
        EXPECT_NE(r.err.find("zentrap: error: cannot write"), std::string::npos) << r.err;
        std::vector<std::string> names = zttest::listDir(dir.path());
        // Sorted so that the comparison does not depend on the order of the listing. Comparing all
        // names catches any leftover, not just the outputs named in the row.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, std::vector<std::string>{"plain.txt"}) << c.apt;
    }
}

TEST_F(ZentrapCall, AnOutputNamedAsAnInputIsRefused)
{
    std::string a = copy("layer_a.gbr", "a.gbr");
    std::string before = zttest::readFile(a);
    // The aperture output has the input's own name. The run must stop with a usage error before it
    // removes old outputs or writes new ones, or the Gerber file would be lost; the comparison
    // below checks its contents.
    zttest::RunResult r = zttest::runZentrap(dir, {"a.gbr", "-apt", "a.gbr", "-job", "a.job"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(zttest::readFile(a), before);
}

TEST_F(ZentrapCall, OneUnreadableFileOfSeveralIsLeftOutWithAWarning)
{
    std::string a = copy("layer_a.gbr", "a.gbr");
    zttest::writeFile(dir.file("in.lst"), "a.gbr,1,0\ngone.gbr,2,0\n");
    zttest::RunResult r =
        zttest::runZentrap(dir, {"a.gbr", "-lst", "in.lst", "-apt", "o.apt", "-job", "o.job"});
    // One readable file is enough for success. The same fault in the only file of a run gives exit
    // code 2, as in the missing.gbr case above.
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("zentrap: warning: "), std::string::npos);
    EXPECT_NE(r.err.find("gone.gbr"), std::string::npos);
    EXPECT_EQ(layerPaths(dir.file("o.job")), std::vector<std::string>{a});
}

}  // namespace

// The shared reader's faults come after each file's scan warnings, file by file in list order,
// whether a large file's pass runs on a thread of its own (first or last in the list) or all
// run on the scanner's thread.
TEST_F(ZentrapCall, ReaderFaultsFollowEachFilesScanWarningsInListOrder)
{
    // Repeats a 17-byte flash until the text reaches 1.5 MiB, about 92,500 flashes, so that this
    // file counts as large while the other two stay tiny.
    std::string large = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\n";
    while (large.size() < (3u << 20) / 2) large += "X12345Y23456D03*\n";
    // D11 has no definition, which is this file's single fault, and it stands at the very end: the
    // reader meets it only after the whole file.
    large += "D11*\nX1Y1D03*\nM02*\n";
    zttest::writeFile(dir.file("large.gbr"), large);
    // The region opened by G36 has no G37 and the file no M02, so two warnings are due, in that
    // order.
    zttest::writeFile(dir.file("open.gbr"),
                      "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\nG36*\nX1Y1D02*\n");
    // Stops in the middle of a D-code, before the closing '*'. The file has no end code either,
    // but only the cut block is expected to be reported.
    zttest::writeFile(dir.file("cut.gbr"), "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\nX1Y1D0");
    const std::string largeFault = "zentrap: warning: a D-code is used that no aperture definition gives (" +
                                   dir.file("large.gbr") + ")\n";
    const std::string openFaults = "zentrap: warning: a region is not closed (" + dir.file("open.gbr") +
                                   ")\nzentrap: warning: the file has no end code (" + dir.file("open.gbr") +
                                   ")\n";
    const std::string cutFault =
        "zentrap: warning: the data ends inside a block (" + dir.file("cut.gbr") + ")\n";
    // The large file stands first, then last, then is left out, so its longer reading time would
    // show as a changed order if warnings were printed as they arise.
    struct Case {
        const char *list;
        std::string err;
    } cases[] = {
        {"large.gbr\nopen.gbr\ncut.gbr\n", largeFault + openFaults + cutFault},
        {"open.gbr\ncut.gbr\nlarge.gbr\n", openFaults + cutFault + largeFault},
        {"cut.gbr\nopen.gbr\n", cutFault + openFaults},
    };
    for (const Case &c : cases) {
        zttest::writeFile(dir.file("in.lst"), c.list);
        zttest::RunResult r = zttest::runZentrap(dir, {"-lst", "in.lst", "-apt", "o.apt", "-job", "o.job"});
        EXPECT_EQ(r.code, 0) << c.list;
        // Compares the complete error text, so an extra, missing or repeated warning fails as
        // surely as a wrong order.
        EXPECT_EQ(r.err, c.err) << c.list;
    }
}
