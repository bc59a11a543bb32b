// The driver's layer passes: order of the calls, pass indexes with and without clip
// windows, the alias key base, and how a failing or cancelled pass ends them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/uni_driver.h"
#include "engine/uni_layers.h"
#include "engine/uni_translate.h"
#include "platform/win/messagebox.h"

namespace {

struct Call {
    int pass;
    std::string path, tag;
    int32_t aliasBase, start, end;
};

std::vector<Call> gCalls;
// SetUp puts back -1, which matches no index, so every call succeeds; gFailStatus is read only on
// a match.
int gFailAt = -1;  // index into gCalls at which to fail
int gFailStatus = 0;

int recordTranslate(const char *, const char *path, const char *tag, char *name)
{
    gCalls.push_back({gUniTranslation.passIndex, path, tag, gUniTranslation.aliasKeyBase,
                      gUniTranslation.sectionStart, gUniTranslation.sectionEnd});
    // The call is already stored, so the failing one counts too: gFailAt = 1 leaves two entries.
    if ((int)gCalls.size() - 1 == gFailAt) {
        // The driver's message box takes the file name from this buffer, which must hold
        // UNI_PATH_SIZE bytes.
        snprintf(name, UNI_PATH_SIZE, "%s", path);
        return gFailStatus;
    }
    return 0;
}

class Passes : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCalls.clear();
        gFailAt = -1;
        gUniDriver = UniDriverState();
        gUniTranslation = UniTranslationState();
        uniFreeLayerList();
        gUniClipCount = 0;
        // TearDown leaves the switches alone, so those a test turned off are turned on again here.
        for (int i = 0; i < UNI_MAX_LAYERS; i++) gUniJobLayers.passSwitch[i] = 1;
        // The hook captures this fixture, so TearDown must put the previous one back before the
        // object goes.
        previous = sysSetMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        sysSetMessageBoxHook(previous);
        uniFreeLayerList();
        gUniClipCount = 0;
        gUniDriver = UniDriverState();
    }
    void add(const char *path, const char *tag, int32_t offset = 0)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(uniAddLayerAtOffset(path, tag, offset), 0);
    }
    std::vector<std::string> boxes;
    SysMessageBoxHook previous;
};

TEST_F(Passes, OrderWithoutClipWindows)
{
    add("a", "A");
    add("b", "B");
    add("c", "C");
    ASSERT_EQ(uniRunLayerPasses(recordTranslate), 0);
    // After one pass per layer, -2 and -4 run once with the last layer's path and tag, while -3
    // runs once per layer in list order.
    const std::vector<std::pair<int, std::string>> want = {
        {0, "a/A"}, {1, "b/B"}, {2, "c/C"}, {-2, "c/C"}, {-3, "c/A"}, {-3, "c/B"}, {-3, "c/C"}, {-4, "c/C"}};
    ASSERT_EQ(gCalls.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(gCalls[i].pass, want[i].first) << i;
        EXPECT_EQ(gCalls[i].path + "/" + gCalls[i].tag, want[i].second) << i;
        EXPECT_EQ(gCalls[i].aliasBase, 0) << i;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Passes, SwitchedOffLayersWithClipWindows)
{
    gUniClipCount = 1;
    gUniJobLayers.passSwitch[0] = 0;
    gUniJobLayers.passSwitch[1] = 0;
    add("a", "1");
    add("b", "2");
    add("c", "3");
    add("d", "4");
    ASSERT_EQ(uniRunLayerPasses(recordTranslate), 0);
    ASSERT_GE(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].path, "c");
    EXPECT_EQ(gCalls[0].pass, 0);          // the first translated layer opens the library
    EXPECT_EQ(gCalls[0].aliasBase, 3000);  // set after position 1
    EXPECT_EQ(gCalls[1].path, "d");
    EXPECT_EQ(gCalls[1].pass, 3);
    EXPECT_EQ(gCalls[1].aliasBase, 4000);  // (2 + 2) x 1000 after the third layer
    EXPECT_EQ(gCalls[2].pass, -2);
    EXPECT_EQ(gCalls[2].aliasBase, 5000);
    // Two translated layers, one -2, four -3 and one -4 make 8: the -3 pass covers the
    // switched-off layers too.
    EXPECT_EQ(gCalls.size(), 2u + 1 + 4 + 1);
}

TEST_F(Passes, SectionsOfOneFileShareTheAliasBase)
{
    gUniClipCount = 1;
    add("p", "1");
    add("p", "2", 2048);
    add("q", "3");
    ASSERT_EQ(uniRunLayerPasses(recordTranslate), 0);
    EXPECT_EQ(gCalls[0].start, 0);
    EXPECT_EQ(gCalls[0].end, 2048);
    EXPECT_EQ(gCalls[1].start, 2048);
    // The last section of a file gets end 0, not the file's size.
    EXPECT_EQ(gCalls[1].end, 0);
    EXPECT_EQ(gCalls[1].aliasBase, 0);     // not after the first: a section follows
    EXPECT_EQ(gCalls[2].aliasBase, 3000);  // after position 1
}

TEST_F(Passes, FailureIsReportedAndEndsThePasses)
{
    add("a.gbr", "1");
    add("b.gbr", "2");
    add("c.gbr", "3");
    gFailAt = 1;
    gFailStatus = 20;
    EXPECT_EQ(uniRunLayerPasses(recordTranslate), 20);
    EXPECT_EQ(gCalls.size(), 2u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Error occurred in reading file, b.gbr.");
    EXPECT_EQ(gUniDriver.failed, 1);
    EXPECT_EQ(uniExitCode(20), UNI_EXIT_FAILED);
}

TEST_F(Passes, FailureInTheClosingPasses)
{
    add("a.gbr", "1");
    add("b.gbr", "2");
    // With two layers, calls 0 and 1 are the layer passes and 4 is the second -3. The layer list
    // survives a failed run, so it is added only once.
    for (int at : {2, 3, 5}) {  // -2, the first -3, -4
        gCalls.clear();
        boxes.clear();
        gFailAt = at;
        gFailStatus = 21;
        EXPECT_EQ(uniRunLayerPasses(recordTranslate), 21) << at;
        EXPECT_EQ((int)gCalls.size(), at + 1);
        EXPECT_EQ(boxes.size(), 1u);
    }
}

TEST_F(Passes, CancelShowsNothing)
{
    add("a.gbr", "1");
    add("b.gbr", "2");
    gFailAt = 0;
    gFailStatus = -1;
    EXPECT_EQ(uniRunLayerPasses(recordTranslate), -1);
    EXPECT_EQ(gCalls.size(), 1u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(gUniDriver.failed, 0);
    // The recorder returns -1 without raising this flag; with it clear, a negative result gives
    // -1, as in the table below.
    gUniDriver.cancel = 1;
    EXPECT_EQ(uniExitCode(-1), UNI_EXIT_CANCELLED);
}

TEST(ExitCode, Table)
{
    struct Case {
        int cancel, failed, warnings, result, want;
    };
    // Cancel outranks a failure, and either outranks the warnings. Otherwise a negative result
    // gives -1 despite 2 warnings, while a result of 3 with 5 warnings gives the warning count, 5.
    const Case cases[] = {
        {0, 0, 0, 0, 0},   {0, 0, 5, 3, 5},      {0, 0, 2, -1, -1},
        {0, 1, 0, 19, -1}, {1, 0, 0, -1, 19190}, {1, 1, 3, 0, 19190},
    };
    for (const Case &c : cases) {
        gUniDriver = UniDriverState();
        gUniDriver.cancel = c.cancel;
        gUniDriver.failed = c.failed;
        gUniDriver.warnings = c.warnings;
        EXPECT_EQ(uniExitCode(c.result), c.want);
    }
    gUniDriver = UniDriverState();
}

}  // namespace
