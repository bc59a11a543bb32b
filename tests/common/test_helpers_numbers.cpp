// Number texts and guarded math of the helpers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "common/helpers.h"

namespace {

TEST(HelpersNumbers, FormatRealTable)
{
    struct Case {
        double value, resolution;
        int width;
        const char *text;
    } cases[] = {
        {12.5, 0.001, 32, "12.5"},
        {3.0, 0.01, 32, "3"},
        {2.5, 1, 32, "3"},
        {1.23456, 0.01, 32, "1.23"},
        {0.0004, 0.001, 32, "0"},
        {-0.0004, 0.001, 32, "0"},
        {-0.0001, 0.01, 32, "0"},
        {-2.5, 1, 32, "-3"},
        {-1.26, 0.1, 32, "-1.3"},
        // Digits cut to the room of the buffer.
        {1234.5, 0.1, 4, "123"},
        {-1234.5, 0.1, 4, "-12"},
        {0.5, 0.5, 32, "0.5"},
        {1e-16, 1e-20, 64, "0.0000000000000001"},
        {7, 1e-17, 64, "7"},
    };
    for (const auto &c : cases) {
        char out[64];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(numFormatReal(c.value, c.resolution, out, c.width), out);
        EXPECT_STREQ(out, c.text) << c.value << " at " << c.resolution << " width " << c.width;
        EXPECT_LT(strlen(out), (size_t)c.width);
    }
}

TEST(HelpersNumbers, FormatRealNeverOverrunsItsBuffers)
{
    // The buffer is exactly the width; the bytes behind it must stay untouched.
    for (int width = 1; width <= 8; width++) {
        char buf[16];
        memset(buf, '#', sizeof buf);
        numFormatReal(-98765.4321, 0.0001, buf, width);
        EXPECT_LT(strlen(buf), (size_t)width);
        for (int i = width; i < (int)sizeof buf; i++) EXPECT_EQ(buf[i], '#') << width;
    }
    // A text longer than the 64-byte scratch is cut, not overrun.
    char big[256];
    numFormatReal(1e300, 0.001, big, sizeof big);
    EXPECT_LE(strlen(big), 63u);
    EXPECT_EQ(big[0], '1');
    // Outside the 32-bit range with no decimals: held at the range's end.
    numFormatReal(1e12, 1, big, sizeof big);
    EXPECT_STREQ(big, "2147483647");
    numFormatReal(NAN, 1, big, sizeof big);
    EXPECT_STREQ(big, "0");
}

TEST(HelpersNumbers, FormatScaledTable)
{
    struct Case {
        LONG value, scale;
        const char *text;
    } cases[] = {
        {12345, 1000, "12.345"},
        {-12345, 1000, "-12.345"},
        {5, 10000, "0.0005"},
        {7, 3, "2.3"},
        {2, 3, "0.7"},
        {5, 1, "5."},
        {0, 100, "0.00"},
        {123, 0, ""},
        {-5, 1000, "-0.005"},
        {INT32_MIN, 1000, "-2147483.648"},
        {INT32_MAX, 1, "2147483647."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(numFormatScaled(c.value, c.scale), gNumText);
        EXPECT_STREQ(gNumText, c.text) << c.value << " / " << c.scale;
        char out[64];
        EXPECT_EQ(numFormatScaledTo(c.value, c.scale, out), out);
        EXPECT_STREQ(out, c.text);
    }
    EXPECT_EQ(numFormatScaledTo(1, 10, nullptr), gNumText);
    EXPECT_STREQ(gNumText, "0.1");
}

TEST(HelpersNumbers, GuardedMath)
{
    const double PI = 3.141592653589793;
    double v = 99;
    EXPECT_EQ(mathAtan2(0, -1, &v), 0);
    EXPECT_EQ(v, PI);
    mathAtan2(-2, 0, &v);
    EXPECT_EQ(v, -PI / 2);
    mathAtan2(3, 0, &v);
    EXPECT_EQ(v, PI / 2);
    mathAtan2(0, 0, &v);
    EXPECT_EQ(v, 0.0);
    mathAtan2(1, 1, &v);
    EXPECT_DOUBLE_EQ(v, PI / 4);

    EXPECT_DOUBLE_EQ(mathFmod(7, 3), 1);
    EXPECT_DOUBLE_EQ(mathFmod(-7, 3), -1);
    EXPECT_DOUBLE_EQ(mathFmod(7.5, 2), 1.5);

    v = 42;
    EXPECT_EQ(mathLog10(0, &v), 1);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(mathLog10(1000, &v), 0);
    EXPECT_DOUBLE_EQ(v, 3);
    EXPECT_EQ(mathSqrt(-1, &v), 1);
    EXPECT_DOUBLE_EQ(v, 3);
    EXPECT_EQ(mathSqrt(16, &v), 0);
    EXPECT_DOUBLE_EQ(v, 4);

    EXPECT_EQ(mathTan(PI / 4, &v), 0);
    EXPECT_NEAR(v, 1, 1e-12);
    EXPECT_EQ(mathTan(PI / 4 + 2 * 6.283185307179586, &v), 0);
    EXPECT_NEAR(v, 1, 1e-9);

    double x = 1, y = 0;
    mathRotatePoint(&x, &y, 10, 20, PI / 2);
    EXPECT_NEAR(x, 10, 1e-12);
    EXPECT_NEAR(y, 21, 1e-12);
}

TEST(HelpersNumbers, CompareAngles)
{
    struct {
        double a, b;
        int result;
    } cases[] = {
        {-0.001, 0.0005, 0},
        {0, 6.2831, -1},  // near 0 and near 2 pi are not brought together
        {1.0, 1.001, 0},
        {1.0, 1.01, -1},
        {2.0, 1.0, 1},
        {-3.14159, 3.14159, 0},  // -pi is raised by a turn
        {7.0, 7.0 - 6.283185307179586, 0},
        {-1.0, 6.283185307179586 - 1.0, 0},
        {1e12, 1e12, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(mathCompareAngles(c.a, c.b), c.result) << c.a << " " << c.b;
    // Values that no number of turns can bring near the circle give an answer, not a hang.
    EXPECT_NE(mathCompareAngles(INFINITY, 0), 0);
}

}  // namespace
