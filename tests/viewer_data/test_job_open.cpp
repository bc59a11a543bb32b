// Opening a job: a job with layers, a new job, the job already loaded, a job without
// usable layers (load it anyway or go back to the previous job), and a cancelled dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_test_util.h"
#include "platform/win/messagebox.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/data_seams.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"

using vtsupport::TempDir;

namespace {

// Each message box raised during a test adds its text here, in order, so a test can check both
// what was asked and that nothing was asked at all.
std::vector<std::string> gBoxes;
int gAnswer = IDOK;

// Installed as the message box hook: it records the text and returns gAnswer at once, so a test
// picks the button by setting gAnswer before it calls jobOpen.
int answerBox(HWND, const char *text, const char *, UINT)
{
    gBoxes.push_back(text);
    return gAnswer;
}
// Returns 0, which stands for a cancelled dialog, and leaves the path buffer untouched.
int cancelDialog(HINSTANCE, HWND, UINT, char *, const char *, const char *, DWORD, const char *) { return 0; }

class JobOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
        previous = sysSetMessageBoxHook(answerBox);
        gBoxes.clear();
        gAnswer = IDOK;
        // These globals outlive a single test. A path left in gJobPath by an earlier test could
        // turn an ordinary open into the "already loaded" case.
        gJobPath[0] = gPrevJobPath[0] = gJobDir[0] = 0;
        gAptExtendedPending = 0;
        lyrClearTable();
        datatest::writeFile(dir.file("top.gbr"), "M02*\n");
        // The two jobs differ in whether their layer file exists: top.gbr was written just above,
        // while gone.gbr is never written, which leaves none.job without a usable layer.
        datatest::writeFile(dir.file("a.job"),
                            "[General]\nlayers=layer1\naptfile=a.apt\n[layer1]\nlayer=T,top.gbr\n");
        datatest::writeFile(dir.file("none.job"), "[General]\nlayers=layer1\n[layer1]\nlayer=G,gone.gbr\n");
    }
    void TearDown() override
    {
        sysSetMessageBoxHook(previous);
        gJobPath[0] = gPrevJobPath[0] = gJobDir[0] = 0;
        gAptExtendedPending = 0;
        gAptPath[0] = 0;
        lyrClearTable();
        unsetenv("VELTO_CONFIG_DIR");
    }
    TempDir dir;
    SysMessageBoxHook previous;
};

}  // namespace

TEST_F(JobOpen, JobWithLayersIsOpened)
{
    ASSERT_EQ(jobOpen(HINSTANCE(), HWND(), dir.file("a.job").c_str()), 1);
    EXPECT_EQ(gJobLoaded, 1);
    EXPECT_STREQ(gJobDir, dir.path().c_str());
    EXPECT_STREQ(gLayerTable[0].path, dir.file("top.gbr").c_str());
    EXPECT_EQ(gAptExtendedPending, 1);
    EXPECT_STREQ(gJobAptCaption, "a.job, a.apt");
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(JobOpen, MissingJobFileIsANewJob)
{
    ASSERT_EQ(jobOpen(HINSTANCE(), HWND(), dir.file("new.job").c_str()), 1);
    // jobOpen returns 1 here as it does for a job with layers; gJobLoaded tells the two apart, 3
    // for a new job and 1 for one that was read.
    EXPECT_EQ(gJobLoaded, 3);
    EXPECT_TRUE(gBoxes.empty()) << "a new job asks nothing";
}

TEST_F(JobOpen, TheLoadedJobIsNotLoadedAgain)
{
    // Setting the path by hand is enough to make a.job the current job, so the refusal is tested
    // without a first load.
    snprintf(gJobPath, sizeof gJobPath, "%s", dir.file("a.job").c_str());
    snprintf(gPrevJobPath, sizeof gPrevJobPath, "%s", "earlier.job");
    EXPECT_EQ(jobOpen(HINSTANCE(), HWND(), dir.file("a.job").c_str()), 0);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "File " + dir.file("a.job") + " is already loaded.");
}

TEST_F(JobOpen, JobWithoutLayersAsksAndCancelBringsBackThePreviousJob)
{
    snprintf(gPrevJobPath, sizeof gPrevJobPath, "%s", "earlier.job");
    // The layer table is still empty here, since a.job is named but was not loaded. Finding
    // top.gbr in entry 0 after Cancel therefore shows that a.job was read from disk again.
    snprintf(gJobPath, sizeof gJobPath, "%s", dir.file("a.job").c_str());
    gAnswer = IDCANCEL;
    EXPECT_EQ(jobOpen(HINSTANCE(), HWND(), dir.file("none.job").c_str()), 0);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "No layers found " + dir.file("none.job") + ". Do you wish to load it?");
    EXPECT_STREQ(gJobPath, dir.file("a.job").c_str());
    EXPECT_STREQ(gLayerTable[0].path, dir.file("top.gbr").c_str()) << "previous layers are back";

    gBoxes.clear();
    gAnswer = IDOK;
    // Set again so that the second attempt starts from the same previous path, whatever the
    // cancelled one left there.
    snprintf(gPrevJobPath, sizeof gPrevJobPath, "%s", "earlier.job");
    EXPECT_EQ(jobOpen(HINSTANCE(), HWND(), dir.file("none.job").c_str()), 1);
    EXPECT_EQ(gBoxes.size(), 1u);
    // Accepting the question opens the job with an empty table.
    EXPECT_EQ(gLayerTable[0].path[0], 0);
}

TEST_F(JobOpen, CancelledDialogOpensNothing)
{
    DataOpenFileDialogFn saved = gDataOpenFileDialog;
    gDataOpenFileDialog = cancelDialog;
    EXPECT_EQ(jobOpen(HINSTANCE(), HWND(), nullptr), 0);
    // TearDown does not restore this seam. The check above it is an EXPECT, which does not leave
    // the test on failure, so this line is still reached.
    gDataOpenFileDialog = saved;
    EXPECT_EQ(gJobPath[0], 0);
}
