// The film merge tool's forms of the shared reader: switched on by flmSetReaderVariants, and
// compared with the shared forms on the same files.
#include <gtest/gtest.h>

#include "common/gerber_reader.h"
#include "filmmerge/flm_scan.h"
#include "film_test_util.h"

namespace {

// Builds a mask file: twenty header lines of which the seventh carries the unit code, then one
// item line. The other header lines hold only a filler.
std::string maskText(int unitCode, const std::string &item)
{
    std::string t;
    for (int k = 1; k <= 20; ++k) t += (k == 7 ? std::to_string(unitCode) : "h") + "\n";
    return t + item + "\n";
}

// Opens with the film tool's variants (or the shared forms) and reads the preamble.
int openWith(bool filmVariants, const std::string &path)
{
    // The settings are reset and the variants chosen before the file is opened, because the reader
    // is one global object and would otherwise keep what the test before it had set.
    gbrResetSettings();
    if (filmVariants) flmSetReaderVariants();
    else gbrSetVariants(GerberVariants());
    gbrCheckMaskFile(path.c_str());
    gbrSetSectionStart(0);
    gbrSetSectionEnd(-1);
    int rc = gbrOpen(path.c_str(), 0);
    // The preamble is read only after a successful open. A failed open returns its own code, so a
    // caller's check for 0 covers both steps.
    if (rc == 0) rc = gbrScanPreamble();
    return rc;
}

}  // namespace

TEST(FlmReaderVariants, SwitchesAllFourOn)
{
    // Starting from the default set makes sure the flags come from the call under test and not
    // from an earlier test.
    gbrSetVariants(GerberVariants());
    flmSetReaderVariants();
    const GerberVariants &v = gGerberReader.variants;
    EXPECT_TRUE(v.leaderFfOnly);
    EXPECT_TRUE(v.arcSenseIgnoresMirror);
    EXPECT_TRUE(v.maskUnitsToCentimetre);
    EXPECT_TRUE(v.noCoordinateOffset);
}

// The first two bytes carry the mark and the rest of the 256 is filler. A pair of 0x1A counts as
// leader only in the shared form; a pair of 0xFF still counts in the film form.
TEST(FlmReaderVariants, LeaderOnlyFromFfBytes)
{
    vtsupport::TempDir dir;
    struct Case {
        unsigned char mark;
        bool film;
        bool leader;
    } cases[] = {{0x1A, true, false}, {0x1A, false, true}, {0xFF, true, true}};
    for (const Case &c : cases) {
        std::string text(256, 'x');
        text[0] = text[1] = static_cast<char>(c.mark);
        text += "\nG04 x*\nM02*\n";
        std::string p = dir.file("lead.gbr");
        vtsupport::writeFile(p, text);
        gbrResetSettings();
        if (c.film) flmSetReaderVariants();
        else gbrSetVariants(GerberVariants());
        gbrCheckMaskFile(p.c_str());
        ASSERT_EQ(gbrOpen(p.c_str(), 0), 0);
        EXPECT_EQ(gbrDetectLeader() == GBR_KIND_LEADER, c.leader) << int(c.mark) << c.film;
        gbrClose();
    }
}

// Mirroring one axis turns a clockwise arc into a counter-clockwise one. The shared form therefore
// swaps G02 and G03, while the film form reports the senses as written in the file.
TEST(FlmReaderVariants, ArcSenseUnderOneAxisMirror)
{
    vtsupport::TempDir dir;
    std::string p = dir.file("arc.gbr");
    vtsupport::writeFile(p, "%FSLAX24Y24*%\n%MOIN*%\n%MIA1B0*%\n%ADD10C,0.0100*%\nD10*\nG75*\n"
                            "X0Y0D02*\nG02X10000Y10000I10000J0D01*\nG03X0Y0I0J10000D01*\nM02*\n");
    for (bool film : {true, false}) {
        ASSERT_EQ(openWith(film, p), 0);
        std::vector<int> senses;
        while (gbrNextCommand() == GBR_COMMAND) {
            // The D02 move is passed over, so the list holds one sense for each of the two arcs.
            if (gGerberReader.operation == GBR_OP_DRAW) senses.push_back(gGerberReader.interpolation);
        }
        gbrClose();
        if (film) EXPECT_EQ(senses, (std::vector<int>{GBR_CLOCKWISE, GBR_COUNTER_CLOCKWISE}));
        else EXPECT_EQ(senses, (std::vector<int>{GBR_COUNTER_CLOCKWISE, GBR_CLOCKWISE}));
    }
}

TEST(FlmReaderVariants, MaskFootUnitTakesTheReadersOwnUnit)
{
    vtsupport::TempDir dir;
    std::string foot = dir.file("foot.msk"), inch = dir.file("inch.msk");
    vtsupport::writeFile(foot, maskText(7, "Filled x=1 y=2"));
    vtsupport::writeFile(inch, maskText(2, "Filled x=1 y=2"));
    // Indexed by film form first, then by file: 0 is the foot file and 1 the inch file, both with
    // the item at x=1.
    int xs[2][2];
    for (int film = 0; film < 2; film++) {
        for (int k = 0; k < 2; k++) {
            ASSERT_EQ(openWith(film, k ? inch : foot), 0);
            ASSERT_EQ(gbrNextCommand(), GBR_COMMAND);
            xs[film][k] = gGerberReader.x;
            gbrClose();
        }
    }
    EXPECT_EQ(xs[1][0], xs[1][1]);       // foot read as the reader's own unit (inch here)
    EXPECT_EQ(xs[0][0], 12 * xs[0][1]);  // the shared form knows the foot
}

TEST(FlmReaderVariants, NoCoordinateOffset)
{
    vtsupport::TempDir dir;
    std::string p = dir.file("off.gbr");
    vtsupport::writeFile(p, "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\nX1000Y2000D02*\nM02*\n");
    for (bool film : {true, false}) {
        gbrResetSettings();
        if (film) flmSetReaderVariants();
        else gbrSetVariants(GerberVariants());
        gbrSetOffset(1.0, 1.0);
        gbrCheckMaskFile(p.c_str());
        ASSERT_EQ(gbrOpen(p.c_str(), 0), 0);
        ASSERT_EQ(gbrScanPreamble(), 0);
        int rc;
        // Skips what comes before the D02 move. Keeping the return code lets the next check catch
        // a file that ends without one, instead of comparing stale coordinates.
        while ((rc = gbrNextCommand()) == GBR_COMMAND && gGerberReader.operation != GBR_OP_MOVE) {}
        ASSERT_EQ(rc, GBR_COMMAND);
        if (film) {
            EXPECT_EQ(gGerberReader.x, 1000);
            EXPECT_EQ(gGerberReader.y, 2000);
        } else {
            // Only a difference is asked for, so the check does not depend on how the offset is
            // scaled.
            EXPECT_NE(gGerberReader.x, 1000);
        }
        gbrClose();
    }
}
