// Engine option parsing: prefix and case rules, values, merge groups and the scale error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/uni_driver.h"
#include "engine/uni_layers.h"
#include "engine/uni_options.h"

namespace {

// Resets the options first, so each call starts from the defaults and nothing carries over between
// cases. The program name goes in at index 0, as in a real argument vector. Results are read from
// the globals after the local strings are gone.
int parse(std::vector<std::string> args)
{
    uniInitOptions();
    args.insert(args.begin(), "dravik");
    std::vector<char *> argv;
    // Pointers are taken only after the insert above, which may move the strings.
    for (std::string &a : args) argv.push_back(a.data());
    // The closing null follows the convention for argv and is not part of the count passed on.
    argv.push_back(nullptr);
    return uniParseOptions((int)args.size(), argv.data());
}

TEST(UniOptions, StartValuesWithoutArguments)
{
    EXPECT_EQ(parse({}), 0);
    EXPECT_DOUBLE_EQ(gUniOptions.scale, 1.0);
    // -1 stands for not given, since 0 is a value that can be set.
    EXPECT_EQ(gUniOptions.pentax, -1);
    EXPECT_EQ(gUniOptions.we, 0);
    EXPECT_STREQ(gUniOptions.jobPath, "");
}

// The member pointer lets one table check different int32_t options; the loop reads the chosen one
// with gUniOptions.*field.
struct SwitchCase {
    const char *arg;
    int32_t UniOptions::*field;
    int32_t expected;
};

// Most words match by prefix in either case, but -we and the x of -dbgx need lower case: -WE sets
// nothing, and -DBGX sets debug. Words that share a beginning stay apart, so -scale:2 does not
// switch scan on, and a word without its dash is ignored.
TEST(UniOptions, SwitchTable)
{
    const SwitchCase cases[] = {
        {"-dbgx", &UniOptions::dbgx, 1},
        {"-DBGX", &UniOptions::debug, 1},
        {"-dbg7", &UniOptions::debug, 1},
        {"-dbg7", &UniOptions::dbgx, 0},
        {"-Batch", &UniOptions::batch, 1},
        {"-scan2", &UniOptions::scan, 1},
        {"-scale:2", &UniOptions::scan, 0},
        {"-we", &UniOptions::we, 1},
        {"-weird", &UniOptions::we, 1},
        {"-WE", &UniOptions::we, 0},
        {"-MRGBALLS", &UniOptions::mrgballs, 1},
        {"-inclzwp", &UniOptions::inclzwp, 1},
        {"-pentax:7", &UniOptions::pentax, 7},
        {"-PENTAX:-3", &UniOptions::pentax, -3},
        {"we", &UniOptions::we, 0},
    };
    for (const SwitchCase &c : cases) {
        EXPECT_EQ(parse({c.arg}), 0) << c.arg;
        EXPECT_EQ(gUniOptions.*(c.field), c.expected) << c.arg;
    }
}

// Angles are brought into one turn: 540 - 360 = 180, -180 + 360 = 180 and -190 + 360 = 170. A tiny
// angle such as 0.0004 becomes 0. The word -scale:2 is not taken for -s:, so the scale stays 1.
TEST(UniOptions, ScaleAndRotationTable)
{
    struct Case {
        const char *arg;
        double scale;
        double rotation;
    };
    const Case cases[] = {
        {"-S:0.5", 0.5, 0.0},    {"-s:2.5", 2.5, 0.0},    {"-scale:2", 1.0, 0.0},  {"-r:540", 1.0, 180.0},
        {"-r:-180", 1.0, 180.0}, {"-r:0.0004", 1.0, 0.0}, {"-r:-190", 1.0, 170.0}, {"-R:90", 1.0, 90.0},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(parse({c.arg}), 0) << c.arg;
        EXPECT_DOUBLE_EQ(gUniOptions.scale, c.scale) << c.arg;
        EXPECT_DOUBLE_EQ(gUniOptions.rotation, c.rotation) << c.arg;
    }
}

// Zero, text without a number, a value too close to zero and a negative one are all refused.
// Parsing ends at once, so the valid -s:3 behind it does not repair the run, and messageName keeps
// the refused text for the message.
TEST(UniOptions, InvalidScaleStopsParsingAndNamesTheText)
{
    for (const char *bad : {"0", "abc", "0.000000001", "-2"}) {
        std::string arg = std::string("-s:") + bad;
        EXPECT_EQ(parse({"-we", arg, "-s:3", "-mrgballs"}), UNI_MSG_INVALID_SCALE) << bad;
        EXPECT_STREQ(gUniDriver.messageName, bad);
        EXPECT_EQ(gUniOptions.we, 1);        // before the error
        EXPECT_EQ(gUniOptions.mrgballs, 0);  // after it: never seen
    }
}

// The ending of the -cfg: path is replaced, in upper or lower case to suit the path and not the
// option word. The KDV name is the last part of the -out: path, after either kind of slash, with a
// lower-case .kdv.
TEST(UniOptions, PathOptions)
{
    ASSERT_EQ(parse({"-cfg:C:\\JOBS\\MAIN.TXT"}), 0);
    EXPECT_STREQ(gUniOptions.cfgPath, "C:\\JOBS\\MAIN.APT");
    ASSERT_EQ(parse({"-CFG:c:\\jobs\\main.txt"}), 0);
    EXPECT_STREQ(gUniOptions.cfgPath, "c:\\jobs\\main.apt");
    ASSERT_EQ(parse({"-out:c:\\work\\union.gds"}), 0);
    EXPECT_STREQ(gUniOptions.kdvPath, "union.kdv");
    EXPECT_STREQ(gUniOptions.outText, "c:\\work\\union.gds");
    ASSERT_EQ(parse({"-out:/tmp/dir/Result.GDS"}), 0);
    EXPECT_STREQ(gUniOptions.kdvPath, "Result.kdv");
    ASSERT_EQ(parse({"-tcpinfo:host:5", "-stopfile:/tmp/stop"}), 0);
    EXPECT_STREQ(gUniOptions.tcpinfo, "host:5");
    EXPECT_STREQ(gUniOptions.stopFile, "/tmp/stop");
}

// A word that starts with -f takes the next word as the job path, so -fast works like -f, unless a
// colon follows the f. As the last word it has nothing to take and the path stays empty.
TEST(UniOptions, JobPathRules)
{
    ASSERT_EQ(parse({"-f", "a.job"}), 0);
    EXPECT_STREQ(gUniOptions.jobPath, "a.job");
    ASSERT_EQ(parse({"-fast", "b.job"}), 0);
    EXPECT_STREQ(gUniOptions.jobPath, "b.job");
    ASSERT_EQ(parse({"-f"}), 0);
    EXPECT_STREQ(gUniOptions.jobPath, "");
    ASSERT_EQ(parse({"-f:1,2", "c.job"}), 0);  // -f: takes no path
    EXPECT_STREQ(gUniOptions.jobPath, "");
    // The word after -f is examined in its own turn.
    ASSERT_EQ(parse({"-f", "-we"}), 0);
    EXPECT_STREQ(gUniOptions.jobPath, "-we");
    EXPECT_EQ(gUniOptions.we, 1);
}

// The bare word ends before the colon of its prefix, so there is no path to read. Neither this nor
// a missing file makes parsing fail.
TEST(UniOptions, ClipWordShorterThanItsPrefixNamesNoFile)
{
    ASSERT_EQ(parse({"-clip"}), 0);
    EXPECT_STREQ(gUniOptions.clipPath, "");
    ASSERT_EQ(parse({"-clip:/no/such/clip.txt"}), 0);
    EXPECT_STREQ(gUniOptions.clipPath, "");  // missing file: emptied
    EXPECT_EQ(gUniClipCount, 0);
}

// A comma starts a new row. Each number n is stored as n + 1 with its sign, because 0 could not
// carry one: +0 becomes 1, +2 becomes 3 and -5 becomes -6.
TEST(UniOptions, MergeGroups)
{
    ASSERT_EQ(parse({"-merge:+0+2-5,+1-3"}), 0);
    const UniMergeRow &r0 = gUniOptions.merge.rows[0];
    const UniMergeRow &r1 = gUniOptions.merge.rows[1];
    ASSERT_EQ(r0.count, 3);
    EXPECT_EQ(r0.entries[0], 1);
    EXPECT_EQ(r0.entries[1], 3);
    EXPECT_EQ(r0.entries[2], -6);
    ASSERT_EQ(r1.count, 2);
    EXPECT_EQ(r1.entries[0], 2);
    EXPECT_EQ(r1.entries[1], -4);
    EXPECT_EQ(gUniOptions.merge.rows[2].count, 0);

    ASSERT_EQ(parse({"-merge:1+2"}), 0);
    EXPECT_EQ(gUniOptions.merge.rows[0].count, 0);

    ASSERT_EQ(parse({"-MERGE:-7"}), 0);  // "+" must lead the whole text
    EXPECT_EQ(gUniOptions.merge.rows[0].count, 0);

    // Only the start of the whole text needs the "+", so the second group may begin with "-3",
    // stored as -4. The lone "+" at the end counts as +0 and is stored as 1.
    ASSERT_EQ(parse({"-merge:+12,-3+"}), 0);
    ASSERT_EQ(gUniOptions.merge.rows[0].count, 1);
    EXPECT_EQ(gUniOptions.merge.rows[0].entries[0], 13);
    ASSERT_EQ(gUniOptions.merge.rows[1].count, 2);
    EXPECT_EQ(gUniOptions.merge.rows[1].entries[0], -4);
    EXPECT_EQ(gUniOptions.merge.rows[1].entries[1], 1);  // empty digits read as 0
}

TEST(UniOptions, LaterArgumentOverridesEarlier)
{
    ASSERT_EQ(parse({"-s:2", "-pentax:4", "-s:3", "-pentax:5", "-cfg:a.x", "-cfg:b.y"}), 0);
    EXPECT_DOUBLE_EQ(gUniOptions.scale, 3.0);
    EXPECT_EQ(gUniOptions.pentax, 5);
    EXPECT_STREQ(gUniOptions.cfgPath, "b.apt");
}

TEST(UniOptions, AcceptedWordsDoNotFallThrough)
{
    // -relax etc. are taken early so they never reach a later test such as -r: or -we.
    ASSERT_EQ(parse({"-r14:5", "-cir", "-de:1,2,3,4", "-maxmeg:3", "-opt"}), 0);
    EXPECT_DOUBLE_EQ(gUniOptions.rotation, 0.0);
    EXPECT_STREQ(gUniOptions.jobPath, "");
}

}  // namespace
