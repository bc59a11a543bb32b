// The film merge program's run in-process, its dialogs answered through the test driver: Make
// Film on a job from the command line, Close, the job's existing films in the tables, the
// keep marks and their options, the flat mode, and the start dialog's selections.
#include "flm_dialog_test_util.h"

#include <filesystem>

#include "common/flat_signature.h"

namespace {

namespace fs = std::filesystem;

// The handler passed to tdAnswerNextDialog runs while runApp is still executing, when the film
// dialog opens. It therefore has to be queued before runApp, and it only collects values into
// seen. The expectations are checked after the run has returned, together with the files it wrote.
TEST_F(FlmDialogTest, MakeFilmWritesFilmsRewritesTheJobAndDeletesUnkeptInputs)
{
    std::string job = writeJob();
    std::string a = dir.file("a.gbr"), b = dir.file("b.gbr"), c = dir.file("c.gbr");
    struct Seen {
        std::vector<std::string> inputs, outputs;
        std::string okText, keepAll, rowName1, paint1, keepAfterSel, keepAfterToggle, deletedLine;
        // Both flags start at the opposite of the expected value, so a handler that never runs
        // cannot let the test pass.
        bool row0Paint = true, row1Paint = false;
    } seen;
    tdAnswerNextDialog([&](HWND d) {
        seen.okText = textOf(d, IDOK);
        seen.inputs = listLines(d, IDC_FLM_INPUT_LIST);
        seen.keepAll = textOf(d, IDC_FLM_KEEP_ALL);
        setText(d, IDC_FLM_OUTPUT_NAME, "top");
        click(d, IDC_FLM_ADD_OUTPUT);
        // A double click appends the input to the current film, so rows 0, 1 and 2 of the layer
        // table now hold a, b and c. The first layer of a film has to be painted, which is why the
        // Paint button of row 0 is expected to be disabled and that of row 1 enabled.
        for (int k = 0; k < 3; k++) doubleClickInput(d, k);
        seen.rowName1 = textOf(d, gLayerRowIds[1].name);
        seen.row0Paint = enabled(d, gLayerRowIds[0].paint);
        seen.row1Paint = enabled(d, gLayerRowIds[1].paint);
        // This turns b from Paint to Scratch in top.pho. The change is seen again below as the S
        // before b's path in the rewritten job.
        click(d, gLayerRowIds[1].paint);
        seen.paint1 = textOf(d, gLayerRowIds[1].paint);
        // The Keep button shows the state of the selected input. It reads "Keep" while c is kept,
        // and one click turns it to "Delete" and empties the brackets of c's line.
        selectLine(d, IDC_FLM_INPUT_LIST, 2);
        seen.keepAfterSel = textOf(d, IDC_FLM_KEEP);
        click(d, IDC_FLM_KEEP);
        seen.keepAfterToggle = textOf(d, IDC_FLM_KEEP);
        seen.deletedLine = listLines(d, IDC_FLM_INPUT_LIST)[2];
        // A name typed with a directory is listed by its file name.
        setText(d, IDC_FLM_OUTPUT_NAME, "/elsewhere/bottom.pho");
        click(d, IDC_FLM_ADD_OUTPUT);
        // The film just added is the current one, so b becomes the first layer of bottom.pho. It
        // is painted there although it is scratched in top.pho: Paint or Scratch belongs to a
        // film's row, not to the input file.
        doubleClickInput(d, 1);
        seen.outputs = listLines(d, IDC_FLM_OUTPUT_LIST);
        click(d, IDOK);
    });
    // The path is in quotes here, while other tests pass it bare. Exit code 0 means that OK
    // produced the films; a run ended by Close gives 1.
    EXPECT_EQ(runApp("\"" + job + "\""), 0);

    EXPECT_EQ(seen.okText, "OK");
    // The inputs are listed by their full paths, so that a delete mark names its file.
    EXPECT_EQ(seen.inputs, (std::vector<std::string>{"[x] " + a, "[x] " + b, "[x] " + c}));
    // The button names what a click would do, so it offers "Delete All" while the inputs are kept.
    EXPECT_EQ(seen.keepAll, "Delete All");
    EXPECT_EQ(seen.rowName1, "b.gbr");
    EXPECT_FALSE(seen.row0Paint);
    EXPECT_TRUE(seen.row1Paint);
    EXPECT_EQ(seen.paint1, "Scratch");
    EXPECT_EQ(seen.keepAfterSel, "Keep");
    EXPECT_EQ(seen.keepAfterToggle, "Delete");
    EXPECT_EQ(seen.deletedLine, "[ ] " + c);
    EXPECT_EQ(seen.outputs, (std::vector<std::string>{"top.pho", "bottom.pho"}));

    std::string top = vtsupport::readFile(dir.file("top.pho"));
    // A film is the bodies of its inputs in row order, closed by a single M02. Scratching b leaves
    // no trace in these bytes, so the P and S marks can be checked in the job file only.
    EXPECT_EQ(top, std::string(FLM_BODIES[0]) + FLM_BODIES[1] + FLM_BODIES[2] + "M02*\r\n");
    EXPECT_EQ(vtsupport::readFile(dir.file("bottom.pho")), std::string(FLM_BODIES[1]) + "M02*\r\n");
    std::string text = vtsupport::readFile(job);
    EXPECT_NE(text.find("films=film0,film1\r\n"), std::string::npos) << text;
    // The job gets one section for each film, numbered from film0. In gbrfiles every path has P
    // for Paint or S for Scratch directly before it, so the expected list reads P a, S b, P c. The
    // film itself is stored with its full path in the job's directory.
    EXPECT_NE(text.find("[film0]\r\nfilm=" + dir.file("top.pho") + "\r\ngbrfiles=P" + a + ",S" + b + ",P" +
                        c + "\r\nnegative=OFF\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[film1]\r\nfilm=" + dir.file("bottom.pho") + "\r\ngbrfiles=P" + b + "\r\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    // c went into top.pho and is gone afterwards, so the inputs must be deleted after the films
    // have been written from them.
    EXPECT_FALSE(fs::exists(c));
}

TEST_F(FlmDialogTest, CloseWithoutFilmsGivesExitCodeOneAndTouchesNothing)
{
    std::string job = writeJob();
    // The job is compared as a whole with this copy, so even a rewrite that changed just the
    // layout would be noticed.
    std::string before = vtsupport::readFile(job);
    tdAnswerNextDialog([](HWND d) {
        // A film with one layer is set up before Close, to show that films entered in the tables
        // alone reach neither the disk nor the job.
        setText(d, IDC_FLM_OUTPUT_NAME, "top");
        click(d, IDC_FLM_ADD_OUTPUT);
        doubleClickInput(d, 0);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(runApp(job), 1);
    EXPECT_EQ(vtsupport::readFile(job), before);
    EXPECT_FALSE(fs::exists(dir.file("top.pho")));
    for (const char *n : {"a.gbr", "b.gbr", "c.gbr"}) EXPECT_TRUE(fs::exists(dir.file(n))) << n;
}

TEST_F(FlmDialogTest, MakeFilmWithoutFilmsFailsAndKeepsEverything)
{
    std::string job = writeJob();
    std::string before = vtsupport::readFile(job);
    std::string box;
    tdAnswerNextDialog([&](HWND d) {
        click(d, IDC_FLM_KEEP_ALL);  // every input marked delete
        // The answer to the message box has to be queued before the click on OK, because the box
        // opens and is answered inside that click.
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &m) {
            box = m.text;
            return IDOK;
        });
        click(d, IDOK);
    });
    EXPECT_EQ(runApp(job), 1);
    EXPECT_EQ(box, "No film is generated");
    EXPECT_EQ(vtsupport::readFile(job), before);
    // The inputs are still marked for deletion at this point. A run that makes no film must not
    // act on those marks, or the layers would be lost with nothing to show for them.
    for (const char *n : {"a.gbr", "b.gbr", "c.gbr"}) EXPECT_TRUE(fs::exists(dir.file(n))) << n;
}

TEST_F(FlmDialogTest, ExistingFilmsShowTheirLayersWhenTheDialogOpens)
{
    std::string a = dir.file("a.gbr"), b = dir.file("b.gbr"), c = dir.file("c.gbr");
    // The first argument adds keys such as films and gbrformat, the second adds whole sections.
    // The two films differ in layers, Paint or Scratch and negative flag, so a value shown for the
    // wrong film fails the test.
    std::string job =
        writeJob("films=film0,film1\r\ngbrformat=RS274X\r\n",
                 "[film0]\r\nfilm=" + dir.file("out/old.pho") + "\r\ngbrfiles=P" + a + ",S" + c +
                     "\r\nnegative=ON\r\n\r\n[film1]\r\nfilm=" + dir.file("out/second.pho") +
                     "\r\ngbrfiles=P" + b + "\r\nnegative=OFF\r\n");
    struct Seen {
        std::vector<std::string> films;
        std::string name0, name1, paint1, dirText, nameEdit, name0Second, row1Second;
        // neg0 starts unchecked and neg1 checked, each the reverse of what the job says for its
        // film.
        UINT neg0 = 0, neg1 = 1, rs274x = 0;
        bool negEnabled = false, inputEnabled = false;
    } seen;
    tdAnswerNextDialog([&](HWND d) {
        // Nothing is clicked before these reads: the first film of the job has to be current as
        // soon as the dialog opens, with its layers in the rows and its options set.
        seen.films = listLines(d, IDC_FLM_OUTPUT_LIST);
        seen.name0 = textOf(d, gLayerRowIds[0].name);
        seen.name1 = textOf(d, gLayerRowIds[1].name);
        seen.paint1 = textOf(d, gLayerRowIds[1].paint);
        seen.neg0 = IsDlgButtonChecked(d, IDC_FLM_NEGATIVE);
        seen.negEnabled = enabled(d, IDC_FLM_NEGATIVE);
        seen.inputEnabled = enabled(d, IDC_FLM_INPUT_LIST);
        seen.rs274x = IsDlgButtonChecked(d, IDC_FLM_RS274X);
        seen.dirText = textOf(d, IDC_FLM_DIRECTORY);
        seen.nameEdit = textOf(d, IDC_FLM_OUTPUT_NAME);
        // The second film has one layer where the first had two. Selecting it must therefore also
        // clear row 1, which would otherwise still show c.gbr.
        selectLine(d, IDC_FLM_OUTPUT_LIST, 1);
        seen.name0Second = textOf(d, gLayerRowIds[0].name);
        seen.row1Second = textOf(d, gLayerRowIds[1].name);
        seen.neg1 = IsDlgButtonChecked(d, IDC_FLM_NEGATIVE);
        click(d, IDCANCEL);
    });
    // Close gives exit code 1 even though the job already lists films, since this run wrote none.
    EXPECT_EQ(runApp(job), 1);
    EXPECT_EQ(seen.films, (std::vector<std::string>{"old.pho", "second.pho"}));
    EXPECT_EQ(seen.name0, "a.gbr");
    EXPECT_EQ(seen.name1, "c.gbr");
    EXPECT_EQ(seen.paint1, "Scratch");
    EXPECT_EQ(seen.neg0, (UINT)BST_CHECKED);
    EXPECT_TRUE(seen.negEnabled);
    EXPECT_TRUE(seen.inputEnabled);
    EXPECT_EQ(seen.rs274x, (UINT)BST_CHECKED);
    // The stored film path is split: its directory fills the directory field, and its file name
    // fills the name field and the film list.
    EXPECT_EQ(seen.dirText, dir.file("out"));
    EXPECT_EQ(seen.nameEdit, "old.pho");
    EXPECT_EQ(seen.name0Second, "b.gbr");
    EXPECT_EQ(seen.row1Second, "");
    EXPECT_EQ(seen.neg1, (UINT)BST_UNCHECKED);
}

TEST_F(FlmDialogTest, ExistingFilmsAreWrittenAgainByMakeFilm)
{
    std::string a = dir.file("a.gbr"), c = dir.file("c.gbr");
    std::string job =
        writeJob("films=film0\r\n", "[film0]\r\nfilm=" + dir.file("old.pho") + "\r\ngbrfiles=P" + a + ",P" +
                                        c + "\r\nnegative=OFF\r\n");
    // OK is the sole action here, so the films written come from the job's own sections and not
    // from anything entered in the dialog.
    tdAnswerNextDialog([](HWND d) { click(d, IDOK); });
    EXPECT_EQ(runApp(job), 0);
    // The film uses a and c but not b, so bodies 0 and 2 follow each other directly.
    EXPECT_EQ(vtsupport::readFile(dir.file("old.pho")),
              std::string(FLM_BODIES[0]) + FLM_BODIES[2] + "M02*\r\n");
    std::string text = vtsupport::readFile(job);
    EXPECT_NE(text.find("[film0]\r\nfilm=" + dir.file("old.pho") + "\r\ngbrfiles=P" + a + ",P" + c + "\r\n"),
              std::string::npos)
        << text;
}

// One case of the parameterised test: the options placed before the job path, the character
// expected between the brackets of each input line, and the caption expected on the Keep All
// button. The caption names the opposite of the mark, so 'x' goes with "Delete All" and a blank
// with "Keep All".
struct KeepCase {
    const char *options;
    char mark;
    const char *button;
};

// FlmDialogTest already brings the googletest fixture base, so just the parameter interface is
// added. TestWithParam would bring in a second copy of that base.
class FlmKeepOptions : public FlmDialogTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(FlmKeepOptions, InputsStartMarkedAsTheOptionsSay)
{
    const KeepCase &kc = GetParam();
    std::string job = writeJob();
    std::vector<std::string> lines;
    std::string button;
    tdAnswerNextDialog([&](HWND d) {
        lines = listLines(d, IDC_FLM_INPUT_LIST);
        button = textOf(d, IDC_FLM_KEEP_ALL);
        click(d, IDCANCEL);
    });
    // With empty options the command line starts with a blank, and the job path after it must
    // still be found.
    EXPECT_EQ(runApp(std::string(kc.options) + " " + job), 1);
    // This stops the test when the list has the wrong length; with an empty list the loop below
    // would check nothing and pass.
    ASSERT_EQ(lines.size(), 3u);
    // A line has the form "[x] path", so index 1 is the mark.
    for (const std::string &l : lines) EXPECT_EQ(l[1], kc.mark) << l;
    EXPECT_EQ(button, kc.button);
}

// The third case shows that -h in front of -delinput leaves the inputs kept. The fourth shows that
// an option such as -other changes nothing compared with the empty case.
INSTANTIATE_TEST_SUITE_P(Options, FlmKeepOptions,
                         ::testing::Values(KeepCase{"", 'x', "Delete All"},
                                           KeepCase{"-delinput", ' ', "Keep All"},
                                           KeepCase{"-h -delinput", 'x', "Delete All"},
                                           KeepCase{"-other", 'x', "Delete All"}));

TEST_F(FlmDialogTest, MissingJobArgumentWarnsAndTheNextOneIsUsed)
{
    std::string job = writeJob();
    std::string missing = dir.file("missing.job");
    std::string warned;
    // The warning comes first and the film dialog second, both within one runApp call, so both
    // answers are queued in advance.
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &m) {
        warned = m.text;
        return IDOK;
    });
    std::string caption;
    tdAnswerNextDialog([&](HWND d) {
        char buf[128];
        GetWindowTextA(d, buf, sizeof buf);
        caption = buf;
        click(d, IDCANCEL);
    });
    EXPECT_EQ(runApp(missing + " " + job), 1);
    EXPECT_EQ(warned, "Warning:Cannot process job file:\r\n\r\n" + missing);
    EXPECT_EQ(caption, "Film Merge");
    // m_jobPath must name the job that was really opened, not the first path on the command line.
    EXPECT_STREQ(theApp.m_jobPath, job.c_str());
}

// ---- Flat mode --------------------------------------------------------------------------------

class FlmFlatMode : public FlmDialogTest {
protected:
    // Writes two RS-274X layers, an aperture file and a job naming them, and returns the job's
    // path. The flag changes just the first line of the layers, either the signature line or an
    // ordinary G04 comment. Everything after that line is identical, so a different outcome can be
    // put down to the signature.
    std::string writeFlatJob(bool signed_)
    {
        std::string head =
            signed_ ? std::string(FLAT_SIGNATURE_LINE) + "\r\n" : std::string("G04 plain*\r\n");
        for (const char *n : {"a.gbr", "b.gbr"})
            vtsupport::writeFile(
                dir.file(n),
                head + "%FSLAX24Y24*%\r\n%MOIN*%\r\n%ADD10C,0.010*%\r\nD10*\r\nX0Y0D03*\r\nM02*\r\n");
        vtsupport::writeFile(dir.file("flat.apt"), "D10,C,0.010\r\n");
        // The layers key lists the section names, and each section gives its layer number and path
        // on a layer line.
        std::string job = "[General]\r\nlayers=layer1,layer2\r\naptfile=" + dir.file("flat.apt") +
                          "\r\n\r\n[layer1]\r\nlayer=1," + dir.file("a.gbr") + "\r\n[layer2]\r\nlayer=2," +
                          dir.file("b.gbr") + "\r\n";
        vtsupport::writeFile(dir.file("flat.job"), job);
        return dir.file("flat.job");
    }
};

TEST_F(FlmFlatMode, SignedInputsOpenTheDialogInRs274xMode)
{
    std::string job = writeFlatJob(true);
    std::string caption;
    // As in the other tests, these start at values opposite to those expected, so a dialog that
    // never opens is noticed.
    UINT x = 0, d274 = 1;
    bool groupEnabled = true, radioEnabled = true;
    tdAnswerNextDialog([&](HWND d) {
        char buf[128];
        GetWindowTextA(d, buf, sizeof buf);
        caption = buf;
        x = IsDlgButtonChecked(d, IDC_FLM_RS274X);
        d274 = IsDlgButtonChecked(d, IDC_FLM_RS274D);
        groupEnabled = enabled(d, IDC_FLM_TYPE_GROUP);
        // The three states are joined with OR, so the result is false only when all three type
        // buttons are disabled. The user cannot leave RS274X in this mode.
        radioEnabled = enabled(d, IDC_FLM_RS274D) || enabled(d, IDC_FLM_RS274X) || enabled(d, IDC_FLM_MDA);
        click(d, IDCANCEL);
    });
    // Here -flat follows the job and in the next test it comes first, so the option is accepted on
    // either side.
    EXPECT_EQ(runApp(job + " -flat"), 1);
    EXPECT_EQ(caption, "Merge RS274X Files");
    EXPECT_EQ(x, (UINT)BST_CHECKED);
    EXPECT_EQ(d274, (UINT)BST_UNCHECKED);
    EXPECT_FALSE(groupEnabled);
    EXPECT_FALSE(radioEnabled);
}

TEST_F(FlmFlatMode, UnsignedInputIsRefusedBeforeAnyDialog)
{
    std::string job = writeFlatJob(false);
    std::string box;
    // Just a message box is answered here, with no film dialog queued, since the refusal has to
    // end the run before one opens.
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &m) {
        box = m.text;
        return IDOK;
    });
    EXPECT_EQ(runApp("-flat " + job), 1);
    EXPECT_NE(box.find("was not created by \"Corvane\""), std::string::npos) << box;
    // Both layers are unsigned, and the message has to name a.gbr, the first of them.
    EXPECT_NE(box.find(dir.file("a.gbr")), std::string::npos) << box;
}

// ---- Start dialog -----------------------------------------------------------------------------

TEST_F(FlmDialogTest, StartDialogMultipleSelectionWritesAJobForTheFilmDialog)
{
    writeJob();  // the layer files and the aperture file
    std::string a = dir.file("a.gbr"), b = dir.file("b.gbr"), c = dir.file("c.gbr");
    struct Seen {
        std::string caption, openText, okText, cancelText;
        std::vector<std::string> inputs;
    } seen;
    tdAnswerNextDialog([&](HWND d) {
        char buf[128];
        GetWindowTextA(d, buf, sizeof buf);
        seen.caption = buf;
        seen.openText = textOf(d, IDOK);
        // File dialog answers are used in the order they are queued. The first returns the three
        // layers, separated by newlines, and the second returns the aperture file that is asked
        // for next.
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, a + "\n" + b + "\n" + c);
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, dir.file("board.apt"));
        // The film dialog opens while the click on Open below is still being handled, so its
        // answer is queued from inside the start dialog's handler, before that click.
        tdAnswerNextDialog([&](HWND f) {
            seen.okText = textOf(f, IDOK);
            seen.cancelText = textOf(f, IDCANCEL);
            seen.inputs = listLines(f, IDC_FLM_INPUT_LIST);
            click(f, IDCANCEL);
        });
        click(d, IDOK);
    });
    // An empty command line leads to the start dialog.
    EXPECT_EQ(runApp(""), 1);
    EXPECT_EQ(seen.caption, "Welcome to Pellix");
    EXPECT_EQ(seen.openText, "&Open");
    // Reached through the start dialog, the film dialog labels its buttons "Make Film" and
    // "Close". With a job on the command line the first one reads "OK" instead.
    EXPECT_EQ(seen.okText, "Make Film");
    EXPECT_EQ(seen.cancelText, "Close");
    EXPECT_EQ(seen.inputs, (std::vector<std::string>{"[x] " + a, "[x] " + b, "[x] " + c}));
    std::string job = vtsupport::readFile(dir.file("a.job"));
    // The new job is named after the first chosen file, so a.gbr gives a.job beside it. Layers are
    // numbered from 1 in the order of the selection.
    EXPECT_EQ(job, "[General]\r\nlayers=layer1,layer2,layer3\r\naptfile=" + dir.file("board.apt") +
                       "\r\n\r\n[layer1]\r\nlayer=1," + a + "\r\n[layer2]\r\nlayer=2," + b +
                       "\r\n[layer3]\r\nlayer=3," + c + "\r\n");
    EXPECT_STREQ(theApp.m_jobPath, dir.file("a.job").c_str());
}

TEST_F(FlmDialogTest, StartDialogCancelEndsTheProgram)
{
    tdAnswerNextDialog([](HWND d) {
        // The handler sends no Cancel to the start dialog itself; the cancelled file dialog has to
        // be enough to end the run with code 1.
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
        click(d, IDOK);
    });
    EXPECT_EQ(runApp(""), 1);
}

TEST_F(FlmDialogTest, CancelledApertureDialogKeepsTheStartDialogOpen)
{
    writeJob();
    std::string a = dir.file("a.gbr");
    bool stillOpen = false;
    tdAnswerNextDialog([&](HWND d) {
        // The first OPEN_FILE answer picks the layer, and the next one, queued as cancelled, meets
        // the request for an aperture file.
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, a);
        tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, false, "");  // not asked for
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
        click(d, IDOK);
        // click returns after Open has been handled completely, so a window that is still visible
        // was not closed by the cancelled aperture dialog.
        stillOpen = IsWindowVisible(d) != FALSE;
        // The save answer is taken back from the queue, so that it cannot reach a file dialog of a
        // later test.
        tdTakeCommonDialogResult(TdCommonDialog::SAVE_FILE, nullptr);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(runApp(""), 1);
    EXPECT_TRUE(stillOpen);
    // Without an aperture file no job may be written, not even in part.
    EXPECT_FALSE(fs::exists(dir.file("a.job")));
}

TEST_F(FlmDialogTest, ChosenJobFileIsNotScannedSoNoLayerCanBeScratched)
{
    std::string job = writeJob();
    std::vector<bool> paintEnabled;
    tdAnswerNextDialog([&](HWND d) {
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, job);
        tdAnswerNextDialog([&](HWND f) {
            setText(f, IDC_FLM_OUTPUT_NAME, "all");
            click(f, IDC_FLM_ADD_OUTPUT);
            click(f, IDC_FLM_ADD_ALL);
            // Row 0 is left out because the first layer cannot be scratched in any case. Rows 1
            // and 2 are the ones that tell the two ways in apart: for a job given on the command
            // line the first test finds the button of row 1 enabled.
            for (int r = 1; r < 3; r++) paintEnabled.push_back(enabled(f, gLayerRowIds[r].paint));
            click(f, IDCANCEL);
        });
        click(d, IDOK);
    });
    EXPECT_EQ(runApp(""), 1);
    EXPECT_EQ(paintEnabled, (std::vector<bool>{false, false}));
    EXPECT_STREQ(theApp.m_jobPath, job.c_str());
}

TEST_F(FlmDialogTest, ChosenFilesLoopUntilTheRewrittenJobNoLongerLoads)
{
    writeJob();
    std::string a = dir.file("a.gbr"), b = dir.file("b.gbr"), c = dir.file("c.gbr");
    tdAnswerNextDialog([&](HWND d) {
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, a + "\n" + b + "\n" + c);
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, dir.file("board.apt"));
        // A single film dialog is answered, because after Make Film the program tries the job
        // again and is expected to stop before a second dialog opens.
        tdAnswerNextDialog([&](HWND f) {
            setText(f, IDC_FLM_OUTPUT_NAME, "all");
            click(f, IDC_FLM_ADD_OUTPUT);
            click(f, IDC_FLM_ADD_ALL);
            click(f, IDC_FLM_KEEP_ALL);  // every input marked delete
            click(f, IDOK);
        });
        click(d, IDOK);
    });
    // The second pass finds no layer file left and ends without a message.
    EXPECT_EQ(runApp(""), 0);
    EXPECT_EQ(vtsupport::readFile(dir.file("all.pho")),
              std::string(FLM_BODIES[0]) + FLM_BODIES[1] + FLM_BODIES[2] + "M02*\r\n");
    // These deletions are what ends the loop: the rewritten job still names the three layers, but
    // the files are gone.
    for (const char *n : {"a.gbr", "b.gbr", "c.gbr"}) EXPECT_FALSE(fs::exists(dir.file(n))) << n;
    EXPECT_TRUE(tdMessageBoxes().empty());
}

TEST_F(FlmDialogTest, ChosenJobOpensAgainAfterMakeFilmUntilClosed)
{
    std::string job = writeJob();
    std::vector<std::string> secondFilms;
    tdAnswerNextDialog([&](HWND d) {
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, job);
        tdAnswerNextDialog([&](HWND f) {
            setText(f, IDC_FLM_OUTPUT_NAME, "one");
            click(f, IDC_FLM_ADD_OUTPUT);
            doubleClickInput(f, 0);
            // Make Film reopens the film dialog within the same run, after f has finished. The
            // answer for that second dialog is therefore queued here, before the click on OK.
            tdAnswerNextDialog([&](HWND g) {
                secondFilms = listLines(g, IDC_FLM_OUTPUT_LIST);
                click(g, IDCANCEL);
            });
            click(f, IDOK);
        });
        click(d, IDOK);
    });
    // The exit code comes from the last pass. It is 1 for the Close, although the pass before it
    // wrote one.pho.
    EXPECT_EQ(runApp(""), 1);
    // The second dialog loads the job as the first pass rewrote it, so the film made there is
    // already in the list.
    EXPECT_EQ(secondFilms, std::vector<std::string>{"one.pho"});
    EXPECT_TRUE(fs::exists(dir.file("one.pho")));
}

TEST_F(FlmDialogTest, ExtensionListIsEditedFromTheSystemMenuAndKept)
{
    std::string seenFirst, seenSecond;
    tdAnswerNextDialog([&](HWND d) {
        tdAnswerNextDialog([&](HWND e) {
            seenFirst = textOf(e, IDC_FLM_EXT_EDIT);
            setText(e, IDC_FLM_EXT_EDIT, "*.art;*.pho");
            click(e, IDOK);
        });
        // SendMessage returns after the extension dialog has been closed, so its answer is queued
        // above and the start dialog is cancelled afterwards.
        SendMessageA(d, WM_SYSCOMMAND, IDM_FLM_EXTENSIONS, 0);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(runApp(""), 1);
    EXPECT_EQ(seenFirst, FLM_DEFAULT_EXTENSIONS);
    // A new start dialog reads the stored list.
    CStartDlg again;
    // DoModal is not called on this object, so the list must already be read when it is
    // constructed.
    EXPECT_STREQ(again.m_extensions, "*.art;*.pho");
}

// ---- Templates and layout ------------------------------------------------------------------

TEST_F(FlmDialogTest, TemplatesLayOutCleanly)
{
    for (UINT id : {IDD_FLM_START, IDD_FLM_GERBER_EXT, IDD_FLM_FILM_MERGE, (UINT)IDD_FLM_MERGE_LAYERS}) {
        const DlgTemplate *t = winFindDialog(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
        // The template pointer is used by the check that follows, so a missing template ends the
        // test here.
        ASSERT_NE(t, nullptr) << id;
        std::vector<std::string> problems = winCheckDialogTemplate(t);
        EXPECT_TRUE(problems.empty()) << id << ": " << (problems.empty() ? "" : problems[0]);
    }
}

TEST_F(FlmDialogTest, GrowingTheFilmDialogSharesTheHeightBetweenTheLists)
{
    std::string job = writeJob();
    int films0 = 0, inputs0 = 0, films1 = 0, inputs1 = 0, tableMoved = 0;
    tdAnswerNextDialog([&](HWND d) {
        // Window rectangles are in screen coordinates, so the difference of bottom and top gives a
        // height that does not depend on where the dialog stands.
        auto height = [&](int id) {
            RECT r;
            GetWindowRect(item(d, id), &r);
            return (int)(r.bottom - r.top);
        };
        RECT before, table0, table1, wr;
        GetWindowRect(item(d, IDC_FLM_TABLE_SCROLL), &table0);
        films0 = height(IDC_FLM_OUTPUT_LIST);
        inputs0 = height(IDC_FLM_INPUT_LIST);
        GetWindowRect(d, &wr);
        before = wr;
        // SWP_NOMOVE makes the two zeros for the position count for nothing, so the dialog grows
        // by 40 across and 100 down without moving. The controls are laid out again before the
        // call returns, which lets the new sizes be read at once.
        SetWindowPos(d, HWND(), 0, 0, wr.right - wr.left + 40, wr.bottom - wr.top + 100,
                     SWP_NOMOVE | SWP_NOZORDER);
        films1 = height(IDC_FLM_OUTPUT_LIST);
        inputs1 = height(IDC_FLM_INPUT_LIST);
        GetWindowRect(item(d, IDC_FLM_TABLE_SCROLL), &table1);
        tableMoved = (int)(table1.left - table0.left);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(runApp(job), 1);
    // The 100 added to the dialog go to the two lists together, and they end up equally high
    // whatever their heights were. For example, lists of 120 and 180 would both become 200. The
    // layer table stays beside them and moves right by the 40 added to the width.
    EXPECT_EQ(films1, inputs1);
    EXPECT_EQ(films1 + inputs1, films0 + inputs0 + 100);
    EXPECT_EQ(tableMoved, 40);
}

}  // namespace

namespace {

TEST_F(FlmDialogTest, OutputTypeGovernsNegativeImageAndAddressability)
{
    std::string job = writeJob("gbrformat=MDA\r\nMDAaddr=16\r\n");
    struct Seen {
        // The flags again start opposite to the expected values, so every one of them has to be
        // set by the handler.
        std::string addr;
        bool addrEnabled = false, negNoFilm = true, negAfterAdd = false, negD = true, addrD = true,
             negX = false;
        bool negAddedUnderD = true;
    } seen;
    tdAnswerNextDialog([&](HWND d) {
        char buf[64] = {};
        // The text is fetched through the selected index, which shows that MDAaddr=16 selected the
        // entry "1/16 mil".
        LRESULT sel = SendDlgItemMessageA(d, IDC_FLM_ADDR_LIST, CB_GETCURSEL, 0, 0);
        SendDlgItemMessageA(d, IDC_FLM_ADDR_LIST, CB_GETLBTEXT, sel, (LPARAM)buf);
        seen.addr = buf;
        seen.addrEnabled = enabled(d, IDC_FLM_ADDR_LIST);
        // MDA output allows a negative image, but the flag belongs to a film, so the box stays
        // disabled until there is one.
        seen.negNoFilm = enabled(d, IDC_FLM_NEGATIVE);
        setText(d, IDC_FLM_OUTPUT_NAME, "one");
        click(d, IDC_FLM_ADD_OUTPUT);
        seen.negAfterAdd = enabled(d, IDC_FLM_NEGATIVE);
        // Switching to RS-274D disables both the negative box and the addressability list, even
        // with a film selected.
        click(d, IDC_FLM_RS274D);
        seen.negD = enabled(d, IDC_FLM_NEGATIVE);
        seen.addrD = enabled(d, IDC_FLM_ADDR_LIST);
        // Under RS-274D output a new first film does not bring Negative Image back.
        click(d, IDC_FLM_DELETE_OUTPUT);
        setText(d, IDC_FLM_OUTPUT_NAME, "two");
        click(d, IDC_FLM_ADD_OUTPUT);
        seen.negAddedUnderD = enabled(d, IDC_FLM_NEGATIVE);
        // The film added under RS-274D is still current, so choosing RS274X is enough to enable
        // the negative box again.
        click(d, IDC_FLM_RS274X);
        seen.negX = enabled(d, IDC_FLM_NEGATIVE);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(runApp(job), 1);
    EXPECT_EQ(seen.addr, "1/16 mil");
    EXPECT_TRUE(seen.addrEnabled);
    EXPECT_FALSE(seen.negNoFilm);
    EXPECT_TRUE(seen.negAfterAdd);
    EXPECT_FALSE(seen.negD);
    EXPECT_FALSE(seen.addrD);
    EXPECT_FALSE(seen.negAddedUnderD);
    EXPECT_TRUE(seen.negX);
}

TEST_F(FlmDialogTest, NegativeFlagsFollowTheirFilmsThroughADelete)
{
    std::string job = writeJob("gbrformat=RS274X\r\n");
    std::vector<UINT> checks;
    tdAnswerNextDialog([&](HWND d) {
        for (const char *n : {"one", "two", "three"}) {
            setText(d, IDC_FLM_OUTPUT_NAME, n);
            click(d, IDC_FLM_ADD_OUTPUT);
        }
        // The film added last is current, but the selection is made explicitly so that the flag
        // surely lands on index 2.
        selectLine(d, IDC_FLM_OUTPUT_LIST, 2);
        click(d, IDC_FLM_NEGATIVE);  // "three" negative
        selectLine(d, IDC_FLM_OUTPUT_LIST, 1);
        click(d, IDC_FLM_DELETE_OUTPUT);  // "two" goes, "three" moves up
        // After "two" is removed, index 1 stays current and now stands for "three", so the box
        // must be checked. If the flags were not moved along with the names, it would show the
        // flag of the deleted film.
        checks.push_back(IsDlgButtonChecked(d, IDC_FLM_NEGATIVE));
        selectLine(d, IDC_FLM_OUTPUT_LIST, 0);
        checks.push_back(IsDlgButtonChecked(d, IDC_FLM_NEGATIVE));
        click(d, IDCANCEL);
    });
    EXPECT_EQ(runApp(job), 1);
    EXPECT_EQ(checks, (std::vector<UINT>{BST_CHECKED, BST_UNCHECKED}));
}

TEST_F(FlmDialogTest, StartDialogImportsOneRs274xFileThroughTheScanner)
{
    std::string x = dir.file("art.gbr");
    // The %ADD line defines the aperture inside the file, so no separate aperture file is needed
    // and one file dialog answer is enough below.
    vtsupport::writeFile(x, "%FSLAX24Y24*%\r\n%MOIN*%\r\n%ADD10C,0.010*%\r\nD10*\r\nX0Y0D03*\r\nM02*\r\n");
    std::vector<std::string> inputs;
    tdAnswerNextDialog([&](HWND d) {
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, x);
        tdAnswerNextDialog([&](HWND f) {
            inputs = listLines(f, IDC_FLM_INPUT_LIST);
            click(f, IDCANCEL);
        });
        click(d, IDOK);
    });
    EXPECT_EQ(runApp(""), 1);
    EXPECT_STREQ(theApp.m_jobPath, dir.file("art.job").c_str());
    EXPECT_TRUE(fs::exists(dir.file("art.job")));
    // The new job stays beside the chosen file, but no art.lst may remain there after the import.
    EXPECT_FALSE(fs::exists(dir.file("art.lst")));
    EXPECT_EQ(inputs, std::vector<std::string>{"[x] " + x});
}

TEST_F(FlmDialogTest, MixedFormatsKeepTheStartDialogOpen)
{
    writeJob();
    std::string x = dir.file("art.gbr");
    // The % parameter lines make this file RS-274X, which sets it apart from the a.gbr that
    // writeJob made.
    vtsupport::writeFile(x, "%FSLAX24Y24*%\r\n%MOIN*%\r\nM02*\r\n");
    std::vector<std::string> boxes;
    bool stillOpen = false;
    tdAnswerNextDialog([&](HWND d) {
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, dir.file("a.gbr") + "\n" + x);
        // Two boxes appear during the one click on Open: first the clash of formats, then the
        // failed scan. Both answers have to be waiting before it.
        for (int i = 0; i < 2; i++)
            tdAnswerNextMessageBoxWith([&](const TdMessageBox &m) {
                boxes.push_back(m.text);
                return IDOK;
            });
        click(d, IDOK);
        stillOpen = IsWindowVisible(d) != FALSE;
        click(d, IDCANCEL);
    });
    EXPECT_EQ(runApp(""), 1);
    EXPECT_TRUE(stillOpen);
    // The texts are read by index below, so the test must stop here if a box was missing.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("Only files with the same format are allowed."), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], "Failed to scan Gerber files.");
}

}  // namespace

namespace {

TEST_F(FlmDialogTest, ChosenAddressabilityIsStoredByMakeFilm)
{
    std::string job = writeJob("gbrformat=MDA\r\nMDAaddr=16\r\n");
    tdAnswerNextDialog([](HWND d) {
        // The combo box is set by message, as a user's choice would leave it, so Make Film has to
        // read the selection from the control.
        SendDlgItemMessageA(d, IDC_FLM_ADDR_LIST, CB_SETCURSEL, 0, 0);  // "1/4 mil"
        setText(d, IDC_FLM_OUTPUT_NAME, "mda");
        click(d, IDC_FLM_ADD_OUTPUT);
        doubleClickInput(d, 0);
        click(d, IDOK);
    });
    EXPECT_EQ(runApp(job), 0);
    std::string text = vtsupport::readFile(job);
    // The list shows a fraction of a mil and the job stores its denominator: "1/4 mil" is written
    // as 4 and replaces the 16 the job started with.
    EXPECT_NE(text.find("gbrformat=MDA\r\nMDAaddr=4\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("filmfmt=brisnet.ctl\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[film0]\r\nfilm=" + dir.file("mda.pho") + "\r\n"), std::string::npos) << text;
}

}  // namespace
