// A job picked as a job file in the start dialog: not scanned, yet Make Film deletes its
// inputs marked for deletion, also after an earlier try of the dialog scanned other files;
// and the tool's path limit reaches both the job and the dialogs' headers.
#include "flm_dialog_test_util.h"

#include <filesystem>

#include "filmmerge/flm_file_dialogs.h"
#include "filmmerge/flm_job.h"

namespace {

namespace fs = std::filesystem;

static_assert(FLM_PATH_MAX == 260, "one path limit, included from both headers");

struct PickCase {
    const char *name;
    bool earlierScan;  // a scanned Gerber file whose aperture dialog was cancelled first
};

class PickedJob : public FlmDialogTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PickedJob, MakeFilmDeletesTheInputsMarkedForDeletion)
{
    std::string job = writeJob();
    std::string a = dir.file("a.gbr"), b = dir.file("b.gbr"), c = dir.file("c.gbr");
    // A Gerber file elsewhere with no clear polarity: a scan of it would enable Scratch.
    std::string other = dir.file("other.gbr");
    vtsupport::writeFile(other, "G54D10*\r\nX0Y0D03*\r\nX1Y1D03*\r\nM02*\r\n");
    std::vector<std::string> marks;
    std::vector<bool> paintEnabled;
    tdAnswerNextDialog([&](HWND d) {
        if (GetParam().earlierScan) {
            tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, other);
            tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");  // no aperture file
            click(d, IDOK);
            ASSERT_EQ(gFilmInputs.count(), 1) << "the earlier try scanned its file";
        }
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, job);
        tdAnswerNextDialog([&](HWND f) {
            setText(f, IDC_FLM_OUTPUT_NAME, "all");
            click(f, IDC_FLM_ADD_OUTPUT);
            click(f, IDC_FLM_ADD_ALL);
            for (int r = 0; r < 3; r++) paintEnabled.push_back(enabled(f, gLayerRowIds[r].paint));
            for (int k : {0, 2}) {  // a and c marked for deletion
                selectLine(f, IDC_FLM_INPUT_LIST, k);
                click(f, IDC_FLM_KEEP);
            }
            marks = listLines(f, IDC_FLM_INPUT_LIST);
            tdAnswerNextDialog([&](HWND g) { click(g, IDCANCEL); });  // the next pass
            click(f, IDOK);
        });
        click(d, IDOK);
    });
    EXPECT_EQ(runApp(""), 1);  // the last pass was closed
    EXPECT_EQ(marks, (std::vector<std::string>{"[ ] " + a, "[x] " + b, "[ ] " + c}));
    EXPECT_EQ(paintEnabled, (std::vector<bool>{false, false, false})) << "a picked job is not scanned";
    EXPECT_EQ(vtsupport::readFile(dir.file("all.pho")),
              std::string(FLM_BODIES[0]) + FLM_BODIES[1] + FLM_BODIES[2] + "M02*\r\n");
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_FALSE(fs::exists(c));
    EXPECT_TRUE(fs::exists(other)) << "a file of the earlier try is not an input of the job";
    EXPECT_TRUE(fs::exists(job));
}

INSTANTIATE_TEST_SUITE_P(Starts, PickedJob,
                         ::testing::Values(PickCase{"Directly", false}, PickCase{"AfterAnEarlierScan", true}),
                         [](const ::testing::TestParamInfo<PickCase> &info) {
                             return std::string(info.param.name);
                         });

// Keep All turned to delete marks every input of a picked job; Make Film deletes them all,
// and the next pass finds no layer file left and ends.
TEST_F(FlmDialogTest, PickedJobWithEveryInputMarkedLosesAllItsInputs)
{
    std::string job = writeJob();
    tdAnswerNextDialog([&](HWND d) {
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, job);
        tdAnswerNextDialog([&](HWND f) {
            setText(f, IDC_FLM_OUTPUT_NAME, "merged");
            click(f, IDC_FLM_ADD_OUTPUT);
            doubleClickInput(f, 1);
            click(f, IDC_FLM_KEEP_ALL);  // with a film: every input marked delete
            click(f, IDOK);
        });
        click(d, IDOK);
    });
    EXPECT_EQ(runApp(""), 0);
    EXPECT_EQ(vtsupport::readFile(dir.file("merged.pho")), std::string(FLM_BODIES[1]) + "M02*\r\n");
    for (const char *n : {"a.gbr", "b.gbr", "c.gbr"}) EXPECT_FALSE(fs::exists(dir.file(n))) << n;
    EXPECT_TRUE(tdMessageBoxes().empty());
}

}  // namespace
