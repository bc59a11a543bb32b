// The Gerber reader's state around a nested file: the outer file reads on exactly as if
// nothing had come between, also across read-buffer refills and kept-open sections, and
// what the nested file sets of the polarity stays in force.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "common/gerber_reader.h"
#include "uni_test_util.h"

namespace {

using Command = std::tuple<int, int, int, int, int, int, int, int, int, int>;

Command snapshot()
{
    const GerberReader &r = gGerberReader;
    return {r.operation,     r.apertureIndex, r.x, r.y, r.prevX, r.prevY, r.i, r.j,
            r.interpolation, r.multiQuadrant};
}

// Reads up to `limit` commands (all when negative).
std::vector<Command> readCommands(int limit = -1)
{
    std::vector<Command> out;
    while (limit < 0 || (int)out.size() < limit) {
        if (gbrNextCommand() != 0) break;
        out.push_back(snapshot());
    }
    return out;
}

// An outer file larger than the read buffer: arcs in multi-quadrant mode, two apertures.
std::string outerText()
{
    std::string t = "G90*\nG75*\nD11*\nX0Y0D02*\n";
    for (int i = 1; i <= 40000; i++) {
        if (i % 1000 == 0) t += i % 2000 == 0 ? "D11*\n" : "D12*\n";
        if (i % 7 == 0) t += "G02X" + std::to_string(i * 10) + "Y0I5J5D01*\n";
        else t += "G01X" + std::to_string(i * 10) + "Y" + std::to_string(i % 50) + "D01*\n";
    }
    return t + "M02*\n";
}

class ReaderState : public ::testing::Test {
protected:
    void SetUp() override
    {
        gbrResetSettings();
        gbrSetSectionStart(0);
        gbrSetSectionEnd(-1);
        outer = dir.write("outer.gbr", outerText());
    }
    void TearDown() override
    {
        gbrClose();
        gbrSetSectionStart(0);
        gbrSetSectionEnd(-1);
    }
    // Opens, reads and closes a nested file between a save and a restore.
    void readNested(const std::string &path, std::vector<Command> *commands)
    {
        ASSERT_EQ(gbrSaveReaderState(), 0);
        gbrSetSectionStart(0);
        gbrSetSectionEnd(-1);
        ASSERT_EQ(gbrOpen(path.c_str(), 0), 0);
        *commands = readCommands();
        gbrClose();
        ASSERT_EQ(gbrRestoreReaderState(), 0);
    }
    vtsupport::TempDir dir;
    std::string outer;
};

TEST_F(ReaderState, OuterFileGoesOnWhereItStopped)
{
    const std::string nested =
        dir.write("nested.gbr", "%LPC*%\nG91*\nG74*\nG03*\nD15*\nX5Y5D03*\nX1Y1I1J0D01*\nM02*\n");
    ASSERT_EQ(gbrOpen(outer.c_str(), 0), 0);
    const std::vector<Command> whole = readCommands();
    gbrClose();
    ASSERT_GT(whole.size(), 40000u);

    // Early in the file, and after the first refill of the read buffer.
    for (int stop : {1, 4, 30000}) {
        SCOPED_TRACE(stop);
        gbrResetSettings();
        ASSERT_EQ(gbrOpen(outer.c_str(), 0), 0);
        std::vector<Command> got = readCommands(stop);
        std::vector<Command> inner;
        readNested(nested, &inner);
        ASSERT_EQ(inner.size(), 6u);
        EXPECT_EQ(std::get<1>(inner[4]), 5);  // the nested file's own aperture
        EXPECT_EQ(gGerberReader.polarity, 0) << "the nested file's clear polarity stays";
        std::vector<Command> rest = readCommands();
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, whole);
        gbrClose();
    }
}

TEST_F(ReaderState, OuterPolarityStaysWhenTheNestedFileGivesNone)
{
    const std::string clear = dir.write("clear.gbr", "%LPC*%\nG90*\nD11*\nX0Y0D03*\nM02*\n");
    const std::string plain = dir.write("plain.gbr", "G90*\nD11*\nX1Y1D03*\nM02*\n");
    ASSERT_EQ(gbrOpen(clear.c_str(), 0), 0);
    readCommands(2);
    ASSERT_EQ(gGerberReader.polarity, 0);
    std::vector<Command> inner;
    readNested(plain, &inner);
    EXPECT_EQ(inner.size(), 3u);
    EXPECT_EQ(gGerberReader.polarity, 0);
}

// A layer section ends before the end of its file, which stays open for the next section;
// a nested file read in between must neither close it nor move it.
TEST_F(ReaderState, KeptOpenSectionSurvivesANestedRead)
{
    const std::string first = "G90*\nD11*\nX0Y0D02*\nX10Y0D01*\n";
    const std::string second = "D12*\nX20Y20D03*\nX30Y20D03*\nM02*\n";
    const std::string layers = dir.write("layers.gbr", first + second);
    const std::string nested = dir.write("n.gbr", "G90*\nD11*\nX7Y7D03*\nM02*\n");

    gbrSetSectionEnd((int64_t)first.size());
    ASSERT_EQ(gbrOpen(layers.c_str(), 0), 0);
    EXPECT_EQ(readCommands().size(), 4u);
    gbrClose();
    ASSERT_TRUE(gGerberReader.file) << "the file stays open for its next section";

    std::vector<Command> inner;
    readNested(nested, &inner);
    EXPECT_EQ(inner.size(), 3u);

    gbrSetSectionStart((int64_t)first.size());
    gbrSetSectionEnd(-1);
    ASSERT_EQ(gbrOpen(layers.c_str(), 0), 0);
    std::vector<Command> got = readCommands();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(std::get<1>(got[0]), 2);
    EXPECT_EQ(std::get<2>(got[1]), 20);
    EXPECT_EQ(std::get<2>(got[2]), 30);
    EXPECT_EQ(std::get<4>(got[2]), 20);
}

TEST_F(ReaderState, SavesAreOneLevelDeep)
{
    EXPECT_EQ(gbrRestoreReaderState(), 1) << "nothing saved";
    ASSERT_EQ(gbrOpen(outer.c_str(), 0), 0);
    readCommands(3);
    ASSERT_EQ(gbrSaveReaderState(), 0);
    EXPECT_EQ(gbrSaveReaderState(), 1);
    EXPECT_FALSE(gGerberReader.file);
    ASSERT_EQ(gbrRestoreReaderState(), 0);
    EXPECT_TRUE(gGerberReader.file);
    EXPECT_EQ(gbrRestoreReaderState(), 1);
    EXPECT_EQ(readCommands(1).size(), 1u);
}

}  // namespace
