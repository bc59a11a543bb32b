// The aperture editor scripted through the test driver on a small aperture file: opening,
// completion of typed names, row checks and their choice box, the drill columns, paging and
// OK's search for a faulty row, the highlight of unused D-codes, Clear All and Cancel, the
// shape picker, the Extended D-code table, failed saves and a failed backup.
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/error.h"
#include "platform/sys/memory.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "tests/support/dialog_input.h"
#include "tests/support/test_support.h"
#include "tests/viewer_app/app_test_util.h"
#include "viewer/app/aperture_editor.h"
#include "viewer/app/aperture_editor_internal.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_shell.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_table.h"

namespace {

using vtsupport::itemText;

// The row counts from the top of the page shown, not from D10. On the first page row 0 is D10 and
// row 8 is D18; after a scroll the same control stands for another D-code.
int cid(int row, int column) { return aedControlId(row, column); }
// The click is sent, so when it opens a modal dialog this call returns after that dialog has
// closed. Answers to such a dialog must be queued beforehand.
void press(HWND d, int id) { SendDlgItemMessageA(d, id, BM_CLICK, 0, 0); }
// The keyboard focus into a control, as a click into it gives it.
void enter(HWND d, int id) { SetFocus(GetDlgItem(d, id)); }
// A text put into a field that has the focus (the edit notifies as typing does), then the
// posted messages run.
void put(HWND d, int id, const char *text)
{
    // The focus comes first because entering a row is also what makes the editor check the row
    // left behind. Several tests use this call on a neighbouring row just to set off that check.
    enter(d, id);
    SetDlgItemTextA(d, id, text);
    tdRunUntilIdle();
}
// Leaves the field for a control outside the rows, so that no row check follows.
void leave(HWND d)
{
    enter(d, AED_ID_CLEAR_LINE);
    tdRunUntilIdle();
}
bool enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
// The highlight of an unused D-code is the pushed state of its button, so this is how the tests
// read it.
bool pushed(HWND d, int id) { return (SendDlgItemMessageA(d, id, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }
// The scroll position is the table slot shown in row 0, and the D-code is that slot plus 10:
// position 490 means that row 0 shows D500.
int scrollTop(HWND d) { return GetScrollPos(GetDlgItem(d, AED_ID_SCROLL), SB_CTL); }

// What a choice box showed.
struct Box {
    std::string caption, message;
    // Holds the texts of the visible choices in button order, so its size also tells a box of two
    // choices from one of three.
    std::vector<std::string> choices;
};

// An answer to a choice box: the choice (0-based), or Esc for -1.
std::function<void(HWND)> boxAnswer(std::vector<Box> &seen, int choice)
{
    // The list is captured by reference and filled when the box opens, so it must outlive the run
    // of the editor. The choice is copied.
    return [&seen, choice](HWND b) {
        char caption[256] = "";
        GetWindowTextA(b, caption, sizeof caption);
        Box box{caption, itemText(b, AED_ID_ERROR_TEXT), {}};
        // All three buttons are looked at, and those hidden for the fault at hand are left out.
        for (int k = 0; k < 3; ++k)
            if (IsWindowVisible(GetDlgItem(b, AED_ID_CHOICE1 + k)))
                box.choices.push_back(itemText(b, AED_ID_CHOICE1 + k));
        seen.push_back(box);
        // Esc goes in as a key press, so it takes the dialog's own way of handling the key; no
        // choice is marked and OK is not pressed.
        if (choice < 0) {
            tdKeyPress(VK_ESCAPE);
            return;
        }
        // A choice is first marked and then confirmed with OK. For choice 1 this is the second
        // button.
        press(b, AED_ID_CHOICE1 + choice);
        press(b, IDOK);
    };
}

// Serves just the next dialog, so it has to be called right before the step that opens the box. If
// another dialog came first, it would get this answer.
void answerBox(std::vector<Box> &seen, int choice) { tdAnswerNextDialog(boxAnswer(seen, choice)); }

// The bytes of every record, slots 0 to gExtApertureEnd - 1 ("" for no record).
std::vector<std::string> recordBytes()
{
    std::vector<std::string> out;
    for (int slot = 0; slot < gExtApertureEnd; ++slot) {
        // The guard holds the lock for one turn of the loop, so no record stays locked when the
        // editor later changes or frees it.
        GlobalLockGuard lock(gApertureTable[slot]);
        const char *p = static_cast<const char *>(lock.get());
        // The length is given explicitly, so zero bytes inside a record are kept and a changed
        // record size also shows up in the comparison.
        out.push_back(p ? std::string(p, GlobalSize(gApertureTable[slot])) : std::string());
    }
    return out;
}

// Returns a copy, so a record read while the editor is open keeps its values after Cancel restores
// the table. A slot that cannot be read is reported as a failure, but the test goes on.
ApertureRecord record(int slot)
{
    ApertureRecord r{};
    EXPECT_TRUE(aptGetRecord(slot, &r)) << "slot " << slot;
    return r;
}

// Extended records lie from APT_EXT_FIRST up to gExtApertureEnd and are found by the id in their
// tool field, not by slot. For an ordinary D-code the same field holds the drill tool. Gives -1
// when no record has the id.
int extSlotOfId(int id)
{
    for (int slot = APT_EXT_FIRST; slot < gExtApertureEnd; ++slot) {
        ApertureRecord r;
        if (aptGetRecord(slot, &r) && r.tool == id) return slot;
    }
    return -1;
}

// Gives each test its own directory with a copy of the aperture file, loaded into the global
// tables, so that saving never touches the fixture. The globals the tests change, among them the
// backup allocator and the write function, are put back in TearDown.
class ApertureEditorTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        dir = vtsupport::makeTempDir("velto-aed-");
        ASSERT_FALSE(dir.empty());
        setenv("VELTO_CONFIG_DIR", dir.c_str(), 1);
        settings = dir + "/velto.ini";
        aptPath = dir + "/aed.apt";
        vtsupport::writeFile(aptPath, vtsupport::readFile(apptest::fixture("aed.apt")));
        // Kept before appInstallServices replaces the table of services, so that TearDown can hand
        // back the earlier one.
        saved = gAppServices;
        appRegisterResources(gAppInstance);
        appInstallServices();
        gAedHooks = AedHooks{};
        appCopy(gJobAptCaption, sizeof gJobAptCaption, "t.job, aed.apt");
        // A recognisable value: the tests expect to find 119 again once the editor has closed.
        gHelpContext = 119;
        // The file has to be open before aptLoadTable, which fills the records from the keyword
        // database behind it.
        ASSERT_TRUE(aptOpenFile(HWND(), settings.c_str(), aptPath.c_str()));
        gAptExtendedPending = 1;  // as a job's opening asks, so that the extended lines are read
        aptLoadTable(HWND(), settings.c_str());
        // Every D-code counts as used, so no button is highlighted unless a test clears an entry
        // before it opens the editor.
        for (int &u : gAptUsed) u = 1;
    }
    void TearDown() override
    {
        aptFreeTables();
        aptClearTables();
        // One test case closes the database itself and sets the handle to -1, so the handle is
        // checked before closing.
        if (gAptDb >= 0) kdbClose(gAptDb);
        gAptDb = -1;
        gAptFileState = 0;
        gAptPath[0] = '\0';
        gOptPreserveApt = 0;
        gAedBackupAlloc = aptAllocRecord;
        gKdbWriteSeam = kdbDefaultWrite;
        gAppServices = saved;
        // Gives back the write permission that the read-only case takes away.
        chmod(aptPath.c_str(), 0600);
        std::error_code ec;
        // The form with an error code does not throw, so a failed removal cannot stop the rest of
        // the teardown.
        std::filesystem::remove_all(dir, ec);
        TdTest::TearDown();
    }

    // Runs the editor as the main window opens it, the script answering it; the answers given
    // to later() answer the dialogs the script opens, in turn.
    void run(std::function<void(HWND)> script)
    {
        // The swap empties the member list, so a second run in the same test does not replay the
        // answers of the first.
        std::vector<std::function<void(HWND)>> answers;
        answers.swap(nested);
        // The nested answers are queued from inside the editor's own answer. Queued earlier, they
        // would stand beside the editor's script in the same queue and could be taken by the wrong
        // dialog.
        tdAnswerNextDialog([script, answers](HWND d) {
            for (const auto &a : answers) tdAnswerNextDialog(a);
            script(d);
        });
        aedInstallDrillHooks();
        // Returns when the editor has closed. Each script therefore has to end with a step that
        // closes it, and what the script stored by reference can be checked right afterwards.
        aedShowAptDlgBox(HWND(), settings.c_str());
    }
    // Must be called before run(). The order of the calls is the order in which the dialogs are
    // expected to open, including a choice box opened from within another dialog.
    void later(std::function<void(HWND)> answer) { nested.push_back(std::move(answer)); }
    std::vector<std::function<void(HWND)>> nested;

    std::string dir, settings, aptPath;
    AppServices saved;
};

}  // namespace

TEST_F(ApertureEditorTest, TemplatesLayOutCleanly)
{
    for (const char *name : {AED_TEMPLATE, AED_EXT_TEMPLATE, AED_ERROR_TEMPLATE, AED_TYPE_TEMPLATE}) {
        SCOPED_TRACE(name);
        // The templates are looked up by name among the resources that SetUp registered, so a
        // template missing from the registration fails here and not on first use.
        const DlgTemplate *t = winFindDialog(gAppInstance, name);
        ASSERT_NE(t, nullptr) << "registered with the program's resources";
        for (const std::string &p : winCheckDialogTemplate(t)) ADD_FAILURE() << p;
    }
}

TEST_F(ApertureEditorTest, OpensOnPageZeroWithTheTableAndItsDrillColumns)
{
    struct Seen {
        std::string title, units;
        int help = 0, scrollMin = -1, scrollMax = -1;
        std::vector<std::vector<std::string>> rows;
        std::vector<std::vector<bool>> on;
        std::vector<LRESULT> limits;
    } seen;
    run([&](HWND d) {
        char title[256];
        GetWindowTextA(d, title, sizeof title);
        seen.title = title;
        seen.units = itemText(d, AED_ID_UNITS);
        seen.help = gHelpContext;
        GetScrollRange(GetDlgItem(d, AED_ID_SCROLL), SB_CTL, &seen.scrollMin, &seen.scrollMax);
        // These rows cover the kinds that differ: a plain shape, a Thermal with its three-part Y,
        // a row with drill data, an Extended row, a Custom row and an empty one.
        for (int r : {0, 2, 3, 4, 5, 8}) {
            std::vector<std::string> texts;
            std::vector<bool> on;
            for (int c = 0; c < 6; ++c) {
                texts.push_back(itemText(d, cid(r, c)));
                on.push_back(enabled(d, cid(r, c)));
            }
            seen.rows.push_back(texts);
            seen.on.push_back(on);
        }
        for (int c = AED_COL_TYPE; c <= AED_COL_DIAMETER; ++c)
            seen.limits.push_back(SendDlgItemMessageA(d, cid(7, c), EM_GETLIMITTEXT, 0, 0));
        press(d, IDCANCEL);
    });
    EXPECT_EQ(seen.title, "Aperture - t.job, aed.apt");
    EXPECT_EQ(seen.units, "(INCH)");
    EXPECT_EQ(seen.help, AED_HELP_CONTEXT);
    EXPECT_EQ(gHelpContext, 119) << "put back when the editor closes";
    EXPECT_EQ(seen.scrollMin, 0);
    // A page has 16 rows, so the last top slot is 9974: its rows run to slot 9989, which is D9999.
    EXPECT_EQ(seen.scrollMax, 9974);
    using Row = std::vector<std::string>;
    ASSERT_EQ(seen.rows.size(), 6u);
    EXPECT_EQ(seen.rows[0], (Row{"10", "Round", "0.0100000", "0.0100000", "", ""}));
    EXPECT_EQ(seen.rows[1], (Row{"12", "Thermal", "0.0600000", "0.0390000,0.0150000,0", "", ""}));
    EXPECT_EQ(seen.rows[2], (Row{"13", "Rect", "0.0200000", "0.0100000", "3", "0.0150000"}));
    EXPECT_EQ(seen.rows[3], (Row{"14", "Extended", "", "", "", ""}));
    EXPECT_EQ(seen.rows[4], (Row{"15", "Custom", "", "", "", ""}));
    EXPECT_EQ(seen.rows[5], (Row{"18", "", "", "", "", ""}));
    using On = std::vector<bool>;
    EXPECT_EQ(seen.on[0], (On{true, true, true, true, true, true}));
    EXPECT_EQ(seen.on[3], (On{true, false, false, false, false, false}))
        << "an Extended row is not edited here";
    EXPECT_EQ(seen.on[4], (On{true, false, false, false, true, true}))
        << "a Custom row keeps its drill columns";
    EXPECT_EQ(seen.on[5], (On{true, true, true, true, true, true}));
    // Each field is limited to what it is read with: type, X, Y, Tool #, Drill Diameter.
    EXPECT_EQ(seen.limits, (std::vector<LRESULT>{259, 15, 63, 15, 15}));
}

// A prefix that fits several shapes takes one of them: "th" gives Thermal although Thmsq fits too,
// and "P" gives Poex, not Poin. Case and leading blanks do not matter, and "x", which begins no
// shape name, ends as Round. A completed row gets zero sizes.
TEST_F(ApertureEditorTest, TypedNamesAreCompletedWhenTheFieldIsLeft)
{
    struct Case {
        const char *typed, *shown;
    } cases[] = {{"th", "Thermal"}, {"Thm", "Thmsq"},    {"P", "Poex"},     {"RX", "Round"},
                 {"x", "Round"},    {"  oc", "Octagon"}, {"cus", "Custom"}, {"DCPointer", "Extended"},
                 {"poin", "Poin"}};
    std::vector<std::vector<std::string>> shown;
    run([&](HWND d) {
        for (const Case &c : cases) {
            enter(d, cid(8, AED_COL_TYPE));
            // Selects the whole field so that the typed text replaces what is there instead of
            // being added to it.
            SendDlgItemMessageA(d, cid(8, AED_COL_TYPE), EM_SETSEL, 0, -1);
            tdTypeText(c.typed);
            tdRunUntilIdle();
            leave(d);
            shown.push_back({itemText(d, cid(8, AED_COL_TYPE)), itemText(d, cid(8, AED_COL_X)),
                             itemText(d, cid(8, AED_COL_Y))});
            // Empties the row again, so that the next name is completed in a row without sizes.
            press(d, AED_ID_CLEAR_LINE);
        }
        press(d, IDCANCEL);
    });
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t k = 0; k < shown.size(); ++k) {
        SCOPED_TRACE(cases[k].typed);
        EXPECT_EQ(shown[k], (std::vector<std::string>{cases[k].shown, "0.0000000", "0.0000000"}));
    }
}

TEST_F(ApertureEditorTest, ABlankTypedCompletesAtOnceAndAnEmptiedTypeClearsTheRow)
{
    std::string whileTyping, x, tool, drillBlank;
    run([&](HWND d) {
        enter(d, cid(8, AED_COL_TYPE));
        tdTypeText("ob ");
        tdRunUntilIdle();
        // Read while the focus is still in the field, which shows that the blank alone set off the
        // completion.
        whileTyping = itemText(d, cid(8, AED_COL_TYPE));
        // Row 3 (D13): its type emptied, leaving its changed Drill Diameter field empties it all.
        put(d, cid(3, AED_COL_TYPE), "");
        // The type was emptied just before, but the row is cleared on leaving a changed field, so
        // this value must vanish together with the old tool number.
        put(d, cid(3, AED_COL_DIAMETER), "0.02");
        leave(d);
        x = itemText(d, cid(3, AED_COL_X));
        tool = itemText(d, cid(3, AED_COL_TOOL));
        // A blank typed into a Drill Diameter field completes its row's type field.
        SetDlgItemTextA(d, cid(9, AED_COL_TYPE), "do");
        enter(d, cid(9, AED_COL_DIAMETER));
        tdTypeText("0.02 ");
        tdRunUntilIdle();
        drillBlank = itemText(d, cid(9, AED_COL_TYPE));
        press(d, IDCANCEL);
    });
    EXPECT_EQ(drillBlank, "Donut");
    EXPECT_EQ(whileTyping, "Oblong");
    EXPECT_EQ(x, "");
    EXPECT_EQ(tool, "") << "the drill fields go with the row";
}

// The slot is the D-code less 10. D500 is slot 490 and becomes the top row. D9995 is slot 9985,
// but the top cannot go beyond 9974, so it stands in row 11, since 9974 + 11 = 9985.
TEST_F(ApertureEditorTest, OkFindsAFaultyRowOnItsPage)
{
    struct Case {
        int dcode, top, row;
    } cases[] = {{500, 490, 0}, {9995, 9974, 11}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dcode);
        // The negative size goes straight into the table, so no field check sees it and the search
        // made by OK has to find it on a page not yet shown.
        aptSetRecord(HWND(), c.dcode - 10, "Round", -0.03, 0.03, nullptr);
        std::vector<Box> boxes;
        int top = -1;
        std::string button;
        bool focusInX = false, open = false;
        run([&](HWND d) {
            answerBox(boxes, 0);
            press(d, IDOK);
            top = scrollTop(d);
            button = itemText(d, cid(c.row, AED_COL_BUTTON));
            focusInX = GetFocus() == GetDlgItem(d, cid(c.row, AED_COL_X));
            open = IsWindowVisible(d) != 0;
            press(d, IDCANCEL);
        });
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(button, std::to_string(c.dcode));
        ASSERT_EQ(boxes.size(), 1u);
        std::string label = "DCode D" + std::to_string(c.dcode);
        EXPECT_EQ(boxes[0].message, label + " Code X cannot be less than zero.");
        EXPECT_EQ(boxes[0].choices, (std::vector<std::string>{"Edit " + label, "Clear " + label}));
        EXPECT_EQ(boxes[0].caption, "Aperture Error");
        EXPECT_TRUE(focusInX) << "the edit choice puts the focus in the X field";
        EXPECT_TRUE(open);
        // Cancel gives back the table as it was on opening, the faulty record included. It is
        // repaired here so that the next case has one faulty row and not two.
        aptSetRecord(HWND(), c.dcode - 10, "Round", 0.03, 0.03, nullptr);
    }
    EXPECT_EQ(tdMessageBoxes().size(), 0u) << "no question while a row is faulty";
}

// Each case fills row 8, which is D18, and lets the move to row 9 check it. The edit choice leaves
// the typed texts as they are, the clear choice empties the row, and the middle choice, where
// there is one, rewrites the sizes in the seven-decimal form.
TEST_F(ApertureEditorTest, RowFaultsAndTheirChoices)
{
    struct Case {
        const char *name;
        const char *type, *x, *y;
        int choice;  // -1: Esc
        const char *message;
        std::vector<std::string> choices;
        std::vector<std::string> after;  // type, X, Y
        bool focusInX;
    } cases[] = {
        {"negative X, Esc is the edit choice",
         "Round",
         "-0.01",
         "0.01",
         -1,
         "DCode D18 Code X cannot be less than zero.",
         {"Edit DCode D18", "Clear DCode D18"},
         {"Round", "-0.01", "0.01"},
         true},
        {"negative Y cleared",
         "Square",
         "0.01",
         "-0.02",
         1,
         "DCode D18 Code Y cannot be less than zero.",
         {"Edit DCode D18", "Clear DCode D18"},
         {"", "", ""},
         false},
        {"too large X",
         "Round",
         "300",
         "0.01",
         1,
         "DCode D18 Code X is too large.",
         {"Edit DCode D18", "Clear DCode D18"},
         {"", "", ""},
         false},
        {"too large Y",
         "Rect",
         "0.01",
         "1e30",
         0,
         "DCode D18 Code Y is too large.",
         {"Edit DCode D18", "Clear DCode D18"},
         {"Rect", "0.01", "1e30"},
         false},
        {"Donut switched",
         "Donut",
         "0.01",
         "0.02",
         1,
         "DCode D18 Code X cannot be smaller than Y in Donut.",
         {"Edit DCode D18", "Switch DCode D18 X and Y values", "Clear DCode D18"},
         {"Donut", "0.0200000", "0.0100000"},
         false},
        {"Thermal of size 0 takes the default 2nd field",
         "Thermal",
         "0",
         "",
         1,
         "DCode D18 Code Y's 2nd field in Thermal is greater than X.",
         {"Edit DCode D18", "Set DCode D18 Y's 2nd field to default.", "Clear DCode D18"},
         {"Thermal", "0.0000000", "0.0000000,0.0000000,0"},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Box> boxes;
        std::vector<std::string> after;
        bool focusInX = false;
        run([&](HWND d) {
            // Queued before any field is filled, because the box opens inside the call that enters
            // row 9.
            answerBox(boxes, c.choice);
            put(d, cid(8, AED_COL_TYPE), c.type);
            put(d, cid(8, AED_COL_X), c.x);
            put(d, cid(8, AED_COL_Y), c.y);
            put(d, cid(9, AED_COL_TYPE), "");  // entering row 9 checks row 8
            after = {itemText(d, cid(8, AED_COL_TYPE)), itemText(d, cid(8, AED_COL_X)),
                     itemText(d, cid(8, AED_COL_Y))};
            // Read before Cancel. Of these cases only the negative X with the edit choice leads
            // back to the X field; a too large Y with the same choice does not.
            focusInX = GetFocus() == GetDlgItem(d, cid(8, AED_COL_X));
            press(d, IDCANCEL);
        });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, c.message);
        EXPECT_EQ(boxes[0].choices, c.choices);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(focusInX, c.focusInX);
    }
}

// The typed Y does not survive the check. Its first two parts become 65% and 25% of X and its
// third 0: X 0.1 gives 0.065, 0.025 and 0. D12 in the file follows the same ratios, with 0.06,
// 0.039 and 0.015.
TEST_F(ApertureEditorTest, AThermalRowIsSetAgainFromXWhenChecked)
{
    std::string y;
    run([&](HWND d) {
        put(d, cid(2, AED_COL_X), "0.1");
        put(d, cid(2, AED_COL_Y), "0.05,0.05,45");
        put(d, cid(3, AED_COL_TYPE), "Rect");  // entering row 3 checks row 2
        y = itemText(d, cid(2, AED_COL_Y));
        press(d, IDCANCEL);
    });
    EXPECT_EQ(y, "0.0650000,0.0250000,0");
}

// Tool numbers 0 and 100 lie just outside the range 1 to 99. Clearing empties both drill fields,
// while a negative diameter has a further choice that copies X: D10 has X 0.01, so the field then
// reads 0.0100000 and the tool stays 12.
TEST_F(ApertureEditorTest, DrillColumnFaults)
{
    struct Case {
        const char *tool, *diameter;
        int choice;
        const char *message;
        std::vector<std::string> choices;
        std::string toolAfter, diameterAfter;
    } cases[] = {
        {"0",
         "0.02",
         1,
         "D10 Code Drill Dia. must be in the range [1-99].",
         {"Edit DCode D10 Drill information", "Clear DCode D10 Drill information"},
         "",
         ""},
        {"100",
         "0.02",
         0,
         "D10 Code Drill Dia. must be in the range [1-99].",
         {"Edit DCode D10 Drill information", "Clear DCode D10 Drill information"},
         "100",
         "0.02"},
        {"12",
         "-0.01",
         1,
         "D10 Code Drill Dia. cannot be less than zero.",
         {"Edit DCode D10 Drill information", "Set Drill Dia. equal to X",
          "Clear DCode D10 Drill information"},
         "12",
         "0.0100000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.diameter);
        std::vector<Box> boxes;
        std::string tool, diameter;
        run([&](HWND d) {
            answerBox(boxes, c.choice);
            put(d, cid(0, AED_COL_TOOL), c.tool);
            put(d, cid(0, AED_COL_DIAMETER), c.diameter);
            put(d, cid(1, AED_COL_X), "0.05");  // entering row 1 checks row 0
            tool = itemText(d, cid(0, AED_COL_TOOL));
            diameter = itemText(d, cid(0, AED_COL_DIAMETER));
            press(d, IDCANCEL);
        });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, c.message);
        EXPECT_EQ(boxes[0].choices, c.choices);
        EXPECT_EQ(tool, c.toolAfter);
        EXPECT_EQ(diameter, c.diameterAfter);
    }
}

TEST_F(ApertureEditorTest, DrillValuesAreStoredWithThePage)
{
    {
        // The record is changed in memory before the editor opens, in a block of its own so that
        // the lock is released before the editor works on the table.
        GlobalLockGuard lock(gApertureTable[1]);  // D11 drilled with tool 5
        auto *d11 = static_cast<ApertureRecord *>(lock.get());
        d11->tool = 5;
        d11->drillSize = 1000;
    }
    ApertureRecord d10{}, d11{};
    std::string shownTool;
    run([&](HWND d) {
        shownTool = itemText(d, cid(1, AED_COL_TOOL));
        // Sizes are stored in units of one ten-millionth of an inch: the diameter 0.0125 typed
        // below is expected back as 125000.
        put(d, cid(0, AED_COL_TOOL), "7");
        put(d, cid(0, AED_COL_DIAMETER), "0.0125");
        // Row 1's Tool # emptied: the row stores no drill data, whatever the diameter says.
        SetDlgItemTextA(d, cid(1, AED_COL_TOOL), "");
        // Both texts of row 1 are set without giving it the focus, so the row is not checked. What
        // is stored rests on the empty tool field alone: tool and diameter both become 0.
        SetDlgItemTextA(d, cid(1, AED_COL_DIAMETER), "0.5");
        put(d, cid(2, AED_COL_TYPE), "Thermal");  // entering row 2 checks row 0
        leave(d);
        press(d, AED_ID_DOWN);  // stores page 0
        // The records are read while the editor is open, since storing a page writes to the shared
        // table and Cancel takes that back.
        d10 = record(0);
        d11 = record(1);
        press(d, IDCANCEL);
    });
    EXPECT_EQ(shownTool, "5");
    EXPECT_EQ(d10.tool, 7);
    EXPECT_EQ(d10.drillSize, 125000);
    EXPECT_EQ(d11.tool, 0);
    EXPECT_EQ(d11.drillSize, 0);
    EXPECT_EQ(record(0).tool, 0) << "Cancel gave the table back";
    EXPECT_EQ(record(1).tool, 5);
}

// A page step is 16 slots and a line step is 1, both held within 0 and 9974. Down from 0 gives 16,
// End 9974, Up from there 9958, Home 0 and one line down 1.
TEST_F(ApertureEditorTest, PagingByTheButtonsAndTheScrollBar)
{
    std::vector<std::pair<int, std::string>> tops;
    run([&](HWND d) {
        // Notes the scroll position together with the label of row 0, so that a page whose rows
        // were not refilled after the scroll is noticed. The label is the position plus 10.
        auto note = [&] { tops.push_back({scrollTop(d), itemText(d, cid(0, AED_COL_BUTTON))}); };
        press(d, AED_ID_DOWN);
        note();
        press(d, AED_ID_END);
        note();
        press(d, AED_ID_UP);
        note();
        press(d, AED_ID_HOME);
        note();
        HWND bar = GetDlgItem(d, AED_ID_SCROLL);
        SendMessageA(d, WM_VSCROLL, SB_LINEDOWN, (LPARAM)bar.id);
        note();
        // The high word carries the thumb position, 480. The view stays at 1 during tracking and
        // moves when the end of the scroll is reported.
        SendMessageA(d, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 480), (LPARAM)bar.id);
        note();  // the thumb is only followed
        SendMessageA(d, WM_VSCROLL, SB_ENDSCROLL, (LPARAM)bar.id);
        note();
        press(d, IDCANCEL);
    });
    using Tops = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(
        tops,
        (Tops{{16, "26"}, {9974, "9984"}, {9958, "9968"}, {0, "10"}, {1, "11"}, {1, "11"}, {480, "490"}}));
}

TEST_F(ApertureEditorTest, AnUnusedDcodeKeepsItsHighlightThroughAClick)
{
    // SetUp marks every code as used, so D11 is the only highlighted one. The entry has to be
    // cleared before the editor opens and sets its buttons.
    gAptUsed[1] = 0;  // D11
    std::vector<std::string> listed;
    std::string selected;
    later([&](HWND picker) {
        listed = vtsupport::listItems(GetDlgItem(picker, AED_ID_TYPE_LIST));
        char text[64] = "";
        // The picker should open with the shape of the row already selected, so the current
        // selection is read before anything is touched.
        int at = (int)SendDlgItemMessageA(picker, AED_ID_TYPE_LIST, LB_GETCURSEL, 0, 0);
        SendDlgItemMessageA(picker, AED_ID_TYPE_LIST, LB_GETTEXT, (WPARAM)at, (LPARAM)text);
        selected = text;
        // Cancelled, so that the row stays as it was and the button state can be judged on its
        // own.
        press(picker, IDCANCEL);
    });
    bool before = false, used = true, afterClick = false, afterLeaving = false;
    run([&](HWND d) {
        before = pushed(d, cid(1, AED_COL_BUTTON));
        used = pushed(d, cid(0, AED_COL_BUTTON));
        press(d, cid(1, AED_COL_BUTTON));
        afterClick = pushed(d, cid(1, AED_COL_BUTTON));
        // Moves the focus to the button of another row without clicking it, since losing the focus
        // is a second moment at which a button may redraw itself as released.
        enter(d, cid(4, AED_COL_BUTTON));
        afterLeaving = pushed(d, cid(1, AED_COL_BUTTON));
        press(d, IDCANCEL);
    });
    EXPECT_TRUE(before) << "an unused D-code is highlighted";
    EXPECT_FALSE(used);
    EXPECT_EQ(listed, (std::vector<std::string>{"Round", "Square", "Rect", "Donut", "Poex", "Target",
                                                "Thermal", "Thmsq", "Octagon", "Oblong", "Poin"}));
    EXPECT_EQ(selected, "Square");
    EXPECT_TRUE(afterClick) << "the click's release is undone";
    EXPECT_TRUE(afterLeaving) << "the focus leaving the button keeps the highlight";
}

// The click notice is sent to the dialog by itself, without a mouse click on the button, so the
// button still has its pushed state while the notice is handled. The editor has to ignore such a
// notice.
TEST_F(ApertureEditorTest, AHighlightedButtonStillPushedIsIgnored)
{
    gAptUsed[1] = 0;
    bool open = false;
    run([&](HWND d) {
        // Enter on the focused button sends its click while it still looks pushed.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(cid(1, AED_COL_BUTTON), BN_CLICKED),
                     (LPARAM)GetDlgItem(d, cid(1, AED_COL_BUTTON)).id);
        open = IsWindowVisible(d) != 0;
        press(d, IDCANCEL);
    });
    EXPECT_TRUE(open) << "no picker was opened (none was answered)";
}

TEST_F(ApertureEditorTest, ThePickerSetsTheTypeAndCompletesTheRow)
{
    later([](HWND picker) {
        // Index 10 is Poin, the last of the eleven shapes. Setting the selection sends no notice
        // to the dialog, so the double click that accepts it has to be sent separately.
        SendDlgItemMessageA(picker, AED_ID_TYPE_LIST, LB_SETCURSEL, 10, 0);
        SendMessageA(picker, WM_COMMAND, MAKEWPARAM(AED_ID_TYPE_LIST, LBN_DBLCLK),
                     (LPARAM)GetDlgItem(picker, AED_ID_TYPE_LIST).id);
    });
    std::vector<std::string> row;
    run([&](HWND d) {
        press(d, cid(8, AED_COL_BUTTON));
        // The picker has closed by now, so the row already shows the shape and the zero sizes that
        // the completion filled in.
        row = {itemText(d, cid(8, AED_COL_TYPE)), itemText(d, cid(8, AED_COL_X)),
               itemText(d, cid(8, AED_COL_Y))};
        press(d, IDCANCEL);
    });
    EXPECT_EQ(row, (std::vector<std::string>{"Poin", "0.0000000", "0.0000000"}));
}

// Two pickers open in turn, first for D16 and then for D15. Confirming the preselected "Custom"
// must leave the row alone, while "<Clear>" empties it.
TEST_F(ApertureEditorTest, ThePickerOnACustomRowOffersCustomAndClear)
{
    std::vector<std::string> listed;
    later([&](HWND picker) {
        listed = vtsupport::listItems(GetDlgItem(picker, AED_ID_TYPE_LIST));
        press(picker, IDOK);  // "Custom" is selected: the row stays
    });
    later([&](HWND picker) {
        // The selection is set by message, which raises no notice, so the change is reported by
        // hand before OK is pressed.
        SendDlgItemMessageA(picker, AED_ID_TYPE_LIST, LB_SETCURSEL, 1, 0);
        SendMessageA(picker, WM_COMMAND, MAKEWPARAM(AED_ID_TYPE_LIST, LBN_SELCHANGE),
                     (LPARAM)GetDlgItem(picker, AED_ID_TYPE_LIST).id);
        press(picker, IDOK);
    });
    std::string kept, cleared;
    // In a Custom record sizeY is not a size but the number of the custom aperture, counted from
    // 0. Storing the page must not overwrite it with a value read from the row's empty Y field.
    int customEntry = record(6).sizeY;
    int keptEntry = -1;
    bool d15Used = true;
    run([&](HWND d) {
        press(d, cid(6, AED_COL_BUTTON));
        kept = itemText(d, cid(6, AED_COL_TYPE));
        press(d, cid(5, AED_COL_BUTTON));
        cleared = itemText(d, cid(5, AED_COL_TYPE));
        press(d, AED_ID_DOWN);  // stores the page
        keptEntry = record(6).sizeY;
        d15Used = record(5).inUse != 0;
        press(d, IDCANCEL);
    });
    EXPECT_EQ(listed, (std::vector<std::string>{"Custom", "<Clear>"}));
    EXPECT_EQ(kept, "Custom");
    EXPECT_EQ(cleared, "") << "<Clear> empties the row";
    EXPECT_FALSE(d15Used);
    EXPECT_EQ(customEntry, 1) << "D16 names the second custom aperture";
    EXPECT_EQ(keptEntry, customEntry) << "storing a Custom row keeps its custom aperture";
}

// What decides is the record behind the row, not the text in it. The caption tells the two dialogs
// apart: the picker is called "Types", the extended table "D-code" and a number.
TEST_F(ApertureEditorTest, OnlyADcPointerRecordOpensTheExtendedTable)
{
    // A row that reads "Extended" (completed from "DCPointer") or a name of no shape, over a
    // record that is no DCPointer, opens the picker.
    std::vector<std::string> captions;
    // One answer for each of the two buttons pressed below; both dialogs are cancelled, so no row
    // is changed by a pick.
    for (int k = 0; k < 2; ++k)
        later([&](HWND picker) {
            char caption[64] = "";
            GetWindowTextA(picker, caption, sizeof caption);
            captions.push_back(caption);
            press(picker, IDCANCEL);
        });
    run([&](HWND d) {
        put(d, cid(8, AED_COL_TYPE), "DCPointer");
        // Leaving the field completes the text to "Extended", while the record in the table stays
        // without a pointer.
        leave(d);
        press(d, cid(8, AED_COL_BUTTON));
        SetDlgItemTextA(d, cid(9, AED_COL_TYPE), "Foo");  // not completed: it never had the focus
        press(d, cid(9, AED_COL_BUTTON));
        press(d, IDCANCEL);
    });
    EXPECT_EQ(captions, (std::vector<std::string>{"Types", "Types"}));
}

TEST_F(ApertureEditorTest, ClearAllThenCancelGivesEveryRecordBack)
{
    // Taken before the editor opens, as the reference for the comparison of all slots after
    // Cancel.
    std::vector<std::string> before = recordBytes();
    int extended = 0;
    for (int slot = APT_EXT_FIRST; slot < gExtApertureEnd; ++slot) extended += gApertureTable[slot] ? 1 : 0;
    // Makes sure that the file really brought extended records; without them the comparison at the
    // end would say nothing about that part of the table.
    ASSERT_EQ(extended, 5);
    bool emptied = false, rowEmpty = false;
    run([&](HWND d) {
        press(d, AED_ID_CLEAR_ALL);
        rowEmpty = itemText(d, cid(0, AED_COL_TYPE)).empty();
        // Slots 0, 490 and 9985 are D10, D500 and D9995: one on the page shown and two far from
        // it.
        emptied = record(0).inUse == 0 && record(490).inUse == 0 && record(9985).inUse == 0;
        // An extended record edited on the way.
        aptSetRecord(HWND(), extSlotOfId(10005), "Round", 0.5, 0.5, nullptr);
        // Paging stores the emptied page as well, so Cancel has to undo both the clearing and this
        // store.
        press(d, AED_ID_DOWN);
        press(d, IDCANCEL);
    });
    EXPECT_TRUE(rowEmpty);
    EXPECT_TRUE(emptied) << "every slot D10 to D9999, not only the page";
    EXPECT_EQ(recordBytes(), before) << "every record byte for byte, extended ones included";
}

TEST_F(ApertureEditorTest, OkAsksAndWritesTheFile)
{
    // Queued before the editor runs, because OK asks its question inside the click.
    tdAnswerNextMessageBox(IDOK);
    run([&](HWND d) {
        put(d, cid(1, AED_COL_X), "0.07");
        put(d, cid(1, AED_COL_Y), "0.07");
        leave(d);
        press(d, IDOK);
    });
    ASSERT_EQ(tdMessageBoxes().size(), 1u);
    EXPECT_EQ(tdMessageBoxes()[0].text, "Do you wish to save changes?");
    EXPECT_EQ(tdMessageBoxes()[0].caption, "Aperture");
    // The low four bits of the type hold the set of buttons; the mask drops the icon and other
    // flags.
    EXPECT_EQ(tdMessageBoxes()[0].type & 0xF, (UINT)MB_OKCANCEL);
    EXPECT_EQ(gAppAptEditSaved, 1);
    std::string file = vtsupport::readFile(aptPath);
    // The new size appears twice in the line, once after the D-code and again behind the shape
    // name, so both places must follow the edit.
    EXPECT_NE(file.find("D11 0.0700000 d Square 0.0700000 0.0700000"), std::string::npos) << file;
    EXPECT_EQ(gHelpContext, 119);
}

TEST_F(ApertureEditorTest, AnswerOtherThanOkKeepsTheEditorOpen)
{
    tdAnswerNextMessageBox(IDCANCEL);
    bool open = false;
    // The file is kept as it was before, to show that declining the question writes nothing.
    std::string file = vtsupport::readFile(aptPath);
    run([&](HWND d) {
        press(d, IDOK);
        open = IsWindowVisible(d) != 0;
        // The editor is still open after the declined question, so the script has to close it or
        // run() would not return.
        press(d, IDCANCEL);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(gAppAptEditSaved, 0);
    EXPECT_EQ(vtsupport::readFile(aptPath), file);
}

namespace {
// Each write case sets this before it installs failingWrite. It lives outside the test because the
// write function is a plain function without captures.
DWORD gSeamError = 0;
BOOL failingWrite(HANDLE, const void *, DWORD)
{
    // The return value says just that the write failed; the last error is what lets the editor
    // tell a full disk from another failure.
    SetLastError(gSeamError);
    return FALSE;
}
}  // namespace

// Each case makes the save fail in another way and expects its own message. After that the editor
// must still show the edit, and Cancel must restore the table, the keyword database and the help
// context, with the file untouched.
TEST_F(ApertureEditorTest, AFailedSaveKeepsTheEditorOpenAndCancelRestores)
{
    struct Case {
        const char *name;
        // Run after the fresh SetUp of its case, since TearDown puts back the write function and
        // SetUp opens the database anew.
        std::function<void()> arrange;
        const char *message;
    } cases[] = {
        {"read-only file", [this] { chmod(aptPath.c_str(), 0444); },
         "Error: Aperture file cannot be overwritten."},
        {"disk full",
         [] {
             gSeamError = ERROR_DISK_FULL;
             gKdbWriteSeam = failingWrite;
         },
         "Error: Disk is full. Can't save Aperture file."},
        {"other failure",
         [] {
             gSeamError = ERROR_ACCESS_DENIED;
             gKdbWriteSeam = failingWrite;
         },
         "Error: Can't save aperture file."},
        {"no database",
         [] {
             kdbClose(gAptDb);
             gAptDb = -1;
         },
         "Error: Aperture data not loaded into memory."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new directory, table and message box log, so the count of two
        // boxes below holds for that case alone.
        TearDown();
        SetUp();
        std::string file = vtsupport::readFile(aptPath);
        c.arrange();
        // Two answers: the first for the question whether to save, the second for the error box
        // that follows it.
        tdAnswerNextMessageBox(IDOK);
        tdAnswerNextMessageBox(IDOK);
        bool open = false;
        std::string shown;
        run([&](HWND d) {
            put(d, cid(0, AED_COL_X), "0.02");
            leave(d);
            press(d, IDOK);
            open = IsWindowVisible(d) != 0;
            shown = itemText(d, cid(0, AED_COL_X));
            press(d, IDCANCEL);
        });
        ASSERT_EQ(tdMessageBoxes().size(), 2u);
        EXPECT_EQ(tdMessageBoxes()[1].text, c.message);
        EXPECT_EQ(tdMessageBoxes()[1].caption, "Aperture");
        EXPECT_TRUE(open) << "the editor stays open after the box";
        EXPECT_EQ(shown, "0.02") << "with the edited table";
        // 0.01 inch is 100000 units, the size of D10 in the file, where the edit had asked for
        // 0.02.
        EXPECT_EQ(record(0).sizeX, 100000) << "Cancel gave the table back";
        EXPECT_EQ(gAppAptEditSaved, 0);
        EXPECT_EQ(vtsupport::readFile(aptPath), file);
        EXPECT_EQ(gHelpContext, 119);
        // The "no database" case has closed it, so there is no keyword to read back.
        if (gAptDb >= 0) {
            // The keyword database follows the table back, so that a later save writes no edit.
            char key[] = "D10";
            char value[APT_LINE_VALUE_BYTES] = "";
            KeywordItem item = {key, 0, value, sizeof value, 0, nullptr, 0};
            kdbGetItems(gAptDb, &item, 1);
            // The stored line ends in a blank, which is part of the comparison.
            EXPECT_STREQ(value, "0.0100000 d Round 0.0100000 0.0100000 ");
        }
    }
}

namespace {
// Number of allocations that still succeed. With 4, the first four calls return memory and the
// fifth an empty handle.
int gAllocsLeft = 0;
std::vector<HGLOBAL> gAllocated;
HGLOBAL failingAlloc(size_t bytes)
{
    // Tested before it is lowered, so a count of 0 already refuses the call.
    if (gAllocsLeft-- <= 0) return HGLOBAL();
    HGLOBAL h = aptAllocRecord(bytes);
    // The handles are remembered so that the test can ask afterwards whether the editor released
    // the copies it had made.
    gAllocated.push_back(h);
    return h;
}
}  // namespace

TEST_F(ApertureEditorTest, ABackupThatCannotBeHadEndsTheEditorWithTheTableUnchanged)
{
    std::vector<std::string> before = recordBytes();
    gAllocsLeft = 4;
    gAllocated.clear();
    gAedBackupAlloc = failingAlloc;
    // No script: the dialog ends before it is shown.
    aedInstallDrillHooks();
    // Called directly and not through run(), which would leave a script in the queue that no
    // dialog ever takes.
    aedShowAptDlgBox(HWND(), settings.c_str());
    EXPECT_EQ(recordBytes(), before);
    EXPECT_EQ(gHelpContext, 119);
    ASSERT_EQ(gAllocated.size(), 4u);
    // A freed handle reports size 0, so any other size here means that a copy was left behind when
    // the backup was given up.
    for (HGLOBAL h : gAllocated) EXPECT_EQ(GlobalSize(h), 0u) << "the copies made were freed";
    EXPECT_EQ(gAppAptEditSaved, 0);
}

TEST_F(ApertureEditorTest, PreservedApertureFileGreysOk)
{
    // Set before the editor opens, as OK is greyed while the dialog is set up; TearDown clears the
    // option again.
    gOptPreserveApt = 1;
    bool ok = true;
    run([&](HWND d) {
        ok = enabled(d, IDOK);
        press(d, IDCANCEL);
    });
    EXPECT_FALSE(ok);
}

// ---- Extended D-code table -----------------------------------------------------------------

TEST_F(ApertureEditorTest, TheExtendedTableShowsTheRecordsItsListNames)
{
    struct Seen {
        std::string caption;
        std::vector<std::vector<std::string>> rows;
        bool paging = true, hiddenShown = true, buttonThree = true;
        LRESULT typeLimit = 0;
    } seen;
    // Kept before the dialog opens, so that the record can be compared as a whole after Esc.
    ApertureRecord square = record(extSlotOfId(10005));
    later([&](HWND x) {
        char caption[64];
        GetWindowTextA(x, caption, sizeof caption);
        seen.caption = caption;
        for (int r = 0; r < 3; ++r)
            seen.rows.push_back({itemText(x, cid(r, AED_COL_BUTTON)), itemText(x, cid(r, AED_COL_TYPE)),
                                 itemText(x, cid(r, AED_COL_X)), itemText(x, cid(r, AED_COL_Y))});
        // True if even one paging control is enabled, so the single check below covers the scroll
        // bar and all four buttons.
        seen.paging = enabled(x, AED_ID_SCROLL) || enabled(x, AED_ID_UP) || enabled(x, AED_ID_DOWN) ||
                      enabled(x, AED_ID_HOME) || enabled(x, AED_ID_END);
        seen.hiddenShown = IsWindowVisible(GetDlgItem(x, cid(0, AED_COL_TOOL))) != 0;
        seen.buttonThree = enabled(x, cid(2, AED_COL_BUTTON));
        seen.typeLimit = SendDlgItemMessageA(x, cid(0, AED_COL_TYPE), EM_GETLIMITTEXT, 0, 0);
        // Edited, then Esc: the page is not stored.
        put(x, cid(0, AED_COL_X), "0.5");
        put(x, cid(0, AED_COL_TYPE), "Round");
        // The focus leaves the edited row for a button outside the rows, so no choice box comes
        // up, and the Esc that follows meets a page with unsaved edits.
        enter(x, AED_ID_CLEAR_LINE);
        tdKeyPress(VK_ESCAPE);
    });
    run([&](HWND d) {
        // Row 4 is D14. Its record is a DCPointer, so its button opens the extended table instead
        // of the shape picker.
        press(d, cid(4, AED_COL_BUTTON));  // D14, an Extended row
        press(d, IDCANCEL);
    });
    EXPECT_EQ(seen.caption, "D-code 14");
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(seen.rows, (Rows{{"1", "Square", "0.0100000", "0.0100000"},
                               {"2", "Round", "0.0200000", "0.0200000"},
                               {"", "", "", ""}}))
        << "the entry naming a missing id has no row";
    EXPECT_FALSE(seen.paging) << "three entries: no paging";
    EXPECT_FALSE(seen.hiddenShown);
    EXPECT_FALSE(seen.buttonThree);
    EXPECT_EQ(seen.typeLimit, 63);
    ApertureRecord after = record(extSlotOfId(10005));
    // Compares the whole record, so a change to any of its fields would show, not just one to the
    // size or shape.
    EXPECT_EQ(std::memcmp(&after, &square, sizeof after), 0) << "Esc changed nothing on that page";
}

TEST_F(ApertureEditorTest, TheListOfPairsShowsOneRowPerRecordFound)
{
    // A DCPointer in memory over the pairs 1,5 and 2,7 and an id without a record.
    aptFreeTables();
    aptClearTables();
    // Puts the end back to the first extended slot, so that the two records added below are the
    // only ones the list can find.
    gExtApertureEnd = APT_EXT_FIRST;
    for (int id : {5, 7}) {
        int slot = gExtApertureEnd++;
        aptSetRecord(HWND(), slot, "Round", 0.001 * id, 0.001 * id, nullptr);
        GlobalLockGuard lock(gApertureTable[slot]);
        // The list refers to a record by this id. In the pair 1,5 the first number labels the row
        // and the second is the id looked up.
        static_cast<ApertureRecord *>(lock.get())->tool = id;
    }
    aptSetRecord(HWND(), 0, "Extended", 0, 0, nullptr);
    {
        GlobalLockGuard lock(gApertureTable[0]);
        // The record holds an index into the string table, not the text, so the list has to be
        // added there first.
        static_cast<ApertureRecord *>(lock.get())->stringIndex =
            aptAddString(HWND(), "1,5;2,7;9,8;", &gAptStrings);
    }
    // The count covers all three pairs, 9,8 included, although no record has id 8. Rows appear
    // only for records found, so the buttons read 1, 2 and nothing.
    EXPECT_EQ(aedCountExtEntries("1,5;2,7;9,8;"), 3);
    std::vector<std::string> buttons;
    later([&](HWND x) {
        for (int r = 0; r < 3; ++r) buttons.push_back(itemText(x, cid(r, AED_COL_BUTTON)));
        press(x, IDOK);
    });
    run([&](HWND d) {
        press(d, cid(0, AED_COL_BUTTON));
        press(d, IDCANCEL);
    });
    EXPECT_EQ(buttons, (std::vector<std::string>{"1", "2", ""}));
}

TEST_F(ApertureEditorTest, OkOfTheExtendedTableShowsTheFailingEntry)
{
    std::vector<Box> boxes;
    std::string rowButton;
    bool stayed = false;
    int closedWith = 0;
    later([&](HWND x) {
        // This OK opens the choice box, which the answer queued next resolves by switching X and
        // Y. The table then stays open with the failing entry in view, and a second OK is needed.
        press(x, IDOK);
        stayed = IsWindowVisible(x) != 0;
        rowButton = itemText(x, cid(3, AED_COL_BUTTON));
        press(x, IDOK);
        closedWith = IsWindowVisible(x) ? 0 : 1;
    });
    // Queued after the script of the extended table, because the box opens from within that table.
    later(boxAnswer(boxes, 1));  // switch X and Y
    ApertureRecord donut{};
    run([&](HWND d) {
        press(d, cid(7, AED_COL_BUTTON));  // D17: five entries
        // Read before the editor is cancelled, since Cancel would put back the sizes in their
        // faulty order.
        donut = record(extSlotOfId(10009));
        press(d, IDCANCEL);
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Layer 4 Code X cannot be smaller than Y in Donut.");
    EXPECT_EQ(boxes[0].choices,
              (std::vector<std::string>{"Edit Layer 4", "Switch Layer 4 X and Y values", "Clear Layer 4"}));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(rowButton, "4") << "the failing entry at position 3 is row 3";
    EXPECT_EQ(closedWith, 1) << "the second OK finds the switched sizes good";
    EXPECT_EQ(donut.sizeX, 300000);
    EXPECT_EQ(donut.sizeY, 100000);
}

// In the main editor "DCPointer" becomes "Extended". Here the same text is matched by its
// beginning alone and ends as Donut, so no pointer can be typed into the extended table.
TEST_F(ApertureEditorTest, TheExtendedTableCompletesByPrefixOnly)
{
    std::string shown;
    later([&](HWND x) {
        put(x, cid(0, AED_COL_TYPE), "DCPointer");
        leave(x);
        shown = itemText(x, cid(0, AED_COL_TYPE));
        tdKeyPress(VK_ESCAPE);
    });
    run([&](HWND d) {
        press(d, cid(4, AED_COL_BUTTON));
        press(d, IDCANCEL);
    });
    EXPECT_EQ(shown, "Donut");
}

TEST_F(ApertureEditorTest, TheExtendedTableWritesOnlyTheRecordsItShowed)
{
    std::vector<std::string> before = recordBytes();
    ApertureRecord d22{}, round{};
    later([&](HWND x) {
        // A slot outside the extended records in row 0's hidden text.
        SetDlgItemTextA(x, cid(0, AED_COL_TOOL), "12");
        put(x, cid(0, AED_COL_X), "0.3");
        put(x, cid(1, AED_COL_X), "0.04");
        leave(x);
        // Stores the page directly, because Esc closes the table without storing and would hide
        // what the rows do.
        aedSaveExtRows(x);
        // The result is not checked: the slot has no record, and the copy, zeroed at its
        // declaration, is expected to stay marked as unused.
        aptGetRecord(12, &d22);
        round = record(extSlotOfId(10007));
        tdKeyPress(VK_ESCAPE);
    });
    run([&](HWND d) {
        press(d, cid(4, AED_COL_BUTTON));
        press(d, IDCANCEL);
    });
    EXPECT_EQ(d22.inUse, 0) << "D22 has no record and got none";
    // Row 1 kept its own slot, so its new X of 0.04 is stored as 400000, even though row 0 on the
    // same page was refused.
    EXPECT_EQ(round.sizeX, 400000) << "the row of a record the page showed is stored";
    EXPECT_EQ(recordBytes(), before) << "Cancel of the editor restores the extended records";
}
