// The layer dialog, scripted through the test driver: a name typed into an empty row, a
// layer's file changed (its member and generated entries go), a missing file edited or
// cleared, several files chosen from a number button filling and scrolling, the polarity
// words, the missing-files box; the file filter; the templates' layout; a picture of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "open_test_util.h"
#include "common/app_services.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "viewer/data/data_seams.h"
#include "viewer/data/layer_dialog.h"

using opentest::OpenTest;

namespace {

// The controls of neighbouring rows are 5 ids apart, so row 3 has its name field at
// LYR_ROW_NAME_ID + 15. A row is a position on the screen: after scrolling, row 0 shows another
// layer than table entry 0.
int nameId(int row) { return LYR_ROW_NAME_ID + 5 * row; }
int showId(int row) { return LYR_ROW_SHOW_ID + 5 * row; }
int polarityId(int row) { return LYR_ROW_POLARITY_ID + 5 * row; }
int numberId(int row) { return LYR_ROW_NUMBER_ID + 5 * row; }

std::string itemText(HWND dialog, int id)
{
    char text[400] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// SendDlgItemMessageA returns after the click has been handled, so a script can read the result on
// its next line.
void press(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }

// Types a name into a row the way a user does: focus in, text, focus out.
void typeName(HWND dialog, int row, const char *text, int nextRow)
{
    SetFocus(GetDlgItem(dialog, nameId(row)));
    SetDlgItemTextA(dialog, nameId(row), text);
    // The dialog takes over the typed name when the focus leaves the field, so nextRow must be a
    // different row.
    SetFocus(GetDlgItem(dialog, nameId(nextRow)));
}

// One question asked through aedAskAptError. The caption is not a parameter of that call; it is
// read from gAedErrorCaption at the moment of the question.
struct ChoiceRecord {
    std::string message, caption, first, second;
};
std::vector<ChoiceRecord> gChoices;
int gChoiceAnswer = 0;
// Answers with gChoiceAnswer without showing anything: 0 is the first button (edit the layer), 1
// the second (clear it). Null button texts are stored as "", because a std::string cannot be made
// from a null pointer.
int recordChoice(HWND, const char *message, const char *c1, const char *c2, const char *)
{
    gChoices.push_back({message, gAedErrorCaption, c1 ? c1 : "", c2 ? c2 : ""});
    return gChoiceAnswer;
}

class LayerDialog : public OpenTest {
protected:
    void SetUp() override
    {
        OpenTest::SetUp();
        // The whole table of services is saved before one entry is replaced, so TearDown can put
        // everything back with one assignment.
        savedServices = gAppServices;
        gAppServices.aedAskAptError = recordChoice;
        gChoices.clear();
        gChoiceAnswer = 0;
        // Short names typed into a row are completed with gJobDir, and OK writes the job to
        // gJobPath, so both point into the test's data directory.
        opentest::copyText(gJobDir, sizeof gJobDir, data);
        opentest::copyText(gJobPath, sizeof gJobPath, data + "/t.job");
        opentest::copyText(gAptPath, sizeof gAptPath, data + "/t.apt");
        for (const char *n : {"a.gbr", "b.gbr", "c.gbr"}) put("d_top.gbr", n);
    }
    void TearDown() override
    {
        gAppServices = savedServices;
        OpenTest::TearDown();
    }
    void setEntry(int k, const std::string &text, int shown = 1)
    {
        // The path buffer holds two strings, the path and, behind its terminator, a label.
        // Clearing all of it keeps the label of an earlier entry from staying behind a shorter
        // path.
        std::memset(gLayerTable[k].path, 0, sizeof gLayerTable[k].path);
        opentest::copyText(gLayerTable[k].path, sizeof gLayerTable[k].path, text);
        gLayerTable[k].shown = shown;
        gLayerTable[k].polarity = POLARITY_PAINT;
        gLayerTable[k].color = gColorTable[1];
        // Marked as not loaded, so that a 0 after OK shows the loading took place.
        gLayerTable[k].needsLoad = 1;
    }
    // Queues the script and then opens the dialog. The order matters: the call returns after the
    // dialog has been closed, so the script must already be waiting, and it has to end by pressing
    // OK or Cancel.
    INT_PTR run(std::function<void(HWND)> script)
    {
        tdAnswerNextDialog(std::move(script));
        return lyrShowGbrOpnDlgBox(HWND());
    }
    AppServices savedServices;
};

}  // namespace

TEST_F(LayerDialog, TypedNameInAnEmptyRowTakesTheLayersColour)
{
    // Each case gives a table index and the gColorTable entry a new layer gets there. The same
    // number is expected as its fill pattern: index 6 takes colour 2 and pattern 2.
    struct Case {
        int index;
        int colour;
    } cases[] = {{6, 2}, {1, 3}, {0, 2}, {11, 7}};
    for (const Case &c : cases) {
        lyrClearTable();
        setEntry(15, data + "/c.gbr");  // something else in the table
        std::string shownWord;
        bool ticked = false;
        INT_PTR r = run([&](HWND d) {
            // The focus moves to row 0 to finish the typing, or to row 1 when row 0 is the one
            // being filled.
            typeName(d, c.index, "a.gbr", c.index == 0 ? 1 : 0);
            ticked = IsDlgButtonChecked(d, showId(c.index)) == BST_CHECKED;
            shownWord = itemText(d, polarityId(c.index));
            press(d, IDOK);
        });
        ASSERT_EQ(r, IDOK) << c.index;
        EXPECT_TRUE(ticked) << c.index;
        EXPECT_EQ(shownWord, "Paint");
        const LayerEntry &e = gLayerTable[c.index];
        EXPECT_EQ(std::string(e.path), data + "/a.gbr") << "completed with the job's directory";
        // The label starts one byte after the path's terminator, in the same buffer.
        EXPECT_STREQ(e.path + std::strlen(e.path) + 1, "a.gbr") << "the label is the file name";
        EXPECT_EQ(e.shown, 1);
        EXPECT_EQ(e.polarity, POLARITY_PAINT);
        EXPECT_EQ(e.color, gColorTable[c.colour]) << c.index;
        EXPECT_EQ(e.fillPattern, c.colour) << c.index;
        EXPECT_TRUE(e.library) << "the new layer is loaded";
        EXPECT_EQ(e.needsLoad, 0);
    }
}

TEST_F(LayerDialog, ChangingAFileClearsItsMembersAndGeneratedEntries)
{
    setEntry(2, data + "/a.gbr");
    // The number in brackets counts layers from 1, so <3> refers to table index 2, the entry whose
    // file is about to change.
    setEntry(3, "@<3>:0");
    setEntry(4, "~<3>:mask");
    setEntry(5, "@<31>:0");  // belongs to layer 31, not 3
    setEntry(30, data + "/c.gbr");
    std::string row3, row4, row5;
    INT_PTR r = run([&](HWND d) {
        typeName(d, 2, "b.gbr", 0);
        // Read before OK is pressed: the dependent rows are emptied as soon as the new name is
        // accepted.
        row3 = itemText(d, nameId(3));
        row4 = itemText(d, nameId(4));
        row5 = itemText(d, nameId(5));
        press(d, IDOK);
    });
    ASSERT_EQ(r, IDOK);
    EXPECT_EQ(row3, "");
    EXPECT_EQ(row4, "");
    EXPECT_EQ(row5, "@<31>:0");
    EXPECT_EQ(std::string(gLayerTable[2].path), data + "/b.gbr");
    EXPECT_FALSE(gLayerTable[3].path[0]);
    EXPECT_FALSE(gLayerTable[4].path[0]);
    // Comparing no more than the leading digit would have taken <31> for <3> and cleared this
    // entry as well.
    EXPECT_STREQ(gLayerTable[5].path, "@<31>:0");
    EXPECT_EQ(gLayerTable[2].needsLoad, 0) << "loaded after OK";
    EXPECT_TRUE(gLayerTable[2].library);
}

TEST_F(LayerDialog, MissingFileClearedLetsTheNextOkClose)
{
    setEntry(0, data + "/a.gbr");
    setEntry(1, data + "/gone.gbr");
    gChoiceAnswer = 1;  // "Clear layer 2"
    bool stayedOpen = false;
    std::string row1;
    tdAnswerNextMessageBoxWith([](const TdMessageBox &) { return IDOK; });  // the loader's word on gone.gbr
    INT_PTR r = run([&](HWND d) {
        // The first OK finds gone.gbr absent, asks, clears the row as answered and leaves the
        // dialog open. With no bad name left, the second OK closes it.
        press(d, IDOK);
        stayedOpen = IsWindow(d) && gChoices.size() == 1;
        row1 = itemText(d, nameId(1));
        press(d, IDOK);
    });
    ASSERT_EQ(r, IDOK);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(gChoices.size(), 1u);
    // Messages count layers from 1, so table index 1 is entry 2.
    EXPECT_EQ(gChoices[0].message, "GBR file (gone.gbr) at entry 2 does not exist.");
    EXPECT_EQ(gChoices[0].caption, "Layer Error");
    EXPECT_EQ(gChoices[0].first, "Edit layer 2");
    EXPECT_EQ(gChoices[0].second, "Clear layer 2");
    EXPECT_EQ(row1, "");
    EXPECT_FALSE(gLayerTable[1].path[0]);
    EXPECT_EQ(std::string(gLayerTable[0].path), data + "/a.gbr");
}

TEST_F(LayerDialog, MissingFileEditedKeepsTheDialogOpen)
{
    setEntry(0, data + "/gone.gbr");
    gChoiceAnswer = 0;  // "Edit layer 1"
    bool focusInRow = false;
    tdAnswerNextMessageBoxWith([](const TdMessageBox &) { return IDOK; });
    INT_PTR r = run([&](HWND d) {
        press(d, IDOK);
        // Choosing to edit puts the focus into the name field at fault, ready for typing.
        focusInRow = GetFocus() == GetDlgItem(d, nameId(0));
        press(d, IDOK);  // still missing: asked again, never closed
        press(d, IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_TRUE(focusInRow);
    EXPECT_EQ(gChoices.size(), 2u);
    EXPECT_EQ(std::string(gLayerTable[0].path), data + "/gone.gbr") << "Cancel keeps the table";
}

TEST_F(LayerDialog, FiveFilesFromRow14FillAndScroll)
{
    std::vector<std::string> files;
    std::string value;
    for (int k = 1; k <= 5; k++) {
        files.push_back(put("d_top.gbr", "f" + std::to_string(k) + ".gbr"));
        // The driver takes several chosen files as one string, with the paths separated by line
        // feeds.
        value += (value.empty() ? "" : "\n") + files.back();
    }
    int top = -1;
    std::string row14, row15, number15;
    INT_PTR r = run([&](HWND d) {
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, value);
        press(d, numberId(14));
        // The five files go to table indexes 14 to 18. Sixteen rows are visible, so index 18 can
        // appear in the last row, 15, once the top has moved to 18 - 15 = 3.
        top = GetScrollPos(GetDlgItem(d, LYR_SCROLL_ID), SB_CTL);
        row14 = itemText(d, nameId(14));
        row15 = itemText(d, nameId(15));
        number15 = itemText(d, numberId(15));
        press(d, IDOK);
    });
    ASSERT_EQ(r, IDOK);
    EXPECT_EQ(top, 3) << "three scrolls";
    // With the top at 3, row 14 shows index 17, the fourth file, and row 15 shows index 18, whose
    // number is 19 because the buttons count from 1.
    EXPECT_EQ(row14, "f4.gbr");
    EXPECT_EQ(row15, "f5.gbr");
    EXPECT_EQ(number15, "19");
    for (int k = 0; k < 5; k++) EXPECT_EQ(std::string(gLayerTable[14 + k].path), files[k]) << k;
    // The entries just before and just after the five filled ones must stay empty.
    EXPECT_FALSE(gLayerTable[13].path[0]);
    EXPECT_FALSE(gLayerTable[19].path[0]);
    EXPECT_STREQ(gGbrExtFilter, ".gbr") << "the chosen extension is remembered";
}

TEST_F(LayerDialog, FillingSkipsNamedRows)
{
    setEntry(5, data + "/a.gbr");
    std::string value = data + "/b.gbr\n" + data + "/c.gbr";
    std::string row5, row6;
    INT_PTR r = run([&](HWND d) {
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, value);
        // Two files are placed from row 4 on. Row 5 already has a name, so the second file goes to
        // row 6 and a.gbr keeps its place.
        press(d, numberId(4));
        press(d, IDOK);
    });
    ASSERT_EQ(r, IDOK);
    EXPECT_EQ(std::string(gLayerTable[4].path), data + "/b.gbr");
    EXPECT_EQ(std::string(gLayerTable[5].path), data + "/a.gbr");
    EXPECT_EQ(std::string(gLayerTable[6].path), data + "/c.gbr");
}

TEST_F(LayerDialog, PolarityWordsGoRound)
{
    setEntry(0, data + "/a.gbr");
    std::vector<std::string> words;
    INT_PTR r = run([&](HWND d) {
        for (int k = 0; k < 4; k++) {
            // The word is read before each press, so the list shows the state each press starts
            // from. The first Paint is the polarity given by setEntry.
            words.push_back(itemText(d, polarityId(0)));
            press(d, polarityId(0));
        }
        press(d, IDOK);  // four presses went on to Scratch
    });
    ASSERT_EQ(r, IDOK);
    EXPECT_EQ(words, (std::vector<std::string>{"Paint", "Scratch", "Negative", "Paint"}));
    EXPECT_EQ(gLayerTable[0].polarity, POLARITY_SCRATCH);
}

TEST_F(LayerDialog, MissingFilesOfTheJobAreListedOnce)
{
    // The number is the one shown to the user, not a table index: 2 is listed as "Layer  2",
    // padded to two places.
    lyrAddMissingFile(2, "/x/gone.gbr");
    lyrAddMissingFile(12, "/x/lost.gbr");
    setEntry(0, data + "/a.gbr");
    std::vector<std::string> lines;
    std::string text, caption;
    // Queued before run() queues its own script, so this one serves the missing-files box and the
    // script in run() serves the layer dialog.
    tdAnswerNextDialog([&](HWND box) {
        int n = (int)SendDlgItemMessageA(box, LYR_MISSING_LIST_ID, LB_GETCOUNT, 0, 0);
        for (int k = 0; k < n; k++) {
            char line[300] = "";
            SendDlgItemMessageA(box, LYR_MISSING_LIST_ID, LB_GETTEXT, k, (LPARAM)line);
            lines.push_back(line);
        }
        text = itemText(box, LYR_MISSING_TEXT_ID);
        char title[300] = "";
        GetWindowTextA(box, title, sizeof title);
        caption = title;
        press(box, IDOK);
    });
    INT_PTR r = run([&](HWND d) { press(d, IDCANCEL); });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(lines, (std::vector<std::string>{"Layer  2: /x/gone.gbr", "Layer 12: /x/lost.gbr"}));
    EXPECT_EQ(text, "The above files defined in " + data + "/t.job\n were not found");
    // Looks for a part of the title alone, so other words around it do not matter.
    EXPECT_NE(caption.find("Nonexistant Files"), std::string::npos) << caption;
    EXPECT_EQ(gLayerMissingFiles.count, 0) << "the list is emptied after it was shown";
}

TEST_F(LayerDialog, UnchangedTableNeedsNoLoadAndWritesTheJob)
{
    setEntry(0, data + "/a.gbr");
    // The second layer is hidden. OK must keep it hidden and still list it in the job file.
    setEntry(1, data + "/b.gbr", 0);
    INT_PTR r = run([](HWND d) { press(d, IDOK); });
    ASSERT_EQ(r, IDOK);
    EXPECT_EQ(gLayerTable[0].needsLoad, 0);
    EXPECT_EQ(gLayerTable[1].shown, 0);
    EXPECT_EQ(gLayerTable[0].color, gColorTable[1]);
    std::string job = datatest::readFile(data + "/t.job");
    EXPECT_NE(job.find("layers=layer1,layer2"), std::string::npos) << job;
}

TEST(LayerFilter, ExtensionListsBecomeTheUserFilter)
{
    char filter[LYR_FILTER_BYTES];
    // .GBR repeats .gbr in capitals; the comparison ignores case, so the second one is dropped.
    lyrBuildUserFilter(filter, sizeof filter, ".gbr,.pho,.GBR");
    EXPECT_STREQ(gGbrExtFilter, ".gbr,.pho");
    std::vector<std::string> parts;
    // The filter is a row of strings, each with its own terminator, closed by an empty one. The
    // loop steps over each terminator and stops at the empty string. The strings form pairs of
    // label and pattern.
    for (const char *p = filter; *p; p += std::strlen(p) + 1) parts.push_back(p);
    EXPECT_EQ(parts,
              (std::vector<std::string>{"User Files (*.gbr;*.pho;)", "*.gbr;*.pho;", "GBR Files (*.GBR)",
                                        "*.gbr", "Mask Files (*.MSK)", "*.msk", "All Files (*.*)", "*.*"}));

    lyrBuildUserFilter(filter, sizeof filter, "");
    EXPECT_STREQ(gGbrExtFilter, "");
    EXPECT_STREQ(filter, "GBR Files (*.GBR)") << "no user pair without extensions";
}

TEST(LayerFilter, TwentyFiveExtensionsKeepTwentyOne)
{
    std::string list;
    // Builds ".E1,.E2," and so on up to ".E25". The capitals also show that the kept extensions
    // are stored in small letters.
    for (int k = 1; k <= 25; k++) list += (k > 1 ? "," : "") + std::string(".E") + std::to_string(k);
    char filter[LYR_FILTER_BYTES];
    lyrBuildUserFilter(filter, sizeof filter, list.c_str());
    std::string kept = gGbrExtFilter;
    std::string expected;
    for (int k = 1; k <= 21; k++) expected += (k > 1 ? "," : "") + std::string(".e") + std::to_string(k);
    EXPECT_EQ(kept, expected);
    // Skips the label to reach the second string, the patterns of the user pair.
    std::string patterns = filter + std::strlen(filter) + 1;
    // "*.e21;" has six characters, so finding it at size - 6 means the pattern list ends with it
    // and .e22 to .e25 are gone.
    EXPECT_EQ(patterns.rfind("*.e21;"), patterns.size() - 6) << patterns;
}

TEST_F(LayerDialog, TemplatesFitTheirControls)
{
    // The templates have to be registered before winFindDialog can find them by name.
    lyrRegisterTemplates(instance);
    opnRegisterTemplates(instance);
    for (const char *name : {LYR_DIALOG_TEMPLATE, LYR_MISSING_TEMPLATE, OPN_EXT_TEMPLATE, OPN_IMPORT_TEMPLATE,
                             OPN_FORMAT_TEMPLATE}) {
        const DlgTemplate *t = winFindDialog(instance, name);
        ASSERT_NE(t, nullptr) << name;
        std::vector<std::string> problems = winCheckDialogTemplate(t);
        std::string all;
        // All problems of a template are gathered first, so one failed run shows the complete
        // list.
        for (const std::string &p : problems) all += p + "\n";
        EXPECT_TRUE(problems.empty()) << name << ":\n" << all;
    }
}

TEST_F(LayerDialog, PictureOfTheDialog)
{
    setEntry(0, data + "/a.gbr");
    setEntry(1, data + "/b.gbr", 0);
    // A colour other than the one setEntry gives, so the pixel read later cannot come from a
    // button that still shows the default.
    gLayerTable[1].color = gColorTable[3];
    setEntry(2, "@<2>:0");
    // Kept where snapshots go when asked for, so that the picture can be looked at.
    const char *snapshots = std::getenv("VELTO_SNAPSHOT_DIR");
    std::string png = (snapshots && *snapshots ? std::string(snapshots) : dir.path()) + "/layer_dialog.png";
    bool saved = false;
    COLORREF colour = 0;
    INT_PTR r = run([&](HWND d) {
        // Pending painting has to be finished first, or the picture and the pixel would show a
        // half-drawn dialog.
        tdRunUntilIdle();
        saved = tdSaveWindowPng(d, png.c_str());
        RECT rc;
        // Five ids further on is the colour button of row 1, the layer whose colour was changed.
        HWND button = GetDlgItem(d, LYR_ROW_COLOR_ID + 5);
        GetWindowRect(button, &rc);
        // The middle of the button avoids its border. GetWindowRect gives screen coordinates, and
        // the next line converts them to those of the dialog, which are the ones used for the
        // pixel.
        POINT p = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ScreenToClient(d, &p);
        colour = tdPixel(d, p.x, p.y);
        press(d, IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_TRUE(saved);
    // file_size throws when the file does not exist, so this also fails the test if no picture was
    // written.
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    EXPECT_EQ(colour, gColorTable[3]) << "the colour button shows the layer's colour";
}

TEST_F(LayerDialog, PagingAndScrollingMoveTheRows)
{
    setEntry(20, data + "/a.gbr");
    std::vector<std::string> firstNumbers;
    std::string row4;
    INT_PTR r = run([&](HWND d) {
        HWND bar = GetDlgItem(d, LYR_SCROLL_ID);
        // Records the number on the first row, which is the top layer counted from 1.
        auto note = [&] { firstNumbers.push_back(itemText(d, numberId(0))); };
        press(d, LYR_PGDN_ID);
        note();
        // A page is 16 rows. After one page down the top is index 16, so index 20 stands in row 16
        // + 4.
        row4 = itemText(d, nameId(4));  // layer 21
        press(d, LYR_END_ID);
        note();
        // At the end the rows show layers 1009 to 1024, and a further page down must not run past
        // them.
        press(d, LYR_PGDN_ID);  // the last page stays
        note();
        press(d, LYR_HOME_ID);
        note();
        // The thumb position counts from 0, so 500 puts layer 501 on the first row. One line down
        // then shows 502 with the scroll bar at 501.
        SendMessageA(d, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 500), (LPARAM)bar.id);
        SendMessageA(d, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), (LPARAM)bar.id);
        note();
        SendMessageA(d, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), (LPARAM)bar.id);
        note();
        firstNumbers.push_back(std::to_string(GetScrollPos(bar, SB_CTL)));
        press(d, IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(row4, "a.gbr");
    EXPECT_EQ(firstNumbers, (std::vector<std::string>{"17", "1009", "1009", "1", "501", "502", "501"}));
}

TEST_F(LayerDialog, PageStaysWhenTheFocusRowNamesAMissingFile)
{
    gChoiceAnswer = 0;
    std::string first;
    INT_PTR r = run([&](HWND d) {
        SetFocus(GetDlgItem(d, nameId(0)));
        // Unlike typeName, this leaves the focus in the row, so the page button has to check the
        // unfinished name itself.
        SetDlgItemTextA(d, nameId(0), "nofile.gbr");
        press(d, LYR_PGDN_ID);
        first = itemText(d, numberId(0));
        press(d, IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    // The first row still shows number 1: the page was not turned while the name was wrong, and
    // the user was asked exactly once.
    EXPECT_EQ(first, "1");
    ASSERT_EQ(gChoices.size(), 1u);
    EXPECT_EQ(gChoices[0].message, "GBR file (nofile.gbr) at entry 1 does not exist.");
}

namespace {
std::string gChosenApt;
// Acts as a file dialog closed with OK: it copies gChosenApt into the caller's buffer, at most 260
// bytes with the terminator, and returns 1.
int chooseApt(HINSTANCE, HWND, UINT, char *path, const char *, const char *, DWORD, const char *)
{
    std::snprintf(path, 260, "%s", gChosenApt.c_str());
    return 1;
}
}  // namespace

TEST_F(LayerDialog, AnotherAptFileWithAnotherFormatReloadsEveryLayer)
{
    // Both aperture files share these lines, so the FORMAT line is the one difference between
    // them.
    const std::string header =
        "APTUNITS inch\nSUPPRESS LEADING\nARCRES 9.0\nARCSAG 0.0\nCIRANG 360\n"
        "ABSOLUTE on\nFLASH on\nTUNIT inch\nD10 0.0100000 d Round 0.0100000 0.0100000\n";
    datatest::writeFile(data + "/t.apt", "FORMAT 2.4\n" + header);
    datatest::writeFile(data + "/other.apt", "FORMAT 3.5\n" + header);
    setEntry(0, data + "/a.gbr");
    // A first run loads the table as it stands.
    ASSERT_EQ(run([](HWND d) { press(d, IDOK); }), IDOK);
    ASSERT_TRUE(gLayerTable[0].library);
    // The handle from the first load. The entry itself is not edited in the second run, so a
    // different handle afterwards can come from a reload alone.
    HGLOBAL before = gLayerTable[0].library;

    DataOpenFileDialogFn saved = gDataOpenFileDialog;
    gDataOpenFileDialog = chooseApt;
    gChosenApt = data + "/other.apt";
    std::string shownApt;
    bool editEnabled = false;
    INT_PTR r = run([&](HWND d) {
        // Swaps t.apt for other.apt, and with it format 2.4 for 3.5. OK then has to load the
        // layers again, although their own files and entries did not change.
        press(d, LYR_APT_BUTTON_ID);
        shownApt = itemText(d, LYR_APT_EDIT_ID);
        editEnabled = IsWindowEnabled(GetDlgItem(d, LYR_EDIT_APT_ID));
        press(d, IDOK);
    });
    gDataOpenFileDialog = saved;
    ASSERT_EQ(r, IDOK);
    EXPECT_EQ(shownApt, data + "/other.apt");
    EXPECT_TRUE(editEnabled);
    EXPECT_EQ(std::string(gAptPath), data + "/other.apt");
    EXPECT_STREQ(gAptFormat, "3.5");
    ASSERT_TRUE(gLayerTable[0].library);
    EXPECT_FALSE(gLayerTable[0].library == before) << "the unchanged layer was loaded again";
    EXPECT_EQ(gLayerTable[0].needsLoad, 0);
}

TEST_F(LayerDialog, CancelPutsTheOpeningAptFileBack)
{
    const std::string header = "APTUNITS inch\nSUPPRESS LEADING\nARCRES 9.0\nARCSAG 0.0\nCIRANG 360\n"
                               "ABSOLUTE on\nFLASH on\nTUNIT inch\n";
    datatest::writeFile(data + "/t.apt", "FORMAT 2.4\n" + header);
    datatest::writeFile(data + "/other.apt", "FORMAT 3.5\n" + header);
    setEntry(0, data + "/a.gbr");
    DataOpenFileDialogFn saved = gDataOpenFileDialog;
    gDataOpenFileDialog = chooseApt;
    gChosenApt = data + "/other.apt";
    INT_PTR r = run([&](HWND d) {
        // The other aperture file is chosen first and then given up, so Cancel has to bring back
        // the path that was set when the dialog opened.
        press(d, LYR_APT_BUTTON_ID);
        press(d, IDCANCEL);
    });
    gDataOpenFileDialog = saved;
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(std::string(gAptPath), data + "/t.apt");
}
