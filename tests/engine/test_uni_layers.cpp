// Layer list from hand-written jobs (duplicates, offset sections, switches and colours) and
// the clip-window reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "engine/uni_layers.h"
#include "engine/uni_options.h"
#include "platform/win/messagebox.h"
#include "uni_test_util.h"

namespace {

// The std::string wrapper is needed for the + here; the tests then add file names to this
// directory.
const std::string FIXTURES = std::string(VELTO_TEST_FIXTURES) + "/engine";

// A copy of the fields the tests check. It stays valid after the list is changed or freed, but
// does not follow later changes, so a test calls nodes() again after uniNumberLayers.
struct NodeView {
    std::string path, tag;
    int32_t offset;
};

// Walks the global list through next from its head, so the vector keeps list order, and a null
// head gives an empty vector.
std::vector<NodeView> nodes()
{
    std::vector<NodeView> out;
    for (UniLayerNode *n = gUniLayerList; n; n = n->next) out.push_back({n->path, n->tag, n->offset});
    return out;
}

// The layer list and the clip count are globals that outlive a test, so both are cleared before
// and after each one. Message boxes are caught in boxes, which lets a test check their text
// without a user.
class Layers : public ::testing::Test {
protected:
    void SetUp() override
    {
        uniInitOptions();
        uniFreeLayerList();
        gUniClipCount = 0;
        // The hook captures this, so TearDown has to put the previous one back before the fixture
        // is destroyed.
        previous = sysSetMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        uniFreeLayerList();
        gUniClipCount = 0;
        sysSetMessageBoxHook(previous);
    }
    std::vector<std::string> boxes;
    SysMessageBoxHook previous;
};

// Two nodes may share a path when their offsets differ: bottom.gbr stays in the list a second time
// with offset 2048. The job's five names therefore end up as four nodes.
TEST_F(Layers, DuplicatesDroppedWithoutClipWindows)
{
    std::string job = FIXTURES + "/duplicates.job";
    ASSERT_EQ(uniReadJobLayers(job.c_str(), "/jobs"), 0);
    std::vector<NodeView> list = nodes();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].path, "/jobs/a.gbr");
    EXPECT_EQ(list[1].path, "sub/inner.gbr");  // has a directory: not joined
    EXPECT_EQ(list[2].path, "/jobs/bottom.gbr");
    EXPECT_EQ(list[3].path, "/jobs/bottom.gbr");
    EXPECT_EQ(list[3].offset, 2048);
    EXPECT_STREQ(gUniLastPlainLayer, "/jobs/bottom.gbr");

    const char *names[] = {"top", "second", "inner", "bottom", "Part"};
    // The name at position 1 gets 1 mod 9 + 1 = 2 and the one at position 4 gets 5, while the 12
    // of the first is an explicit colour.
    const int colours[] = {12, 2, 3, 4, 5};  // dxfcolor, else position mod 9 + 1
    for (int p = 0; p < 5; p++) {
        EXPECT_STREQ(gUniJobLayers.name[p], names[p]) << p;
        EXPECT_EQ(gUniJobLayers.dxfColour[p], colours[p]) << p;
        EXPECT_EQ(gUniJobLayers.passSwitch[p], 1) << p;  // veltolopt not read
    }
    EXPECT_STREQ(gUniJobLayers.name[5], "");

    ASSERT_EQ(uniNumberLayers(), 0);
    list = nodes();
    // Tags count from 1 in list order, so index 0 gets "1". The earlier copy in list still holds
    // the old tags, hence the fresh call to nodes().
    for (size_t i = 0; i < list.size(); i++) EXPECT_EQ(list[i].tag, std::to_string(i + 1));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Layers, SwitchesAndColoursWithClipWindows)
{
    // The count has to be set before the job is read, because reading depends on it: the same job
    // now yields its own switches and other colours. Positions 1 and 4 give colour 0 where the run
    // without windows gives 2 and 5.
    gUniClipCount = 1;
    std::string job = FIXTURES + "/duplicates.job";
    ASSERT_EQ(uniReadJobLayers(job.c_str(), "/jobs"), 0);
    const int switches[] = {1, 0, 1, 0, 1};
    const int colours[] = {6, 0, 3, 4, 0};
    for (int p = 0; p < 5; p++) {
        EXPECT_EQ(gUniJobLayers.passSwitch[p], switches[p]) << p;
        EXPECT_EQ(gUniJobLayers.dxfColour[p], colours[p]) << p;
    }
    // Clip windows change switches and colours only; repeated paths are still dropped.
    EXPECT_EQ(nodes().size(), 4u);
}

// The same file at offsets 0 and 2048 makes two nodes. The second has no tag after reading and
// receives its position, "2", only from uniNumberLayers.
TEST_F(Layers, OffsetSections)
{
    std::string job = FIXTURES + "/sections.job";
    ASSERT_EQ(uniReadJobLayers(job.c_str(), "/w"), 0);
    std::vector<NodeView> list = nodes();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].path, "/w/panel.gbr");
    EXPECT_EQ(list[0].offset, 0);
    EXPECT_EQ(list[1].path, "/w/panel.gbr");
    EXPECT_EQ(list[1].offset, 2048);
    EXPECT_EQ(list[1].tag, "");
    EXPECT_EQ(list[2].path, "/w/second.gbr");
    ASSERT_EQ(uniNumberLayers(), 0);
    EXPECT_EQ(nodes()[1].tag, "2");
}

// An empty job, an absent one and an empty path all read with result 0. The failure shows up only
// in uniNumberLayers, which returns 1 and raises one box.
TEST_F(Layers, NoLayersReportsMessage18)
{
    for (std::string job : {FIXTURES + "/empty.job", FIXTURES + "/absent.job", std::string()}) {
        // SetUp does not run between rounds of the loop, so the boxes of the round before have to
        // be dropped here for the count of 1 to hold.
        boxes.clear();
        ASSERT_EQ(uniReadJobLayers(job.c_str(), FIXTURES.c_str()), 0);
        EXPECT_EQ(gUniLayerList, nullptr);
        EXPECT_EQ(uniNumberLayers(), 1);
        ASSERT_EQ(boxes.size(), 1u) << job;
        EXPECT_EQ(boxes[0], "Input gerber file does not exist.");
    }
}

// Only a repeated path is a duplicate: a file of the same name in another directory is a
// layer of its own.
TEST_F(Layers, SameFileNameInAnotherDirectoryIsKept)
{
    vtsupport::TempDir dir;
    ASSERT_TRUE(dir.ok());
    // The bare second.gbr is joined to /w, which makes the third section's /w/SECOND.GBR a repeat
    // of it apart from case. The second section's path has a directory and stays as written, so
    // two of three remain.
    std::string job =
        dir.write("same_name.job", "[General]\nlayers=l1,l2,l3\n\n[l1]\nlayer=a,second.gbr\n"
                                   "[l2]\nlayer=b,sub/second.gbr\n[l3]\nlayer=c,/w/SECOND.GBR\n");
    ASSERT_EQ(uniReadJobLayers(job.c_str(), "/w"), 0);
    std::vector<NodeView> list = nodes();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path, "/w/second.gbr");
    EXPECT_EQ(list[1].path, "sub/second.gbr");
}

// Five calls leave three nodes: a path at offset 0 is added once, whatever its case, while another
// offset makes a new node. Dropped calls still return 0, so the result does not tell whether a
// node was added.
TEST_F(Layers, AppendAndOffsetRules)
{
    EXPECT_EQ(uniAppendLayer("/x/A.gbr"), 0);
    EXPECT_EQ(uniAppendLayer("/X/a.GBR"), 0);               // same path in any case
    EXPECT_EQ(uniAddLayerAtOffset("/x/a.gbr", "t", 0), 0);  // offset 0 of a listed file
    EXPECT_EQ(uniAddLayerAtOffset("/x/a.gbr", "abcdefghijklmnopqrstuvwxyz0123456789", 10), 0);
    EXPECT_EQ(uniAddLayerAtOffset("/x/b.gbr", "low", 0), 0);
    std::vector<NodeView> list = nodes();
    ASSERT_EQ(list.size(), 3u);
    // Tags are put in upper case and cut to 31 characters; the 36 given here lose their last five.
    EXPECT_EQ(list[1].tag, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    EXPECT_EQ(list[2].tag, "LOW");
    ASSERT_EQ(uniNumberLayers(), 0);
    list = nodes();
    EXPECT_EQ(list[0].tag, "1");
    EXPECT_EQ(list[1].tag, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");  // a tag is kept
}

TEST_F(Layers, NumberingStopsAtTheLayerLimit)
{
    // Appending has no limit of its own: the three surplus files are accepted too, and only
    // uniNumberLayers applies the limit, still returning 0.
    for (int i = 0; i < UNI_MAX_LAYERS + 3; i++)
        ASSERT_EQ(uniAppendLayer(("/l/" + std::to_string(i) + ".gbr").c_str()), 0);
    ASSERT_EQ(uniNumberLayers(), 0);
    std::vector<NodeView> list = nodes();
    EXPECT_EQ(list[UNI_MAX_LAYERS - 1].tag, std::to_string(UNI_MAX_LAYERS));
    EXPECT_FALSE(list[UNI_MAX_LAYERS - 1].path.empty());
    // Indexes count from 0, so the last numbered node is UNI_MAX_LAYERS - 1. Nodes from here on
    // may remain in the list, but with path and tag emptied, so code that walks it must expect
    // empty paths.
    for (size_t i = UNI_MAX_LAYERS; i < list.size(); i++) {
        EXPECT_TRUE(list[i].path.empty()) << i;
        EXPECT_TRUE(list[i].tag.empty()) << i;
    }
}

TEST_F(Layers, ClipWindowFile)
{
    // A writable array and not a literal, because uniReadClipWindows empties the path in place
    // when the file is missing.
    char path[UNI_PATH_SIZE];
    snprintf(path, sizeof path, "%s/windows.clp", FIXTURES.c_str());
    EXPECT_EQ(uniReadClipWindows(path), 0);
    EXPECT_STRNE(path, "");
    ASSERT_EQ(gUniClipCount, 3);
    const ClipWindow want[] = {{5, 0, 0, 1000, 1000}, {7, -10, -20, 30, 40}, {0, 0, 1, 2, 3}};
    for (int i = 0; i < 3; i++) {
        const ClipWindow &w = gUniClipWindows[i];
        EXPECT_EQ(w.value, want[i].value);
        EXPECT_EQ(w.x1, want[i].x1);
        EXPECT_EQ(w.y1, want[i].y1);
        EXPECT_EQ(w.x2, want[i].x2);
        EXPECT_EQ(w.y2, want[i].y2);
    }
    // Lines with a negative first value go to the aperture table instead of the windows; a value
    // of 0 still makes a window, as the third one shows.
    ASSERT_EQ(gUniClipApertureCount, 2);
    EXPECT_EQ(gUniClipApertures[0].value, -2);
    EXPECT_EQ(gUniClipApertures[0].x2, 50);
    EXPECT_EQ(gUniClipApertures[1].value, -1002);  // the key of D12's nested aperture
    EXPECT_EQ(gUniClipApertures[1].x2, -50);
    EXPECT_EQ(gUniClipApertures[1].y2, 100);
}

// A missing file is not an error for the caller: the result is 0, and the emptied path is the sign
// of it. The count of 4 set beforehand shows that windows from an earlier read are discarded.
TEST_F(Layers, MissingClipFileEmptiesThePath)
{
    gUniClipCount = 4;
    char path[UNI_PATH_SIZE] = "/no/such/windows.clp";
    EXPECT_EQ(uniReadClipWindows(path), 0);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(gUniClipCount, 0);
}

// Five window lines too many are dropped without an error. Values start at 0, so the last one kept
// is UNI_MAX_CLIP_WINDOWS - 1, which shows that the first lines stay and later ones do not
// overwrite them.
TEST_F(Layers, ClipTablesStopWhenFull)
{
    vtsupport::TempDir dir;
    std::string text;
    for (int i = 0; i < UNI_MAX_CLIP_WINDOWS + 5; i++) text += std::to_string(i) + " 0 0 1 1\n";
    text += "-20 0 0 9 9\n";
    std::string file = dir.write("many.clp", text);
    char path[UNI_PATH_SIZE];
    snprintf(path, sizeof path, "%s", file.c_str());
    EXPECT_EQ(uniReadClipWindows(path), 0);
    EXPECT_EQ(gUniClipCount, UNI_MAX_CLIP_WINDOWS);
    EXPECT_EQ(gUniClipWindows[UNI_MAX_CLIP_WINDOWS - 1].value, UNI_MAX_CLIP_WINDOWS - 1);
    ASSERT_EQ(gUniClipApertureCount, 1);  // the other table still takes its lines
    // The value is not stored as written: -20 in the file becomes -10 in the table.
    EXPECT_EQ(gUniClipApertures[0].value, -10);
}

}  // namespace
