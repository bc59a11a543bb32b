// The Gerber settings dialog: its template, the header conversions, and the dialog run in
// normal and continue mode on an aperture file (save, save as, cancel, abort, read-only).
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "tests/viewer_app/app_test_util.h"
#include "viewer/app/gerber_settings.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/loader.h"

namespace {

using vtsupport::TempDir;

// Fills the eight aperture header strings in one call, each through appCopy with the size of its
// own buffer. The strings are globals shared by the tests, so a test that depends on them sets
// them all here instead of inheriting what an earlier one left.
void setHeader(const char *units, const char *format, const char *lead, const char *trail, const char *cr,
               const char *arcres, const char *cirang, const char *absolute)
{
    appCopy(gAptUnits, sizeof gAptUnits, units);
    appCopy(gAptFormat, sizeof gAptFormat, format);
    appCopy(gAptSuppressLeading, sizeof gAptSuppressLeading, lead);
    appCopy(gAptSuppressTrailing, sizeof gAptSuppressTrailing, trail);
    appCopy(gAptSuppressCr, sizeof gAptSuppressCr, cr);
    appCopy(gAptArcRes, sizeof gAptArcRes, arcres);
    appCopy(gAptCirAng, sizeof gAptCirAng, cirang);
    appCopy(gAptAbsolute, sizeof gAptAbsolute, absolute);
}

TEST(GerberSettingsTemplate, LaysOutCleanly)
{
    // The check returns one string per problem, and each is added as a failure of its own, so a
    // single run lists them all. An empty vector passes.
    const std::vector<std::string> problems = winCheckDialogTemplate(gsetTemplate());
    for (const std::string &p : problems) ADD_FAILURE() << p;
    EXPECT_STREQ(gsetTemplate()->name, "OptionDlgBox");
    EXPECT_STREQ(gsetTemplate()->caption, "Gerber Settings");
}

// One header and the dialog state expected from it: units to absolute are the input in setHeader's
// order, unit to arc the result. In zero, 0 is no suppression, 1 leading and 2 trailing.
struct LoadCase {
    const char *name;
    const char *units, *format, *lead, *trail, *cr, *arcres, *cirang, *absolute;
    const char *unit;
    const char *fmt;
    int zero, suppressCr, circular360, absoluteMode;
    const char *arc;
};

TEST(GerberSettingsState, FromHeader)
{
    // The rows fix how loose header text is read. Blanks inside a number are dropped, so " 3 .5"
    // gives "3.5" and "1 2" gives "12". Leading wins when both suppressions are on. Unknown words
    // go different ways: "maybe" leaves suppressCr at 1 and "x" leaves circular360 at 1, while
    // "of" leaves absolute at 0. For cirang, both "90" and "99" give 0.
    const LoadCase cases[] = {
        {"inch leading", "inch", "2.4", "on", "off", "on", "9.0", "360", "on", "INCH", "2.4", 1, 1, 1, 1,
         "9.0"},
        {"mm trailing", "mm", " 3 .5", "off", "on", "off", "1 2", "90", "off", "MM", "3.5", 2, 0, 0, 0, "12"},
        {"both suppressions show leading", "inch", "2.4", "on", "on", "on", "9", "360", "on", "INCH", "2.4",
         1, 1, 1, 1, "9"},
        {"none", "inch", "2.4", "off", "off", "maybe", "9", "x", "of", "INCH", "2.4", 0, 1, 1, 0, "9"},
        {"cirang starting 9", "inch", "2.4", "off", "off", "on", "9", "99", "on", "INCH", "2.4", 0, 1, 0, 1,
         "9"},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        setHeader(c.units, c.format, c.lead, c.trail, c.cr, c.arcres, c.cirang, c.absolute);
        gsetLoadDialogState();
        EXPECT_STREQ(gGsetState.unit, c.unit);
        EXPECT_STREQ(gGsetState.format, c.fmt);
        EXPECT_EQ(gGsetState.zeroSuppression, c.zero);
        EXPECT_EQ(gGsetState.suppressCr, c.suppressCr);
        EXPECT_EQ(gGsetState.circular360, c.circular360);
        EXPECT_EQ(gGsetState.absolute, c.absoluteMode);
        EXPECT_STREQ(gGsetState.arcRes, c.arc);
    }
}

TEST(GerberSettingsState, ToHeader)
{
    // The header is emptied first, so the values checked below can only come from the store.
    setHeader("", "", "", "", "", "", "", "");
    // The initialiser is positional and follows the field order of GsetDialogState: the 1 selects
    // leading suppression and the 0 after it switches suppressCr off. Reordering the fields would
    // change what these tests mean.
    gGsetState = GsetDialogState{"MM", "3.5", 1, 0, "12.5", 0, 0};
    gsetStoreDialogState();
    EXPECT_STREQ(gAptUnits, "mm");
    EXPECT_STREQ(gAptFormat, "3.5");
    EXPECT_STREQ(gAptSuppressLeading, "on");
    EXPECT_STREQ(gAptSuppressTrailing, "off");
    EXPECT_STREQ(gAptSuppressCr, "off");
    EXPECT_STREQ(gAptArcRes, "12.5");
    EXPECT_STREQ(gAptCirAng, "90");
    EXPECT_STREQ(gAptAbsolute, "off");
    // The second state reverses the choices over the strings the first one left. Leading was "on",
    // so the store has to write "off" there as well as "on" for trailing.
    gGsetState = GsetDialogState{"INCH", "2.4", 2, 1, "9", 1, 1};
    gsetStoreDialogState();
    EXPECT_STREQ(gAptUnits, "inch");
    EXPECT_STREQ(gAptSuppressLeading, "off");
    EXPECT_STREQ(gAptSuppressTrailing, "on");
    EXPECT_STREQ(gAptCirAng, "360");
    EXPECT_STREQ(gAptAbsolute, "on");
}

TEST(GerberSettingsState, ArcResolutionText)
{
    // The function returns the number and also rewrites the text. Values below 0.9 are raised to
    // it, as are empty and negative input; 0.5 gives "0.9". Trailing zeros and blanks go, so
    // "12.50000" becomes "12.5", while "1.0000000001" keeps all ten decimals.
    struct {
        const char *in;
        const char *out;
        double value;
    } cases[] = {{"0.5", "0.9", 0.9},       {"12.50000", "12.5", 12.5},
                 {" 3 . 25", "3.25", 3.25}, {"0.9", "0.9", 0.9},
                 {"", "0.9", 0.9},          {"-4", "0.9", 0.9},
                 {"45", "45", 45.0},        {"1.0000000001", "1.0000000001", 1.0000000001}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.in);
        // The text is rewritten in place, so each case works on a writable copy and not on the
        // literal.
        char text[128];
        appCopy(text, sizeof text, c.in);
        EXPECT_DOUBLE_EQ(gsetNormaliseArcRes(text, sizeof text), c.value);
        EXPECT_STREQ(text, c.out);
    }
}

TEST(GerberSettingsState, ParseDcode)
{
    // Kind 1 is a number with a D in either case, 2 a bare number and 0 a rejected text. The
    // number runs from 10 to 999, and a leading zero is refused: "D010" gives 0 although its value
    // is 10.
    struct {
        const char *text;
        int kind;
    } cases[] = {{"D10", 1},  {"d999", 1}, {"10", 2}, {"999", 2}, {"D9", 0},   {"D1000", 0}, {"D010", 0},
                 {"D10x", 0}, {"", 0},     {"D", 0},  {"x10", 0}, {"1000", 0}, {"-10", 0}};
    for (auto &c : cases) EXPECT_EQ(gsetParseDcode(c.text), c.kind) << c.text;
}

// The dialog on a copy of the small fixture's aperture file.
class GerberSettingsDialogTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        apptest::resetApp(cfg.path());
        appRegisterResources(HINSTANCE());
        apt = dir.file("small.apt");
        vtsupport::writeFile(apt, vtsupport::readFile(apptest::fixture("small.apt")));
        // The globals are put back to "no file, no database" before the open. -1 marks a database
        // that is not open, and TearDown closes only handles from 0 up.
        gAptFileState = 0;
        gAptDb = -1;
        ASSERT_EQ(aptOpenFile(HWND(), gSettingsIniPath, apt.c_str()), 1);
        aptLoadTable(HWND(), gSettingsIniPath);  // as Display loads it; may complete the header
        // Taken after the table is loaded, because that step may write the file itself. A copy
        // read earlier could differ from the file even when the dialog saved nothing, and the
        // unchanged-file checks would fail.
        original = vtsupport::readFile(apt);
    }
    // Releases the tables and the database before the base fixture is torn down, and clears
    // gOptPreserveApt, which two tests set. gGbrSettingsContinue is not reset here, so each dialog
    // test sets the mode it needs.
    void TearDown() override
    {
        aptFreeTables();
        aptClearTables();
        if (gAptDb >= 0) kdbClose(gAptDb);
        gAptDb = -1;
        gAptFileState = 0;
        gOptPreserveApt = 0;
        TdTest::TearDown();
    }

    static std::string text(HWND dialog, int id)
    {
        char buf[128];
        GetDlgItemTextA(dialog, id, buf, sizeof buf);
        return buf;
    }
    static bool visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != 0; }
    static void select(HWND dialog, int id, const char *entry)
    {
        // WPARAM(-1) searches from the top of the list, and the match is on the beginning of an
        // entry, so the text given must not also begin an earlier one.
        SendDlgItemMessageA(dialog, id, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(entry));
    }

    TempDir cfg, dir;
    std::string apt, original;
};

TEST_F(GerberSettingsDialogTest, ContinueModeSavesAndGoesOn)
{
    gGbrSettingsContinue = 1;
    gGbrSettingsAborted = 1;  // cleared when the dialog opens
    // The answer is queued before the dialog opens, because the call that shows it returns only
    // after a button has ended it. Checks on the controls therefore have to run inside the
    // handler.
    tdAnswerNextDialog([](HWND d) {
        EXPECT_EQ(text(d, IDOK), "&Continue");
        EXPECT_FALSE(visible(d, GSET_ID_SAVE_AS));
        EXPECT_FALSE(visible(d, IDCANCEL));
        EXPECT_TRUE(visible(d, GSET_ID_ABORT));
        EXPECT_EQ(text(d, GSET_ID_UNIT), "INCH");
        EXPECT_EQ(text(d, GSET_ID_FORMAT), "2.4");
        EXPECT_EQ(text(d, GSET_ID_MODE), "Absolute");
        EXPECT_EQ(text(d, GSET_ID_CIRCULAR), "360");
        select(d, GSET_ID_ZERO, "Trailing");
        select(d, GSET_ID_UNIT, "MM");
        // 0.5 lies under the lowest resolution, so the header string, gArcResolution and the saved
        // file must all end at 0.9.
        SetDlgItemTextA(d, GSET_ID_ARCRES, "0.5");
        SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(gsetShowOptionDlgBox(HWND()), IDOK);
    EXPECT_EQ(gGbrSettingsAborted, 0);
    EXPECT_STREQ(gAptSuppressTrailing, "on");
    EXPECT_STREQ(gAptSuppressLeading, "off");
    EXPECT_STREQ(gAptUnits, "mm");
    EXPECT_STREQ(gAptArcRes, "0.9");
    EXPECT_DOUBLE_EQ(gArcResolution, 0.9);
    std::string saved = vtsupport::readFile(apt);
    EXPECT_NE(saved, original);
    EXPECT_NE(saved.find("APTUNITS mm"), std::string::npos) << saved;
    EXPECT_NE(saved.find("ARCRES 0.9"), std::string::npos) << saved;
    EXPECT_NE(saved.find("D11"), std::string::npos) << saved;  // the apertures stay
}

TEST_F(GerberSettingsDialogTest, AbortDropsTheJobAndSavesNothing)
{
    gGbrSettingsContinue = 1;
    tdAnswerNextDialog([](HWND d) {
        select(d, GSET_ID_ZERO, "Trailing");
        SendMessageA(d, WM_COMMAND, GSET_ID_ABORT, 0);
    });
    // Abort and the read-only case below both return 0; gGbrSettingsAborted is what tells a
    // dropped job from one that goes on without saving.
    EXPECT_EQ(gsetShowOptionDlgBox(HWND()), 0);
    EXPECT_EQ(gGbrSettingsAborted, 1);
    EXPECT_EQ(vtsupport::readFile(apt), original);
}

TEST_F(GerberSettingsDialogTest, ReadOnlyApertureFileInContinueModeIsNotSaved)
{
    gGbrSettingsContinue = 1;
    gOptPreserveApt = 1;
    tdAnswerNextDialog([](HWND d) {
        select(d, GSET_ID_ZERO, "Trailing");
        SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(gsetShowOptionDlgBox(HWND()), 0);
    EXPECT_EQ(gGbrSettingsAborted, 0);  // the job is opened
    EXPECT_EQ(vtsupport::readFile(apt), original);
}

TEST_F(GerberSettingsDialogTest, NormalModeButtons)
{
    gGbrSettingsContinue = 0;
    gOptPreserveApt = 1;
    tdAnswerNextDialog([](HWND d) {
        EXPECT_EQ(text(d, IDOK), "&Save");
        EXPECT_TRUE(visible(d, GSET_ID_SAVE_AS));
        EXPECT_TRUE(visible(d, IDCANCEL));
        EXPECT_FALSE(visible(d, GSET_ID_ABORT));
        // With the aperture file preserved both ways of saving are disabled, yet the buttons stay
        // visible, so Cancel is the way out used here.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, GSET_ID_SAVE_AS)));
        char caption[128];
        GetWindowTextA(d, caption, sizeof caption);
        EXPECT_NE(std::string(caption).find("small.apt"), std::string::npos) << caption;
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(gsetShowOptionDlgBox(HWND()), 0);
    EXPECT_EQ(vtsupport::readFile(apt), original);
}

TEST_F(GerberSettingsDialogTest, SaveAsWritesTheNewFileAndCancelStays)
{
    gGbrSettingsContinue = 0;
    std::string other = dir.file("other.apt");
    // The first file dialog is answered as cancelled. A result serves the next dialog only, so the
    // handler sets another before it presses Save As again.
    tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, false, "");
    tdAnswerNextDialog([&](HWND d) {
        SendMessageA(d, WM_COMMAND, GSET_ID_SAVE_AS, 0);  // cancelled: the dialog stays
        EXPECT_TRUE(IsWindow(d));
        tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, true, other);
        select(d, GSET_ID_MODE, "Incremental");
        SendMessageA(d, WM_COMMAND, GSET_ID_SAVE_AS, 0);
    });
    EXPECT_EQ(gsetShowOptionDlgBox(HWND()), IDOK);
    // After Save As the new file becomes the current aperture file. The changed mode goes there,
    // and the file opened first keeps its contents.
    EXPECT_STREQ(gAptPath, other.c_str());
    EXPECT_STREQ(gAptAbsolute, "off");
    std::string saved = vtsupport::readFile(other);
    EXPECT_NE(saved.find("ABSOLUTE off"), std::string::npos) << saved;
    EXPECT_EQ(vtsupport::readFile(apt), original);
}

}  // namespace
