// Layer table: clearing, display names of prefixed entries, and the first missing file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data_test_util.h"
#include "viewer/data/layer_table.h"

using vtsupport::TempDir;

namespace {

// Puts "path\0label" into entry i.
void setEntry(int i, const std::string &path, const std::string &label = "")
{
    // Zeroing the whole field first ends both strings: "/a" with label "L" is stored as '/', 'a',
    // 0, 'L', 0. Path, separator and label must together stay shorter than the field, as the
    // copies check no length.
    LayerEntry &e = gLayerTable[i];
    memset(e.path, 0, sizeof e.path);
    memcpy(e.path, path.data(), path.size());
    memcpy(e.path + path.size() + 1, label.data(), label.size());
}

}  // namespace

TEST(LayerTable, ClearGivesEmptyHiddenWhiteEntriesThatNeedLoading)
{
    // Each field gets a value other than its cleared one, so a field that lyrClearTable left alone
    // would show up below.
    for (int i = 0; i < MAX_LAYERS; ++i) {
        setEntry(i, "/x/" + std::to_string(i), "L");
        gLayerTable[i].shown = 1;
        gLayerTable[i].polarity = POLARITY_NEGATIVE;
        gLayerTable[i].color = RGB(1, 2, 3);
        gLayerTable[i].fillPattern = 5;
        gLayerTable[i].needsLoad = 0;
    }
    lyrClearTable();
    for (int i = 0; i < MAX_LAYERS; ++i) {
        const LayerEntry &e = gLayerTable[i];
        ASSERT_EQ(e.path[0], 0) << i;
        // This is the first byte of the label. For entry 12 the path "/x/12" takes bytes 0 to 4,
        // its zero is byte 5, and the label began at 3 + 2 + 1 = 6.
        EXPECT_EQ(e.path[strlen("/x/") + std::to_string(i).size() + 1], 0) << "label cleared too";
        EXPECT_EQ(e.shown, 0);
        EXPECT_EQ(e.polarity, POLARITY_PAINT);
        EXPECT_EQ(e.color, RGB(255, 255, 255));
        EXPECT_EQ(e.fillPattern, 0);
        EXPECT_EQ(e.needsLoad, 1);
    }
}

// A label replaces the path only when the path starts with an @<n>: or ~<n>: prefix and the label
// is not empty. A plain path is shown as it is, even with a label behind it.
TEST(LayerTable, DisplayNames)
{
    struct {
        const char *path;
        const char *label;
        const char *shown;
    } cases[] = {
        {"@<3>:/j/inner.gbr", "L1", "L1"},
        {"@<3>:/j/inner.gbr", "", "@<3>:/j/inner.gbr"},
        {"~<2>:split", "Step 2", "Step 2"},
        {"/j/top.gbr", "TOP_GBR", "/j/top.gbr"},
    };
    for (auto &c : cases) {
        setEntry(0, c.path, c.label);
        EXPECT_STREQ(lyrDisplayName(gLayerTable[0].path), c.shown) << c.path;
    }
    lyrClearTable();
}

TEST(LayerTable, FirstMissingFileSkipsPrefixedAndEmptyEntries)
{
    TempDir dir;
    datatest::writeFile(dir.file("a.gbr"), "x");
    lyrClearTable();
    setEntry(0, dir.file("a.gbr"));
    // Both prefixed entries name a file that does not exist, so checking them as plain paths would
    // report layer 2 or 3.
    setEntry(2, "@<1>:" + dir.file("gone.gbr"), "M");
    setEntry(3, "~<1>:" + dir.file("gone.gbr"));
    int missing = -1, layer = -1;
    lyrFindMissingFile(&missing, &layer);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(layer, -1) << "layer untouched when nothing is missing";
    // With two files missing, the result is still 1, a flag and not a count, and the layer is the
    // lower index, 5.
    setEntry(5, dir.file("gone.gbr"));
    setEntry(7, dir.file("also-gone.gbr"));
    lyrFindMissingFile(&missing, &layer);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(layer, 5);
    lyrClearTable();
}

TEST(LayerTable, MissingListIsBoundedAndCutsPaths)
{
    lyrClearMissingFiles();
    std::string longPath(600, 'p');
    // Ten more files are added than the list can hold, each with a path of 600 characters. The
    // surplus is dropped, and a stored path keeps one byte for its terminator.
    for (int i = 0; i < MAX_LAYERS + 10; ++i) lyrAddMissingFile(i + 1, longPath.c_str());
    EXPECT_EQ(gLayerMissingFiles.count, MAX_LAYERS);
    EXPECT_EQ(strlen(gLayerMissingFiles.entry[MAX_LAYERS - 1].path), (size_t)LAYER_MISSING_PATH_BYTES - 1);
    EXPECT_EQ(gLayerMissingFiles.entry[0].layer, 1);
    lyrClearMissingFiles();
    EXPECT_EQ(gLayerMissingFiles.count, 0);
}

TEST(LayerTable, ClearEntryEmptiesThePathAndPaintsWhite)
{
    setEntry(4, "/j/x.gbr", "X");
    gLayerTable[4].color = RGB(9, 9, 9);
    gLayerTable[4].shown = 1;
    lyrClearEntry(4);
    EXPECT_EQ(gLayerTable[4].path[0], 0);
    EXPECT_EQ(gLayerTable[4].color, RGB(255, 255, 255));
    EXPECT_EQ(gLayerTable[4].shown, 1) << "only path and colour change";
    lyrClearTable();
}
