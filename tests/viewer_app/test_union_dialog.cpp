// Tools > Corvane in the test's process: the viewer run under the test driver on a small job,
// command 653 opening the union dialog, its controls set and its buttons pressed through the
// dialog procedure. What the dialog shows on opening, the layer suffix of the output name, the
// window text, the checks of OK (each keeps the dialog open with the values read) and the
// dialog's ends.
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>

#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/data_window.h"
#include "viewer/app/export_log.h"
#include "viewer/app/union_dialog.h"
#include "viewer/display/poly_windows.h"
#include "viewer/display/view_paint.h"

namespace {

using apptest::OpenInteractiveTest;

const char *const LINE = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\nX0Y0D02*\nX10000Y5000D01*\nM02*\n";
const char *const APT = "APTUNITS inch\nFORMAT 3.4\nSUPPRESS LEADING\nARCRES 9.0\nCIRANG 360\nABSOLUTE on\n"
                        "D10 0.0100000 d Round 0.0100000 0.0100000\n";

std::string itemText(HWND d, int id)
{
    char text[5000] = "";
    GetDlgItemTextA(d, id, text, sizeof text);
    return text;
}

bool enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; }
bool isChecked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }

// Clicks a check box or radio button as the user does: its state, then its command.
void click(HWND d, int id, bool on = true)
{
    if (id >= SIZ_ID_RS274D && id <= SIZ_ID_EGS) CheckRadioButton(d, SIZ_ID_RS274D, SIZ_ID_EGS, id);
    else if (id == SIZ_ID_USE_WINDOW || id == SIZ_ID_USE_POLYGONS)
        CheckRadioButton(d, SIZ_ID_USE_WINDOW, SIZ_ID_USE_POLYGONS, id);
    else if (id == SIZ_ID_AUTO || id == SIZ_ID_MANUAL) CheckRadioButton(d, SIZ_ID_AUTO, SIZ_ID_MANUAL, id);
    else CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED);
    SendMessageA(d, WM_COMMAND, id, 0);
}

class UnionDialogTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        if (IsSkipped()) return;
        out = dir.file("out");
        std::filesystem::create_directories(out);
        vtsupport::writeFile(dir.file("u.apt"), APT);
        vtsupport::writeFile(dir.file("line.gbr"), LINE);
    }

    // A job of n layers on the same file; shown lists the shown ones (from 1).
    std::string writeJob(int n, std::initializer_list<int> shown, const std::string &name = "u.job")
    {
        std::string job = "[General]\nlayers=";
        for (int i = 1; i <= n; ++i) job += (i > 1 ? "," : "") + ("layer" + std::to_string(i));
        job += "\naptfile=u.apt\n\n";
        for (int i = 1; i <= n; ++i) {
            bool on = false;
            for (int s : shown) on = on || s == i;
            job += "[layer" + std::to_string(i) + "]\nlayer=" + std::to_string(i) +
                   ",line.gbr\nveltolopt=" + (on ? "ON" : "OFF") + ",P,255,0,0\n\n";
        }
        vtsupport::writeFile(dir.file(name), job);
        return dir.file(name);
    }
    // The settings file with the union keys given.
    void writeSettings(const std::string &sizingKeys)
    {
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nTmpDir=" + dir.path() + "\nOutDir=" + out + "\n" + sizingKeys);
    }
    // Runs the viewer on the job; body runs once the job is up, then the viewer is closed.
    void run(const std::string &job, std::function<void()> body)
    {
        tdWhenIdle([=] {
            body();
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
        ASSERT_EQ(runViewer("\"velto\" " + job + " -274x"), 0);
    }
    static HWND open()
    {
        SendMessageA(gMainWnd, WM_COMMAND, 653, 0);
        return gSizingDlgWnd;
    }
    // OK pressed, the boxes it shows (exactly `boxes` of them) answered: a Yes/No question with
    // yesNo, any other box with OK.
    static std::vector<TdMessageBox> ok(HWND d, int boxes, int yesNo = IDNO)
    {
        auto shown = std::make_shared<std::vector<TdMessageBox>>();
        for (int i = 0; i < boxes; ++i)
            tdAnswerNextMessageBoxWith([shown, yesNo](const TdMessageBox &b) {
                shown->push_back(b);
                return (b.type & 0xF) == MB_YESNO ? yesNo : IDOK;
            });
        SendMessageA(d, WM_COMMAND, IDOK, 0);
        return *shown;
    }
    static bool stillOpen(HWND d) { return IsWindow(d) && gSizingDlgWnd == d && IsWindowVisible(d); }
    // One OK that shows one box, and whether the dialog stayed; then the dialog is cancelled.
    struct Outcome {
        TdMessageBox box;
        bool open = false;
    };
    static Outcome okOnceAndCancel(HWND d)
    {
        std::vector<TdMessageBox> b = ok(d, 1);
        Outcome o{b.empty() ? TdMessageBox{} : b[0], stillOpen(d)};
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        return o;
    }
    // The dialog stayed open with the refusal (its caption, owned by the dialog or by none), or,
    // with no refusal, every check passed up to the question about the existing output.
    static void expectRefusal(const Outcome &o, const char *refusal, const char *caption, bool owned)
    {
        EXPECT_TRUE(o.open);
        if (refusal) {
            EXPECT_EQ(o.box.text, refusal);
            EXPECT_EQ(o.box.caption, caption);
            EXPECT_EQ(bool(o.box.owner), owned);
        } else {
            EXPECT_EQ(o.box.text.rfind("Proceeding will destroy original file:", 0), 0u) << o.box.text;
        }
    }
    // The output file made to exist, so that OK ends at its question (answered No) once every
    // check before it passed.
    static void holdAtOutputQuestion(HWND d) { vtsupport::writeFile(itemText(d, SIZ_ID_OUTPUT_NAME), "old"); }
    static std::string destroyQuestion(HWND d)
    {
        return "Proceeding will destroy original file:\r\n" + itemText(d, SIZ_ID_OUTPUT_NAME) +
               "\r\n\r\n  Do you wish to continue?";
    }

    std::string out;
};

TEST(UnionDialogTemplate, LayoutIsTidy)
{
    for (const std::string &p : winCheckDialogTemplate(sizSizingTemplate())) ADD_FAILURE() << p;
}

// Two shown layers: Cutlines checked and disabled whatever was stored; the rest from the
// settings; the run log open and the snapshot taken.
TEST_F(UnionDialogTest, OpeningShowsTheSettings)
{
    writeSettings("sizing_cutlines=0\nsizing_sizingvalue=0.25\nsizing_maxpoints=150\nsizing_outputtype=0\n"
                  "sizing_fillon=0\nsizing_dcode=12\nsizing_reversal=1\nsizing_xmargin=0.5\n");
    const std::string job = writeJob(2, {1, 2});
    std::map<std::string, std::string> shown;
    bool cutChecked = false, cutEnabled = true, logOpen = false, marginOn = false, dcodeOn = false;
    bool holeOn = true, nxOn = true, polyOn = true, windowOn = false;
    int snapshotCut = -1, storedCut = -1;
    std::vector<std::string> combo;
    run(job, [&] {
        HWND d = open();
        ASSERT_TRUE(d);
        cutChecked = isChecked(d, SIZ_ID_CUTLINES);
        cutEnabled = enabled(d, SIZ_ID_CUTLINES);
        storedCut = gSizing.cutlines;
        snapshotCut = gSizingSnapshot.cutlines;
        logOpen = gExecLog != nullptr && vtsupport::exists(std::string(gWorkDir) + "/execcall.log");
        for (auto [key, id] : std::initializer_list<std::pair<const char *, int>>{
                 {"caption", 0},
                 {"sizing", SIZ_ID_SIZING},
                 {"max points", SIZ_ID_MAX_POINTS},
                 {"max points label", SIZ_ID_MAX_POINTS_LABEL},
                 {"dcode", SIZ_ID_DCODE},
                 {"name", SIZ_ID_OUTPUT_NAME},
                 {"name label", SIZ_ID_NAME_LABEL},
                 {"single", SIZ_ID_SINGLE},
                 {"unit label", 874},
                 {"hole unit", 904},
                 {"defined", SIZ_ID_DEFINED},
                 {"units", SIZ_ID_UNITS},
                 {"window", SIZ_ID_WINDOW}}) {
            if (id == 0) {
                char caption[64] = "";
                GetWindowTextA(d, caption, sizeof caption);
                shown[key] = caption;
            } else {
                shown[key] = itemText(d, id);
            }
        }
        HWND c = GetDlgItem(d, SIZ_ID_UNITS);
        for (int i = 0; i < int(SendMessageA(c, CB_GETCOUNT, 0, 0)); ++i) {
            char t[32] = "";
            SendMessageA(c, CB_GETLBTEXT, i, LPARAM(t));
            combo.push_back(t);
        }
        marginOn = enabled(d, SIZ_ID_X_MARGIN);
        dcodeOn = enabled(d, SIZ_ID_DCODE);
        holeOn = enabled(d, SIZ_ID_HOLE_SIZE);
        nxOn = enabled(d, SIZ_ID_NX);
        polyOn = enabled(d, SIZ_ID_GET_POLYGONS);
        windowOn = enabled(d, SIZ_ID_WINDOW);
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(cutChecked);
    EXPECT_FALSE(cutEnabled);
    EXPECT_EQ(storedCut, 1);
    EXPECT_EQ(snapshotCut, 0) << "the snapshot is taken before the layers decide";
    EXPECT_TRUE(logOpen);
    EXPECT_EQ(shown["caption"], "Corvane");
    EXPECT_EQ(shown["sizing"], "0.250000");
    EXPECT_EQ(shown["max points"], "200");
    EXPECT_EQ(shown["max points label"], "Max Points [0,200-32768]");
    EXPECT_EQ(shown["dcode"], "12");
    EXPECT_EQ(shown["name"], out + "/u_1_2.hvx");
    EXPECT_EQ(shown["name label"], "Output File Name");
    EXPECT_EQ(shown["single"], "Single File Output");
    EXPECT_EQ(shown["unit label"], "(Inches)");
    EXPECT_EQ(shown["hole unit"], "(Inches)");
    EXPECT_EQ(shown["defined"], "0 defined");
    EXPECT_EQ(shown["units"], "INCH");
    EXPECT_EQ(combo, (std::vector<std::string>{"INCH", "MM"}));
    // The line's extents (its pen's half width of 0.005 round it) one database unit larger.
    EXPECT_EQ(shown["window"], "-0.0051,-0.0051,1.0051,0.5051");
    EXPECT_TRUE(marginOn) << "Reversal is on";
    EXPECT_TRUE(dcodeOn) << "G36/G37 is off";
    EXPECT_FALSE(holeOn);
    EXPECT_FALSE(nxOn) << "Auto partitioning";
    EXPECT_FALSE(polyOn) << "Use Window is checked";
    EXPECT_TRUE(windowOn);
}

// The output name's layer suffix from the shown layers' table positions, and the RS274D base
// name without Cutlines.
TEST_F(UnionDialogTest, OutputNameCarriesTheShownLayers)
{
    writeSettings("sizing_cutlines=0\nsizing_outputtype=3\n");
    const std::string job = writeJob(9, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    struct Case {
        std::vector<int> shown;
        const char *name;
    };
    const Case cases[] = {
        {{1, 3, 4, 7, 9}, "u_1__9.gds"}, {{2, 3}, "u_2_3.gds"}, {{2, 5}, "u_2_5.gds"}, {{4}, "u_4.gds"},
        {{1, 2, 3, 4}, "u_1_2_3_4.gds"}, {{}, "u.gds"},
    };
    std::vector<std::string> names;
    std::string baseName, baseLabel, withCut, multiLabel, gdsSingle;
    run(job, [&] {
        for (const Case &c : cases) {
            for (int i = 0; i < 9; ++i) gLayerTable[i].shown = 0;
            for (int s : c.shown) gLayerTable[s - 1].shown = 1;
            HWND d = open();
            names.push_back(itemText(d, SIZ_ID_OUTPUT_NAME));
            if (c.shown.size() == 1) {
                gdsSingle = itemText(d, SIZ_ID_SINGLE);
                click(d, SIZ_ID_CUTLINES, false);
                click(d, SIZ_ID_RS274D);
                baseName = itemText(d, SIZ_ID_OUTPUT_NAME);
                baseLabel = itemText(d, SIZ_ID_NAME_LABEL);
                multiLabel = itemText(d, SIZ_ID_MULTI);
                click(d, SIZ_ID_CUTLINES, true);
                withCut = itemText(d, SIZ_ID_OUTPUT_NAME);
            }
            SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        }
    });
    ASSERT_EQ(names.size(), std::size(cases));
    for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(names[k], out + "/" + cases[k].name);
    EXPECT_EQ(gdsSingle, "Single Layer Output");
    EXPECT_EQ(baseName, out + "/u.gbr");
    EXPECT_EQ(baseLabel, "GBR File Base Name");
    EXPECT_EQ(multiLabel, "Multi File Output");
    EXPECT_EQ(withCut, out + "/u_4.gbr");
}

// The window text on OK: ordered and rewritten, or refused with its box while Use Window is
// checked; with Use Polygonal it is not looked at.
TEST_F(UnionDialogTest, WindowTextIsCheckedWithUseWindowOnly)
{
    writeSettings("");
    const std::string job = writeJob(2, {1, 2});
    struct Case {
        const char *text;
        bool polygonal;
        const char *box;        // the refusal, null when the text passes
        const char *rewritten;  // the edit afterwards
    };
    const Case cases[] = {
        {"3,4,1,2", false, nullptr, "1.000000,2.000000,3.000000,4.000000"},
        {" -1.5 , 2,  0.25,-3 ", false, nullptr, "-1.500000,-3.000000,0.250000,2.000000"},
        {"1,1,1,5", false, "The current window extents form a zero width dimension.", "1,1,1,5"},
        {"1,2,3", false, "The numberr of parameters for window extents must be 4.", "1,2,3"},
        {"1,2,3,4,5", false, "The numberr of parameters for window extents must be 4.", "1,2,3,4,5"},
        {"1,1,1,5", true, nullptr, "1,1,1,5"},
        {"1,2,3", true, nullptr, "1,2,3"},
    };
    struct Seen {
        Outcome outcome;
        std::string edit, stored;
        XtrRect window;
    };
    std::vector<Seen> seen;
    int32_t perUnit = 0;
    run(job, [&] {
        perUnit = gDbPerUserUnit;
        for (const Case &c : cases) {
            HWND d = open();
            holdAtOutputQuestion(d);
            if (c.polygonal) click(d, SIZ_ID_USE_POLYGONS);
            SetDlgItemTextA(d, SIZ_ID_WINDOW, c.text);
            gSizUnionWindow = {-7, -7, -7, -7};
            std::vector<TdMessageBox> b = ok(d, 1);
            Seen s{{b.empty() ? TdMessageBox{} : b[0], stillOpen(d)},
                   itemText(d, SIZ_ID_WINDOW),
                   gSizing.windowtext,
                   gSizUnionWindow};
            seen.push_back(s);
            SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        }
    });
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t k = 0; k < seen.size(); ++k) {
        const Case &c = cases[k];
        const Seen &s = seen[k];
        SCOPED_TRACE(std::string(c.text) + (c.polygonal ? " (polygonal)" : ""));
        expectRefusal(s.outcome, c.box, "Corvane", true);
        if (c.box) {
            EXPECT_EQ(s.window.x1, -7) << "no window is taken from a refused text";
        }
        EXPECT_EQ(s.edit, c.rewritten);
        if (c.polygonal) {
            EXPECT_NE(s.stored, c.rewritten) << "the window text is not taken";
        } else if (!c.box) {
            EXPECT_EQ(s.stored, c.rewritten);
        }
    }
    EXPECT_EQ(perUnit, 10000);
    EXPECT_EQ(seen[0].window.x1, 10000);
    EXPECT_EQ(seen[0].window.y1, 20000);
    EXPECT_EQ(seen[0].window.x2, 30000);
    EXPECT_EQ(seen[0].window.y2, 40000);
    EXPECT_EQ(seen[1].window.x1, -15000);
    EXPECT_EQ(seen[1].window.y1, -30000);
    EXPECT_EQ(seen[1].window.x2, 2500);
    EXPECT_EQ(seen[1].window.y2, 20000);
}

// The sizing magnitude against the input precision of FORMAT 3.4 (0.0001): a smaller nonzero
// sizing asks, No stops; none or a larger one asks nothing.
TEST_F(UnionDialogTest, SmallSizingAsks)
{
    writeSettings("");
    const std::string job = writeJob(2, {1, 2});
    struct Case {
        const char *sizing;
        bool asks;
    };
    const Case cases[] = {
        {"0.00005", true}, {"-0.00005", true}, {"0", false}, {"0.0001", false}, {"0.00000001", false}};
    std::vector<std::vector<TdMessageBox>> seen;
    std::vector<double> stored;
    std::string question;
    run(job, [&] {
        for (const Case &c : cases) {
            HWND d = open();
            holdAtOutputQuestion(d);
            click(d, SIZ_ID_JOIN, true);
            SetDlgItemTextA(d, SIZ_ID_SIZING, c.sizing);
            if (question.empty()) question = destroyQuestion(d);
            seen.push_back(ok(d, 1));
            stored.push_back(gSizing.sizingvalue);
            EXPECT_TRUE(stillOpen(d)) << c.sizing;
            SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        }
    });
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(cases[k].sizing);
        ASSERT_EQ(seen[k].size(), 1u);
        EXPECT_EQ(stored[k], std::atof(cases[k].sizing));
        if (cases[k].asks) {
            EXPECT_EQ(seen[k][0].text, "The magnitude of sizing is 0.000050.\r\nIt should be greater than "
                                       "0.000100.\r\nProceeding will generate a result with 0 sizing.\r\n\r\n"
                                       "Do you wish to continue?");
            EXPECT_EQ(seen[k][0].caption, "Corvane");
            EXPECT_EQ(seen[k][0].type & 0xF, UINT(MB_YESNO));
        } else {
            EXPECT_EQ(seen[k][0].text, question) << "only the question of the existing output";
        }
    }
}

// Max Points as OK stores it: 0, or from 200 to the type's bound (the edit keeps what was typed).
TEST_F(UnionDialogTest, MaxPointsIsClampedForTheType)
{
    writeSettings("");
    const std::string job = writeJob(2, {1, 2});
    struct Case {
        int radio;
        const char *typed;
        int stored;
        const char *label;
    };
    const Case cases[] = {
        {SIZ_ID_RS274X, "150", 200, "Max Points [0,200-32768]"},
        {SIZ_ID_RS274X, "0", 0, nullptr},
        {SIZ_ID_RS274X, "40000", 32768, nullptr},
        {SIZ_ID_RS274D, "32768", 32768, nullptr},
        {SIZ_ID_GDS, "5000", 4000, "Max Points [0,200-4000]"},
        {SIZ_ID_EGS, "4001", 4000, nullptr},
        {SIZ_ID_GDS, "199", 200, nullptr},
        {SIZ_ID_DXF, "20000", 20000, nullptr},
    };
    std::vector<int> stored;
    std::vector<std::string> edits, labels;
    run(job, [&] {
        for (const Case &c : cases) {
            HWND d = open();
            click(d, c.radio);
            holdAtOutputQuestion(d);
            labels.push_back(itemText(d, SIZ_ID_MAX_POINTS_LABEL));
            SetDlgItemTextA(d, SIZ_ID_MAX_POINTS, c.typed);
            ok(d, 1);
            stored.push_back(gSizing.maxpoints);
            edits.push_back(itemText(d, SIZ_ID_MAX_POINTS));
            SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        }
    });
    ASSERT_EQ(stored.size(), std::size(cases));
    for (size_t k = 0; k < stored.size(); ++k) {
        SCOPED_TRACE(cases[k].typed);
        EXPECT_EQ(stored[k], cases[k].stored);
        EXPECT_EQ(edits[k], cases[k].typed);
        if (cases[k].label) {
            EXPECT_EQ(labels[k], cases[k].label);
        }
    }
}

// The checks between the window and the output file, in their order: each shows its box (no
// owner, no caption of its own) and keeps the dialog open.
TEST_F(UnionDialogTest, PartitionAndMeshChecksKeepTheDialogOpen)
{
    writeSettings("");
    const std::string job = writeJob(1, {1});
    struct Case {
        const char *name;
        bool cutlines, flatten, partition, join, mesh;
        const char *sizing;
        const char *box;  // null: passes to the output question
    };
    const char *cutText =
        "The \"Join Partitioned Windows\" setting must be\r\nchecked when \"Cutlines\" setting is "
        "unchecked.";
    const char *negText =
        "The \"Join Partitioned Windows\" setting must be\r\nchecked when \"Sizing\" is negative.";
    const char *meshText =
        "The \"Outer Template Mesh\" setting may not be\r\nchecked when \"Sizing\" is negative.";
    const Case cases[] = {
        {"no cutlines, partition, no join", false, false, true, false, false, "0", cutText},
        {"flatten only", false, true, true, false, false, "0", nullptr},
        {"cutlines", true, false, true, false, false, "0", nullptr},
        {"negative, partition, no join", true, false, true, false, false, "-0.5", negText},
        {"negative, joined", true, false, true, true, false, "-0.5", nullptr},
        {"negative, mesh", true, false, true, true, true, "-0.5", meshText},
        {"positive, mesh", true, false, true, true, true, "0.5", nullptr},
    };
    std::vector<Outcome> seen;
    run(job, [&] {
        for (const Case &c : cases) {
            HWND d = open();
            holdAtOutputQuestion(d);
            click(d, SIZ_ID_CUTLINES, c.cutlines);
            click(d, SIZ_ID_FLATTEN, c.flatten);
            click(d, SIZ_ID_PARTITION, c.partition);
            click(d, SIZ_ID_JOIN, c.join);
            click(d, SIZ_ID_MESH, c.mesh);
            SetDlgItemTextA(d, SIZ_ID_SIZING, c.sizing);
            seen.push_back(okOnceAndCancel(d));
        }
    });
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        // "Error" is the platform's caption of a box without one.
        expectRefusal(seen[k], cases[k].box, "Error", false);
    }
}

// OK refuses a DXF output without a grid (the DXF units divide by it) and, with G36/G37 off,
// a line D-code the converter cannot hold; the dialog stays open. A D-code of a type that does
// not use it, or with fill on, is not looked at.
TEST_F(UnionDialogTest, DxfGridAndLineDcodeAreChecked)
{
    writeSettings("");
    const std::string job = writeJob(2, {1, 2});
    const char *grid = "The \"Output Grid\" must be greater than 0 for DXF output.";
    const char *dcode = "The \"DCode\" must be in range [10-9999] when \"G36/G37\" is unchecked.";
    struct Case {
        int radio;
        const char *grid;
        bool fill;
        const char *dcode;
        const char *box;
    };
    const Case cases[] = {
        {SIZ_ID_DXF, "0", false, "10", grid},         {SIZ_ID_DXF, "-0.001", false, "10", grid},
        {SIZ_ID_DXF, "0.001", false, "5", nullptr},   {SIZ_ID_GDS, "0", false, "10", nullptr},
        {SIZ_ID_RS274X, "0", false, "9", dcode},      {SIZ_ID_RS274X, "0", false, "10000", dcode},
        {SIZ_ID_RS274D, "0", false, "70000", dcode},  {SIZ_ID_RS274X, "0", false, "10", nullptr},
        {SIZ_ID_RS274X, "0", false, "9999", nullptr}, {SIZ_ID_RS274X, "0", true, "5", nullptr},
    };
    std::vector<Outcome> seen;
    run(job, [&] {
        for (const Case &c : cases) {
            HWND d = open();
            click(d, c.radio);
            holdAtOutputQuestion(d);
            SetDlgItemTextA(d, SIZ_ID_OUTPUT_GRID, c.grid);
            click(d, SIZ_ID_FILL, c.fill);
            SetDlgItemTextA(d, SIZ_ID_DCODE, c.dcode);
            seen.push_back(okOnceAndCancel(d));
        }
    });
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(std::to_string(k) + ": grid " + cases[k].grid + ", dcode " + cases[k].dcode);
        expectRefusal(seen[k], cases[k].box, "Corvane", true);
    }
}

// Texts longer than their fields are read within them: a path field holds 259 characters, the
// window text is read to 255 (a fourth number beyond them is not seen).
TEST_F(UnionDialogTest, EditTextsAreReadWithinTheirFields)
{
    writeSettings("");
    const std::string job = writeJob(2, {1, 2});
    // The name cut at 259 characters lies in a directory of its own, where the test makes it
    // exist so that OK ends at the question about it.
    const std::string folder = out + "/" + std::string(120, 'd');
    std::filesystem::create_directories(folder);
    const std::string longName = folder + "/" + std::string(5000, 'n');
    const std::string cutName = longName.substr(0, APP_PATH_MAX - 1);
    vtsupport::writeFile(cutName, "old");
    std::string name, base;
    std::vector<TdMessageBox> windowBoxes, nameBoxes;
    run(job, [&] {
        HWND d = open();
        const std::string longWindow = "1,2,3," + std::string(249, ' ') + ",4";
        ASSERT_EQ(longWindow.size(), 257u);  // the 4 stands beyond the 255 characters read
        SetDlgItemTextA(d, SIZ_ID_WINDOW, longWindow.c_str());
        windowBoxes = ok(d, 1);
        SetDlgItemTextA(d, SIZ_ID_WINDOW, "0,0,1,1");
        click(d, SIZ_ID_DXF);
        SetDlgItemTextA(d, SIZ_ID_OUTPUT_GRID, "0.001");
        SetDlgItemTextA(d, SIZ_ID_LAYER_BASE, std::string(5000, 'b').c_str());
        SetDlgItemTextA(d, SIZ_ID_OUTPUT_NAME, longName.c_str());
        nameBoxes = ok(d, 1);
        name = gSizing.outputname;
        base = gSizing.layerbasename;
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_EQ(windowBoxes.size(), 1u);
    EXPECT_EQ(windowBoxes[0].text, "The numberr of parameters for window extents must be 4.");
    EXPECT_EQ(name, cutName);
    EXPECT_EQ(base, std::string(APP_PATH_MAX - 1, 'b'));
    ASSERT_EQ(nameBoxes.size(), 1u);
    EXPECT_EQ(nameBoxes[0].text,
              "Proceeding will destroy original file:\r\n" + cutName + "\r\n\r\n  Do you wish to continue?");
}

// A second 653 while the dialog is open brings that dialog back (restored from its icon, in
// front) instead of a second one: the run log and the snapshot stay those of the first.
TEST_F(UnionDialogTest, SecondCommandBringsTheDialogToTheFront)
{
    writeSettings("sizing_sizingvalue=0.25\n");
    const std::string job = writeJob(2, {1, 2});
    HWND first{}, second{};
    bool iconicBefore = false, iconicAfter = true, active = false;
    double snapshot = 0;
    FILE *log = nullptr;
    bool logSame = false;
    run(job, [&] {
        first = open();
        log = gExecLog;
        ShowWindow(first, SW_MINIMIZE);
        iconicBefore = IsIconic(first) != FALSE;
        gSizing.sizingvalue = 7.0;
        second = open();
        iconicAfter = IsIconic(first) != FALSE;
        active = GetActiveWindow() == first;
        snapshot = gSizingSnapshot.sizingvalue;
        logSame = gExecLog == log;
        SendMessageA(first, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(first);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(iconicBefore);
    EXPECT_FALSE(iconicAfter);
    EXPECT_TRUE(active);
    EXPECT_EQ(snapshot, 0.25) << "the snapshot is the one of the first opening";
    EXPECT_TRUE(log);
    EXPECT_TRUE(logSame);
}

// Cancel after an OK that stopped at a check keeps the values OK read; the log is closed and
// the dialog gone. On reopening, the window text typed stays while the data are the same.
TEST_F(UnionDialogTest, CancelAfterAStoppedOkKeepsTheValues)
{
    writeSettings("sizing_sizingvalue=0.25\n");
    const std::string job = writeJob(2, {1, 2});
    double sizing = 0, smoothing = 0;
    int nx = 0;
    bool logClosed = false, gone = false;
    std::string windowAgain, windowDefault, stored;
    run(job, [&] {
        HWND d = open();
        SetDlgItemTextA(d, SIZ_ID_SIZING, "0.75");
        SetDlgItemTextA(d, SIZ_ID_SMOOTHING, "0.125");
        SetDlgItemTextA(d, SIZ_ID_NX, "-3");
        SetDlgItemTextA(d, SIZ_ID_WINDOW, "3,4,1,2");
        holdAtOutputQuestion(d);
        ok(d, 1);  // the output question, answered No
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        sizing = gSizing.sizingvalue;
        smoothing = gSizing.smoothingvalue;
        nx = gSizing.partitionNx;
        stored = gSizing.windowtext;
        logClosed = gExecLog == nullptr;
        gone = !IsWindow(d) && !gSizingDlgWnd;
        d = open();
        windowAgain = itemText(d, SIZ_ID_WINDOW);
        SendMessageA(d, WM_COMMAND, SIZ_ID_DEFAULT, 0);
        windowDefault = itemText(d, SIZ_ID_WINDOW);
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(sizing, 0.75);
    EXPECT_EQ(smoothing, 0.125);
    EXPECT_EQ(nx, 1) << "partitions below 1 become 1";
    EXPECT_EQ(stored, "1.000000,2.000000,3.000000,4.000000");
    EXPECT_TRUE(logClosed);
    EXPECT_TRUE(gone);
    EXPECT_EQ(windowAgain, "1.000000,2.000000,3.000000,4.000000");
    EXPECT_EQ(windowDefault, "-0.0051,-0.0051,1.0051,0.5051");
}

// The enable rules as the controls are clicked.
TEST_F(UnionDialogTest, EnableRulesFollowTheControls)
{
    writeSettings("sizing_cutlines=1\nsizing_partition=1\nsizing_fillon=1\n");
    const std::string job = writeJob(1, {1});
    struct Case {
        const char *name;
        std::function<void(HWND)> act;
        std::vector<std::pair<int, bool>> expect;
    };
    const std::vector<Case> cases = {
        {"RS274X, fill on",
         [](HWND d) { click(d, SIZ_ID_RS274X); },
         {{SIZ_ID_FILL, true}, {SIZ_ID_DCODE, false}, {SIZ_ID_DIAMETER, false}, {SIZ_ID_LAYER_BASE, false}}},
        {"fill off",
         [](HWND d) { click(d, SIZ_ID_FILL, false); },
         {{SIZ_ID_DCODE, true}, {SIZ_ID_DIAMETER, true}}},
        {"DXF",
         [](HWND d) { click(d, SIZ_ID_DXF); },
         {{SIZ_ID_FILL, false}, {SIZ_ID_DCODE, false}, {SIZ_ID_DIAMETER, false}, {SIZ_ID_LAYER_BASE, true}}},
        {"sliver", [](HWND d) { click(d, SIZ_ID_SLIVER, true); }, {{SIZ_ID_SLIVER_VALUE, true}}},
        {"reversal",
         [](HWND d) { click(d, SIZ_ID_REVERSAL, true); },
         {{SIZ_ID_X_MARGIN, true}, {SIZ_ID_Y_MARGIN, true}, {SIZ_ID_X_MARGIN_LABEL, true}}},
        {"mesh", [](HWND d) { click(d, SIZ_ID_MESH, true); }, {{SIZ_ID_HOLE_SIZE, true}}},
        {"manual",
         [](HWND d) { click(d, SIZ_ID_MANUAL); },
         {{SIZ_ID_NX, true}, {SIZ_ID_NY, true}, {SIZ_ID_NX_LABEL, true}, {SIZ_ID_JOIN, true}}},
        {"no partitioning",
         [](HWND d) { click(d, SIZ_ID_PARTITION, false); },
         {{SIZ_ID_NX, false},
          {SIZ_ID_JOIN, false},
          {SIZ_ID_AUTO, false},
          {SIZ_ID_SINGLE, false},
          {SIZ_ID_MAX_POINTS, true}}},
        {"no cutlines",
         [](HWND d) { click(d, SIZ_ID_CUTLINES, false); },
         {{SIZ_ID_PARTITION, false},
          {SIZ_ID_MAX_POINTS, false},
          {SIZ_ID_MAX_POINTS_LABEL, false},
          {SIZ_ID_CUTLINES, true}}},
        {"use polygonal",
         [](HWND d) { click(d, SIZ_ID_USE_POLYGONS); },
         {{SIZ_ID_GET_POLYGONS, true},
          {SIZ_ID_DEFINED, true},
          {SIZ_ID_WINDOW, false},
          {SIZ_ID_GET_WINDOW, false},
          {SIZ_ID_DEFAULT, false}}},
        {"use window",
         [](HWND d) { click(d, SIZ_ID_USE_WINDOW); },
         {{SIZ_ID_GET_POLYGONS, false}, {SIZ_ID_WINDOW, true}}},
    };
    std::vector<std::string> wrong;
    bool startSliver = true, startMargins = true, startHole = true;
    run(job, [&] {
        HWND d = open();
        startSliver = enabled(d, SIZ_ID_SLIVER_VALUE);
        startMargins = enabled(d, SIZ_ID_X_MARGIN);
        startHole = enabled(d, SIZ_ID_HOLE_SIZE);
        for (const Case &c : cases) {
            c.act(d);
            for (auto [id, on] : c.expect)
                if (enabled(d, id) != on)
                    wrong.push_back(std::string(c.name) + ": " + std::to_string(id) +
                                    (on ? " disabled" : " enabled"));
        }
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(startSliver);
    EXPECT_FALSE(startMargins);
    EXPECT_FALSE(startHole);
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

// Get Window: the dialog goes to its icon and the data window opens in union mode; the plot
// window's corners come to it through 866 and 867, and its OK hands the text to the window
// field and restores the dialog. Get Polygon(s) opens the polygon windows' dialog.
TEST_F(UnionDialogTest, DataWindowHandsItsRectangleBack)
{
    writeSettings("");
    const std::string job = writeJob(2, {1, 2});
    bool iconic = false, hintsHidden = false, restored = false, polyOpen = false, polyIconic = false;
    std::string corners, window, defined;
    run(job, [&] {
        HWND d = open();
        SendMessageA(d, WM_COMMAND, SIZ_ID_GET_WINDOW, 0);
        iconic = IsIconic(d) != FALSE;
        ASSERT_TRUE(gDataWindowWnd);
        hintsHidden = !IsWindowVisible(GetDlgItem(gDataWindowWnd, DWIN_HINT_OK));
        std::strcpy(gPlotWinMinText, "0.1,0.2");
        std::strcpy(gPlotWinMaxText, "0.6,0.4");
        SendMessageA(gMainWnd, WM_COMMAND, 866, 0);
        corners = itemText(gDataWindowWnd, DWIN_TEXT);
        SendMessageA(gDataWindowWnd, WM_COMMAND, IDOK, 0);
        window = itemText(d, SIZ_ID_WINDOW);
        restored = !IsIconic(d) && IsWindowVisible(d);
        click(d, SIZ_ID_USE_POLYGONS);
        SendMessageA(d, WM_COMMAND, SIZ_ID_GET_POLYGONS, 0);
        polyOpen = gPolyWinSelWnd && IsWindow(gPolyWinSelWnd);
        polyIconic = IsIconic(d) != FALSE;
        if (polyOpen) SendMessageA(gPolyWinSelWnd, WM_COMMAND, IDCANCEL, 0);
        defined = itemText(d, SIZ_ID_DEFINED);
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(iconic);
    EXPECT_TRUE(hintsHidden);
    EXPECT_EQ(corners, "0.1,0.2,0.6,0.4");
    EXPECT_EQ(window, "0.1,0.2,0.6,0.4");
    EXPECT_TRUE(restored);
    EXPECT_TRUE(polyOpen);
    EXPECT_TRUE(polyIconic);
    EXPECT_EQ(defined, "0 defined");
}

// Browse takes the chosen file as the output name; Help says that it cannot be launched.
TEST_F(UnionDialogTest, BrowseAndHelp)
{
    writeSettings("");
    const std::string job = writeJob(2, {1, 2});
    const std::string chosen = out + "/picked.gds";
    std::string name, stored;
    std::vector<TdMessageBox> help;
    run(job, [&] {
        HWND d = open();
        click(d, SIZ_ID_GDS);
        tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, true, chosen);
        SendMessageA(d, WM_COMMAND, SIZ_ID_BROWSE, 0);
        name = itemText(d, SIZ_ID_OUTPUT_NAME);
        stored = gSizing.outputname;
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
            help.push_back(b);
            return IDOK;
        });
        SendMessageA(d, WM_COMMAND, SIZ_ID_HELP, 0);
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(name, chosen);
    EXPECT_EQ(stored, chosen);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].text, "(50)Error launching Corvane help");
    EXPECT_EQ(help[0].caption, std::string(VELTO_TEST_BIN_DIR) + "/corvane.hlp");
}

}  // namespace
