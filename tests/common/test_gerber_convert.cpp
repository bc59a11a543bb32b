// Coordinate format conversion of RS-274X text: the stated format of a file, and the text
// rewritten in another format and unit, case by case against the expected text.
#include <gtest/gtest.h>

#include <string>

#include "common/gerber_convert.h"

namespace {

// Builds a format with the same digits on both axes. The omission letter is 'L' for leading zeros
// left out, 'T' for trailing ones and 'D' for none.
GerberCoordFormat format(int in, int dec, char omission, bool absolute, bool metric)
{
    GerberCoordFormat f;
    f.xInt = f.yInt = in;
    f.xDec = f.yDec = dec;
    f.omission = omission;
    f.absolute = absolute;
    f.metric = metric;
    return f;
}

TEST(GerberConvert, StatedFormat)
{
    struct Case {
        const char *text;
        GerberCoordFormat want;
        bool hasFormat, hasUnits;
    };
    // With nothing stated the result is still a usable format, 3.4 inch absolute, and only the two
    // flags tell it from a stated one. Each flag stands alone: the fourth text states its format
    // but no unit.
    const Case cases[] = {
        {"%FSLAX24Y24*%\n%MOIN*%\nD10*\nX0Y0D03*\nM02*\n", format(2, 4, 'L', true, false), true, true},
        {"%FSTIX36Y36*%%MOMM*%M02*", format(3, 6, 'T', false, true), true, true},
        {"%FSDAX25Y25*%\nG71*\nX0Y0D03*\n", format(2, 5, 'D', true, true), true, true},
        // A unit code after the data has begun does not state the file's unit.
        {"%FSLAX24Y24*%\nG54D10*\nX0Y0D03*\nG71*\n", format(2, 4, 'L', true, false), true, false},
        {"G04 nothing stated*\nD10*\nX0Y0D03*\n", format(3, 4, 'L', true, false), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        bool hasFormat = false, hasUnits = false;
        GerberCoordFormat f = gbrStatedFormat(c.text, &hasFormat, &hasUnits);
        // On a failure the format is printed as its own statements, which is easier to read than
        // separate fields.
        EXPECT_TRUE(gbrSameCoordFormat(f, c.want)) << gbrFormatCommand(f) << gbrUnitCommand(f);
        EXPECT_EQ(hasFormat, c.hasFormat);
        EXPECT_EQ(hasUnits, c.hasUnits);
    }
    // The way back, from format to statement. The text ends in '*' but carries no percent signs;
    // whoever writes it to a file adds them.
    EXPECT_EQ(gbrFormatCommand(format(3, 5, 'T', false, true)), "FSTIX35Y35*");
    EXPECT_EQ(gbrUnitCommand(format(3, 5, 'T', false, true)), "MOMM*");
    // The two differ in the unit alone, which is enough to make them unequal.
    EXPECT_FALSE(gbrSameCoordFormat(format(2, 4, 'L', true, false), format(2, 4, 'L', true, true)));
}

TEST(GerberConvert, TextInTheTargetFormat)
{
    const GerberCoordFormat inch24 = format(2, 4, 'L', true, false);
    // beyond is the expected number of values that need more digits than the target format has.
    struct Case {
        const char *why;
        const char *text;
        GerberCoordFormat target;
        const char *want;  // after the target's two statements
        int beyond;
    };
    // Values pass through their real size. X123456 in 2.5 is 1.23456 inch, so 12345.6 and then
    // 12346 in 2.4; Y-123455 is exactly halfway at -12345.5 and goes to -12346. With trailing
    // zeros left out, X015 is filled up on the right to 015000, which is 1.5 inch. In millimetres,
    // X25400 in 3.3 is 25.4 mm, one inch, so X10000. The last case gives 100 inches, seven digits
    // where 2.4 has six, and counts 1.
    const Case cases[] = {
        {"fewer decimals: halves away from zero", "%FSLAX25Y25*%\n%MOIN*%\nD10*\nX123456Y-123455D01*\nM02*\n",
         inch24, "D10*\nX12346Y-12346D01*\nM02*\n", 0},
        {"trailing zeros left out in the source", "%FSTAX24Y24*%%MOIN*%X015Y-0025D02*", inch24,
         "X15000Y-2500D02*\n", 0},
        {"trailing zeros left out in the target", "%FSLAX24Y24*%%MOIN*%X15000Y0D02*X-2500Y100D01*",
         format(2, 4, 'T', true, false), "X015Y0D02*\nX-0025Y0001D01*\n", 0},
        {"no zeros left out", "%FSLAX24Y24*%%MOIN*%X15000Y-25D02*", format(2, 4, 'D', true, false),
         "X015000Y-000025D02*\n", 0},
        {"incremental source, absolute target", "%FSLIX24Y24*%%MOIN*%X1000Y0D02*X1000Y500D01*Y500D01*",
         inch24, "X1000Y0D02*\nX2000Y500D01*\nY1000D01*\n", 0},
        {"absolute source, incremental target", "%FSLAX24Y24*%%MOIN*%X1000Y0D02*X2000Y500D01*I100J-200D01*",
         format(2, 4, 'L', false, false), "X1000Y0D02*\nX1000Y500D01*\nI100J-200D01*\n", 0},
        {"G91 and G70/G71 in the data are followed, then left out",
         "%FSLAX24Y24*%G71*X25400Y0D02*G91*G70*X100Y100D01*G90*X0Y0D01*", inch24,
         "X1000Y0D02*\nX1100Y100D01*\nX0Y0D01*\n", 0},
        {"millimetre to inch: coordinates, arc offsets, standard apertures, steps",
         "%FSLAX33Y33*%%MOMM*%%ADD10C,0.254X0.127*%%ADD11P,2.54X6X30X0.254*%%ADD12MAC,0.5X45*%\n"
         "%SRX2Y3I12.7J-25.4*%G04 keeps  its text*\nD10*\nX25400Y-12700D03*\nG03X0Y0I-25400J12700D01*\n",
         inch24,
         "%ADD10C,0.01X0.005*%\n%ADD11P,0.1X6X30X0.01*%\n%ADD12MAC,0.5X45*%\n%SRX2Y3I0.5J-1*%\n"
         "G04 keeps  its text*\nD10*\nX10000Y-5000D03*\nG03X0Y0I-10000J5000D01*\n",
         0},
        {"inch to millimetre: macro lengths scaled or multiplied, counts and angles kept",
         "%FSLAX24Y24*%%MOIN*%%AMBOX*0 a box*$2=$1x2*21,1,$1,0.1,0,0,30*"
         "4,1,2,0,0,0.1,0,0,0.1,45*5,1,6,0,0,0.2,0*7,0,0,0.1,0.05,0.01,0*%",
         format(3, 3, 'L', true, true),
         "%AMBOX*0 a box*$2=$1x2*21,1,($1)x25.4,2.54,0,0,30*4,1,2,0,0,2.54,0,0,2.54,45*5,1,6,0,0,5.08,0*"
         "7,0,0,2.54,1.27,0.254,0*%\n",
         0},
        {"values beyond the target's digits are written whole and counted",
         "%FSLAX33Y33*%%MOMM*%X2540000Y0D02*", inch24, "X1000000Y0D02*\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        GerberConversion r = gbrConvertFormat(c.text, c.target);
        // The converter writes its own two statements first and drops those of the source, so a
        // leftover source statement would make the comparison fail.
        const std::string head = "%" + gbrFormatCommand(c.target) + "%\n%" + gbrUnitCommand(c.target) + "%\n";
        EXPECT_EQ(r.text, head + c.want);
        EXPECT_EQ(r.beyondFormat, c.beyond);
    }
}

TEST(GerberConvert, ImageTransformsAreAppliedToThePoints)
{
    // Most sources use this format as well, so a changed number comes from the transform and not
    // from rescaling.
    const GerberCoordFormat inch24 = format(2, 4, 'L', true, false);
    struct Case {
        const char *why;
        const char *text;
        int rotation;
        const char *want;  // after the target's two statements
        int unrotated;
    };
    // A quarter turn takes (x, y) to (-y, x): X1000Y200 becomes X-200Y1000. The IR90 in the first
    // text adds no second turn to the 90 passed in. A scale of 0.5 and 1.5 takes X2000Y2000 to
    // X1000Y3000. In the offset case X1000Y0 is first turned to X0Y1000 and then moved by 0.1 and
    // -1 inch, that is 1000 and -10000, giving X1000Y-9000; the other order would give a different
    // point.
    const Case cases[] = {
        {"a quarter turn: both axes written where the first stood, modal ones too",
         "%FSLAX24Y24*%%MOIN*%%IR90*%D10*X1000Y200D02*X3000D01*G01Y500D01*", 90,
         "D10*\nX-200Y1000D02*\nX-200Y3000D01*\nG01X-500Y3000D01*\n", 0},
        {"half and three quarter turns, negative angles too", "%FSLAX24Y24*%X1000Y200D03*", 180,
         "X-1000Y-200D03*\n", 0},
        {"", "%FSLAX24Y24*%X1000Y200D03*", -90, "X200Y-1000D03*\n", 0},
        {"multi-quadrant offsets turn with their signs, single-quadrant ones swap their sizes",
         "%FSLAX24Y24*%G75*G03X0Y1000I-1000J0D01*G74*G02X1000Y0I0J1000D01*", 90,
         "G75*\nG03X-1000Y0I0J-1000D01*\nG74*\nG02X0Y1000I1000J0D01*\n", 0},
        {"rectangles and obrounds swap their sides, polygons and macro primitives turn",
         "%FSLAX24Y24*%%ADD10R,0.1X0.05X0.02*%%ADD11O,0.1X0.05*%%ADD12C,0.1*%%ADD13P,0.1X5*%"
         "%ADD14P,0.1X5X10X0.02*%%AMM*0 note*$2=$1x2*1,1,0.1,0.2,0*21,1,0.1,0.2,0,0,$1*4,1,1,0,0,0.1,0,0,0,15*%",
         270,
         "%ADD10R,0.05X0.1X0.02*%\n%ADD11O,0.05X0.1*%\n%ADD12C,0.1*%\n%ADD13P,0.1X5X270*%\n"
         "%ADD14P,0.1X5X280X0.02*%\n%AMM*0 note*$2=$1x2*1,1,0.1,0.2,0,270*21,1,0.1,0.2,0,0,($1)+270*"
         "4,1,1,0,0,0.1,0,0,0,285*%\n",
         0},
        {"a scale applies to the points and arc offsets that follow it, not to apertures",
         "%FSLAX24Y24*%%ADD10C,0.1*%X1000Y1000D03*%SFA0.5B1.5*%X2000Y2000D03*G03X0Y0I100J-200D01*", 0,
         "%ADD10C,0.1*%\nX1000Y1000D03*\nX1000Y3000D03*\nG03X0Y0I50J-300D01*\n", 0},
        {"an offset moves every point after it, after the rotation",
         "%FSLAX24Y24*%%MOIN*%%OFA0.1B-1*%X1000Y0D03*%IOA0B0*%X1000Y0D03*", 90,
         "X1000Y-9000D03*\nX0Y1000D03*\n", 0},
        {"a step and repeat keeps its steps, counted", "%FSLAX24Y24*%%SRX2Y1I0.5J0*%X0Y0D03*%SR*%", 90,
         "%SRX2Y1I0.5J0*%\nX0Y0D03*\n%SR*%\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The line end has to be spelled out here to reach the rotation argument behind it.
        GerberConversion r = gbrConvertFormat(c.text, inch24, "\n", c.rotation);
        EXPECT_EQ(r.text, "%FSLAX24Y24*%\n%MOIN*%\n" + std::string(c.want));
        // Counts step and repeat blocks whose steps stayed as they were under a rotation. The
        // closing SR statement adds nothing.
        EXPECT_EQ(r.unrotatedRepeats, c.unrotated);
    }
}

TEST(GerberConvert, LineEndsAsAsked)
{
    // The source has no line ends at all, so each one in the result is the converter's own,
    // including those after its two opening statements and after the last command.
    GerberConversion r =
        gbrConvertFormat("%FSLAX24Y24*%%MOIN*%D10*M02*", format(2, 4, 'L', true, false), "\r\n");
    EXPECT_EQ(r.text, "%FSLAX24Y24*%\r\n%MOIN*%\r\nD10*\r\nM02*\r\n");
}

}  // namespace
