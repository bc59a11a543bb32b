// The polygon-window and step-and-repeat window files: what the readers keep of a file
// (counts, empty windows, short lines, CR LF, coordinates that are no number or leave 32
// bits, sizes without limit), what the writers write, and how a write that fails is told.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/messagebox.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"
#include "viewer/display/poly_windows.h"
#include "viewer/display/sr_windows.h"
#include "viewer/display/view_paint.h"

namespace {

// Starts every test with both window lists empty and a fixed unit, since the lists and the unit
// are globals that other tests use too.
class WindowFilesTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        ASSERT_TRUE(dir.ok());
        saved = gDbPerUserUnit;
        // Files hold user units and the lists hold database units; with this factor 0.1 in a file
        // becomes 1000.
        gDbPerUserUnit = 10000;
        winFreeAll();
        gSrWindows = SrWindowTable{};
    }
    void TearDown() override
    {
        winFreeAll();
        gSrWindows = SrWindowTable{};
        gDbPerUserUnit = saved;
        // A fault that was set but never reached would otherwise strike the file access of a later
        // test.
        sysClearFileFaults();
        TdTest::TearDown();
    }
    // The windows of the list as "count:x,y x,y ..." joined by " | ".
    static std::string listed()
    {
        std::string out;
        for (int i = 0; i < winCount(); ++i) {
            POINT *p = nullptr;
            int n = 0;
            winGetEntry(i, &p, &n);
            out += (i ? " | " : "") + std::to_string(n) + ":";
            for (int j = 0; j < n; ++j)
                out += (j ? " " : "") + std::to_string(p[j].x) + "," + std::to_string(p[j].y);
        }
        return out;
    }
    vtsupport::TempDir dir;
    int32_t saved = 0;
};

// The warnings field serves twice: as the number of answers prepared for message boxes and as the
// number of boxes expected.
struct PolyReadCase {
    const char *name;
    const char *text;
    const char *windows;
    int warnings;
    int32_t unit = 10000;  // database units per user unit
};

// With unit 2, 0.25 becomes 0.5 and rounds to 1, and -0.75 becomes -1.5 and rounds to -2. 300000 *
// 10000 is 3000000000, above the 32-bit limit of 2147483647. A window dropped for a bad coordinate
// still uses up its lines, so the next window is read from the right place. A last window that is
// cut short disappears without a warning.
const PolyReadCase POLY_READ[] = {
    {"empty window skipped", "2\n0\n3\n0.1 0.2\n0.3 0.4\n0.5 0.6\n", "3:1000,2000 3000,4000 5000,6000", 0},
    {"blank and short lines, CR LF, a third column",
     "1\r\n\r\n  \r\n3\r\n1 1\r\nnote\r\n2 2 7\r\n-1.25 3\r\n", "3:10000,10000 20000,20000 -12500,30000", 0},
    {"incomplete last window dropped", "2\n3\n0 0\n1 0\n0 1\n4\n0 0\n1 1\n", "3:0,0 10000,0 0,10000", 0},
    {"negative count reads as 0", "1\n-4\n3\n0 0\n1 0\n0 1\n", "3:0,0 10000,0 0,10000", 0},
    {"halves away from zero", "1\n3\n0.25 -0.25\n0.75 -0.75\n0 0\n", "3:1,-1 2,-2 0,0", 0, 2},
    {"a coordinate that is no number drops its window", "2\n3\n0 0\n1 1.5x\n1 1\n3\n0 0\n2 0\n0 2\n",
     "3:0,0 20000,0 0,20000", 1},
    {"a product beyond 32 bits drops its window", "2\n3\n0 0\n300000 1\n1 1\n3\n0 0\n2 0\n0 2\n",
     "3:0,0 20000,0 0,20000", 1},
    {"two bad windows, one warning", "2\n3\nnan 0\n1 1\n1 0\n3\n0 0\n1e300 0\n0 1\n", "", 1},
};

TEST_F(WindowFilesTest, PolygonReaderKeepsWhatTheFileHolds)
{
    for (const PolyReadCase &c : POLY_READ) {
        SCOPED_TRACE(c.name);
        winFreeAll();
        gDbPerUserUnit = c.unit;
        const std::string path = dir.file("w.txt");
        vtsupport::writeFile(path, c.text);
        // The list of boxes grows over all the cases, so each case compares with the size it had
        // before.
        const size_t boxes = tdMessageBoxes().size();
        // The answer has to be waiting beforehand, because the box opens inside the read call.
        for (int i = 0; i < c.warnings; ++i) tdAnswerNextMessageBox(IDOK);
        winReadFile(path.c_str());
        EXPECT_EQ(listed(), c.windows);
        ASSERT_EQ(tdMessageBoxes().size(), boxes + size_t(c.warnings));
        if (c.warnings) {
            EXPECT_NE(tdMessageBoxes().back().text.find("dropped"), std::string::npos);
            EXPECT_NE(tdMessageBoxes().back().text.find(path), std::string::npos);
        }
    }
}

TEST_F(WindowFilesTest, PolygonReaderLeavesAnExistingListAndAMissingFileAlone)
{
    const POINT tri[3] = {{0, 0}, {5, 0}, {0, 5}};
    ASSERT_EQ(winAddPolygon(tri, 3), 0);
    const std::string path = dir.file("w.txt");
    vtsupport::writeFile(path, "1\n3\n1 1\n2 2\n3 1\n");
    // The reader fills an empty list only; the file is valid, yet the triangle stays as it was.
    winReadFile(path.c_str());
    EXPECT_EQ(listed(), "3:0,0 5,0 0,5");
    winFreeAll();
    winReadFile(dir.file("none.txt").c_str());
    EXPECT_EQ(winCount(), 0);
}

TEST_F(WindowFilesTest, PolygonWriterWritesUserUnitsWithLineFeeds)
{
    // Divided by 10000, 12345 is written as 1.234500 and -5 as -0.000500. The repeated first point
    // is kept as a vertex.
    const POINT a[4] = {{0, 0}, {12345, 0}, {0, -5}, {0, 0}};
    const POINT b[3] = {{10000, 10000}, {20000, 10000}, {10000, 20000}};
    winAddPolygon(a, 4);
    winAddPolygon(b, 3);
    const std::string path = dir.file("out.txt");
    ASSERT_TRUE(winWriteFile(path.c_str()));
    EXPECT_EQ(vtsupport::readFile(path), "2\n4\n0.000000 0.000000\n1.234500 0.000000\n0.000000 -0.000500\n"
                                         "0.000000 0.000000\n3\n1.000000 1.000000\n2.000000 1.000000\n"
                                         "1.000000 2.000000\n");
}

// A window far beyond the construction buffer of old is read and written back whole.
TEST_F(WindowFilesTest, PolygonFileOfAHundredThousandVerticesRoundTrips)
{
    std::string text = "1\n100000\n";
    char line[64];
    for (int i = 0; i < 100000; ++i) {
        // All values have two decimals, so they become whole database units, such as 9.99 to
        // 99900. Nothing is lost in rounding, and the written text can match the input byte for
        // byte.
        std::snprintf(line, sizeof line, "%lf %lf\n", (i % 1000) / 100.0, (i / 1000) / 100.0);
        text += line;
    }
    const std::string in = dir.file("big.txt"), out = dir.file("back.txt");
    vtsupport::writeFile(in, text);
    winReadFile(in.c_str());
    ASSERT_EQ(winCount(), 1);
    ASSERT_TRUE(winWriteFile(out.c_str()));
    EXPECT_EQ(vtsupport::readFile(out), text);
}

// SYS_FILE_OPS is not a real operation here but a marker: that case sets no fault and uses a path
// in a directory that does not exist.
struct WriteFault {
    const char *name;
    SysFileOp op;  // SYS_FILE_OPS: the file cannot be created
};

TEST_F(WindowFilesTest, AFailedPolygonWriteDeletesThePartialFileAndSaysSo)
{
    // Each point is written as an 18-byte line, about 900000 bytes in all, so that the output
    // reaches the second write.
    std::vector<POINT> many(50000, POINT{1, 1});
    winAddPolygon(many.data(), int(many.size()));
    const WriteFault faults[] = {
        {"open", SYS_FILE_OPS}, {"second write", SYS_FILE_WRITE}, {"close", SYS_FILE_CLOSE}};
    for (const WriteFault &f : faults) {
        SCOPED_TRACE(f.name);
        sysClearFileFaults();
        std::string path = dir.file("w.txt");
        if (f.op == SYS_FILE_OPS) path = dir.file("no/such/dir/w.txt");
        else sysSetFileFault(f.op, f.op == SYS_FILE_WRITE ? 2 : 1, ERROR_DISK_FULL);
        tdAnswerNextMessageBox(IDOK);
        EXPECT_FALSE(winWriteFile(path.c_str()));
        // No partial file may stay behind that could be taken for a complete one.
        EXPECT_FALSE(vtsupport::exists(path));
        ASSERT_FALSE(tdMessageBoxes().empty());
        EXPECT_EQ(tdMessageBoxes().back().text, "Error: Failure to write\r\n\r\n" + path);
        EXPECT_EQ(tdMessageBoxes().back().caption, "Velto");
    }
}

TEST_F(WindowFilesTest, StepAndRepeatReaderTakesAtMost128Windows)
{
    std::string text = "200\n";
    for (int i = 0; i < 150; ++i) text += "2 3 0 0 " + std::to_string(i + 1) + " 1\n";
    const std::string path = dir.file("s.txt");
    vtsupport::writeFile(path, text);
    srwReadFile(path.c_str());
    ASSERT_EQ(gSrWindows.count, SRWIN_MAX);
    const SrWindow &last = gSrWindows.windows[SRWIN_MAX - 1];
    EXPECT_EQ(last.rows, 2);
    EXPECT_EQ(last.columns, 3);
    EXPECT_EQ(last.count, 2);
    EXPECT_EQ(last.x2, 128 * 10000);
}

struct SrReadCase {
    const char *name;
    const char *text;
    const char *windows;  // "rows,cols:x1,y1,x2,y2" joined by " | "
    int warnings;
};

// Counts of 0 and corners in reverse order are kept as written. In the last case 1e9 * 10000
// leaves 32 bits and abc is no number, so two lines are dropped under a single warning. A file
// with fewer lines than announced still yields those it has.
const SrReadCase SR_READ[] = {
    {"a zero count makes the next line a count", "0\n\n2\n2 2 0.1 0.2 0.3 0.4\n", "2,2:1000,2000,3000,4000",
     0},
    {"CR as white space, short lines skipped, not normalised",
     "2\r\n0 3 0.5 0.5 0.1 0.1\r\n1 2 3\r\n0 0 1 1 2 2 extra words\r\n",
     "0,3:5000,5000,1000,1000 | 0,0:10000,10000,20000,20000", 0},
    {"a bad coordinate drops its line with one warning", "2\n2 2 0 0 1 abc\n2 2 0 0 1 1\n2 2 0 0 1e9 1\n",
     "2,2:0,0,10000,10000", 1},
};

TEST_F(WindowFilesTest, StepAndRepeatReaderKeepsWhatTheFileHolds)
{
    for (const SrReadCase &c : SR_READ) {
        SCOPED_TRACE(c.name);
        gSrWindows = SrWindowTable{};
        const std::string path = dir.file("s.txt");
        vtsupport::writeFile(path, c.text);
        for (int i = 0; i < c.warnings; ++i) tdAnswerNextMessageBox(IDOK);
        const size_t boxes = tdMessageBoxes().size();
        srwReadFile(path.c_str());
        std::string got;
        for (int i = 0; i < gSrWindows.count; ++i) {
            const SrWindow &w = gSrWindows.windows[i];
            char one[96];
            std::snprintf(one, sizeof one, "%s%d,%d:%d,%d,%d,%d", i ? " | " : "", w.rows, w.columns, w.x1,
                          w.y1, w.x2, w.y2);
            got += one;
        }
        EXPECT_EQ(got, c.windows);
        EXPECT_EQ(tdMessageBoxes().size(), boxes + size_t(c.warnings));
    }
}

TEST_F(WindowFilesTest, StepAndRepeatWriterEndsLinesWithCrLf)
{
    // The third value is the window's own count, which is not written: a line holds rows, columns
    // and the four coordinates, so 5000 appears as 0.500000.
    gSrWindows.windows[0] = SrWindow{2, 3, 2, 0, 5000, 15000, 20000};
    gSrWindows.windows[1] = SrWindow{0, 0, 2, -10000, -10000, 0, 0};
    gSrWindows.count = 2;
    const std::string path = dir.file("s.txt");
    ASSERT_TRUE(srwWriteFile(path.c_str()));
    EXPECT_EQ(vtsupport::readFile(path), "2\r\n2 3 0.000000 0.500000 1.500000 2.000000\r\n"
                                         "0 0 -1.000000 -1.000000 0.000000 0.000000\r\n");
}

TEST_F(WindowFilesTest, AFailedStepAndRepeatWriteDeletesThePartialFileAndSaysSo)
{
    gSrWindows.count = 100;
    // The file would be 4105 bytes long, a 5-byte count line and 100 lines of 41 bytes, well past
    // the limit of 100 used below.
    for (int i = 0; i < gSrWindows.count; ++i) gSrWindows.windows[i] = SrWindow{2, 2, 2, 0, 0, i, i};
    for (const bool cannotOpen : {true, false}) {
        SCOPED_TRACE(cannotOpen ? "open" : "write");
        const std::string path = cannotOpen ? dir.file("no/dir/s.txt") : dir.file("s.txt");
        tdAnswerNextMessageBox(IDOK);
        {
            // Only the second case is stopped by the size limit; the first runs without one and
            // fails on the missing directory.
            vtsupport::FileSizeLimit limit(cannotOpen ? RLIM_INFINITY : 100);
            ASSERT_TRUE(limit.ok());
            EXPECT_FALSE(srwWriteFile(path.c_str()));
        }
        EXPECT_FALSE(vtsupport::exists(path));
        ASSERT_FALSE(tdMessageBoxes().empty());
        EXPECT_EQ(tdMessageBoxes().back().text, "Error: Failure to write\r\n\r\n" + path);
        EXPECT_EQ(tdMessageBoxes().back().caption, "Velto");
    }
}

}  // namespace
