// The film merge tool's filter texts, the multiple-selection file dialog on the kinds of
// system it tells apart, the chained hook, the file lister and the small path routines.
#include "filmmerge/flm_file_dialogs.h"
#include "filmmerge/flm_settings.h"

#include "platform/testing/testdriver_gtest.h"
#include "platform/sys/files.h"
#include "platform/win/controls.h"
#include "tests/filmmerge/film_test_util.h"

#include <set>
#include <string>
#include <vector>

namespace {

// Tests the filter texts, file dialogs, hooks, lister and path helpers with the system kind under
// the tests' control. The tool asks for the kind through the pointer gFlmOsKind; an OsKind object
// points it at scriptedOsKind for one scope, so it has to exist before the call being tested.
// Filter texts come in two forms, with bars for FLM_OS_NT3 and with NULs for the other kinds:
// expected texts are written with bars and converted by nulled, while listText reads a
// NUL-separated list out of a buffer. Dialog tests queue the common dialog's result before they
// open it.
int gOsKind = FLM_OS_NT4;
int scriptedOsKind() { return gOsKind; }

// Switches the system kind for one scope.
struct OsKind {
    // The pointer found on entry is put back by the destructor, so scopes can be nested or follow
    // one another. gOsKind keeps its last value, which is read only while scriptedOsKind is
    // installed.
    FlmOsKindFn old;
    explicit OsKind(int kind) : old(gFlmOsKind)
    {
        gOsKind = kind;
        gFlmOsKind = scriptedOsKind;
    }
    ~OsKind() { gFlmOsKind = old; }
};

// The text with its NULs, up to and including the first empty item.
std::string listText(const char *list)
{
    // Stops at the first of two NULs in a row and returns both with the text: "a\0b\0\0" stops at
    // n = 3 and gives 5 characters. The buffer must hold such a pair, or the loop runs past its
    // end; a bar text with its single NUL does not qualify.
    size_t n = 0;
    while (list[n] || list[n + 1]) n++;
    return std::string(list, n + 2);
}

// Turns a bar text into the list form. The closing "||" becomes the two NULs that end the list, so
// "A|*.a||" becomes "A\0*.a\0\0".
std::string nulled(std::string text)
{
    for (char &c : text)
        if (c == '|') c = '\0';
    return text;
}

TEST(FlmFilters, BuildFilterOnePairPerSystemKind)
{
    const char *descriptions[] = {"Gerber Files (*.gbr)", nullptr};
    const char *patterns[] = {"*.gbr", nullptr};
    const std::string bars = "Gerber Files (*.gbr)|*.gbr|All Files (*.*)|*.*||";
    for (int kind : {FLM_OS_WIN32S, FLM_OS_WIN95, FLM_OS_NT3, FLM_OS_NT4}) {
        SCOPED_TRACE(kind);
        OsKind os(kind);
        char out[256];
        // The buffer is filled with a visible letter so that a terminator the routine fails to
        // write shows up as a difference instead of passing as a leftover zero.
        std::memset(out, 'z', sizeof out);
        int n = flmBuildFilter(out, sizeof out, descriptions, patterns);
        // The returned length includes the closing pair of separators but not the terminator after
        // them. The next check therefore compares n + 1 characters, and a NUL list ends in three
        // NULs there.
        ASSERT_EQ(n, (int)bars.size());
        EXPECT_EQ(std::string(out, (size_t)n + 1),
                  (kind == FLM_OS_NT3 ? bars : nulled(bars)) + std::string(1, '\0'));
    }
}

TEST(FlmFilters, BuildFilterStopsAtTheShorterListAndRefusesASmallBuffer)
{
    OsKind os(FLM_OS_NT3);
    // There are three descriptions but two patterns, so "C" has no partner and is dropped; the
    // entry for all files still follows.
    const char *descriptions[] = {"A", "B", "C", nullptr};
    const char *patterns[] = {"*.a", "*.b", nullptr};
    char out[128];
    ASSERT_GT(flmBuildFilter(out, sizeof out, descriptions, patterns), 0);
    EXPECT_STREQ(out, "A|*.a|B|*.b|All Files (*.*)|*.*||");
    ASSERT_GT(flmBuildFilter(out, sizeof out, nullptr, nullptr), 0);
    EXPECT_STREQ(out, "All Files (*.*)|*.*||");
    char small[16];
    // 16 bytes cannot hold the text. The result is -1 and the buffer an empty string, not a filter
    // cut off in the middle.
    EXPECT_EQ(flmBuildFilter(small, sizeof small, descriptions, patterns), -1);
    EXPECT_STREQ(small, "");
}

TEST(FlmFilters, TableHasTheAptFilterAtItsPlaceAndEveryTextEndsWithAllFiles)
{
    for (int kind : {FLM_OS_WIN95, FLM_OS_NT3}) {
        SCOPED_TRACE(kind);
        OsKind os(kind);
        // The extra bytes after the table keep their fill letter unless something is written
        // beyond its end; the first of them is checked.
        std::vector<char> table(FLM_FILTER_TABLE_SIZE + 16, 'z');
        flmInitFilterTable(table.data());
        EXPECT_EQ(table[FLM_FILTER_TABLE_SIZE], 'z');  // nothing beyond the table
        const std::string apt = "APT Files (*.apt)|*.apt|All Files (*.*)|*.*||";
        const std::string all = "All Files (*.*)|*.*||";
        std::string expectApt = kind == FLM_OS_NT3 ? apt : nulled(apt);
        EXPECT_EQ(std::string(table.data() + FLM_FILTER_APT_OFFSET, expectApt.size()), expectApt);
        int texts = 0;
        const int places = FLM_FILTER_TABLE_SIZE / FLM_FILTER_PLACE;
        // Walks the table place by place. An empty place is stepped over singly; a text moves the
        // walk on by the number of places it covers, so its tail is not counted as another text.
        for (int place = 0; place < places;) {
            const char *t = table.data() + place * FLM_FILTER_PLACE;
            if (!*t) {
                place++;
                continue;
            }
            texts++;
            // The bar text gets its terminator appended, because listText returns its terminators
            // too. Both the comparison of the tail and the count of places then include them.
            std::string text = kind == FLM_OS_NT3 ? std::string(t) + '\0' : listText(t);
            std::string tail = kind == FLM_OS_NT3 ? all + '\0' : nulled(all);
            ASSERT_GE(text.size(), tail.size()) << place;
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << place;
            // Rounds up to whole places: a text of exactly FLM_FILTER_PLACE bytes takes one place,
            // one byte more takes two.
            int used = (int)(text.size() + FLM_FILTER_PLACE - 1) / FLM_FILTER_PLACE;
            EXPECT_LE(used, 2) << place;
            place += used;
        }
        EXPECT_EQ(texts, 27);
        const char *last = table.data() + 30 * FLM_FILTER_PLACE;
        EXPECT_EQ(kind == FLM_OS_NT3 ? std::string(last) : listText(last),
                  kind == FLM_OS_NT3 ? all : nulled(all));
    }
}

TEST(FlmFilters, ExtensionFilter)
{
    struct Case {
        const char *ext;
        const char *bars;
    };
    // The leading dot is optional. The description shows the extension in capitals while the
    // pattern keeps the case given, so "Pho" yields "PHO Files" with "*.Pho".
    for (Case c : {Case{".gbr", "GBR Files (*.gbr)|*.gbr|All Files (*.*)|*.*||"},
                   Case{"Pho", "PHO Files (*.Pho)|*.Pho|All Files (*.*)|*.*||"}}) {
        SCOPED_TRACE(c.ext);
        char out[128];
        {
            OsKind os(FLM_OS_WIN95);
            flmMakeExtFilter(c.ext, out, sizeof out);
            EXPECT_EQ(listText(out), nulled(c.bars));
        }
        {
            OsKind os(FLM_OS_NT3);
            flmMakeExtFilter(c.ext, out, sizeof out);
            EXPECT_STREQ(out, c.bars);
        }
    }
}

class FlmFileDialogTest : public TdTest {};

TEST_F(FlmFileDialogTest, ThreeFilesOnWindows95ComeBackAsTheList)
{
    OsKind os(FLM_OS_WIN95);
    vtsupport::TempDir dir;
    for (const char *n : {"a.gbr", "b.gbr", "c.gbr"}) vtsupport::writeFile(dir.file(n), "G04*\n");
    char filter[128];
    const char *d[] = {"Gerber (*.gbr)", nullptr}, *p[] = {"*.gbr", nullptr};
    flmBuildFilter(filter, sizeof filter, d, p);
    CMultiFileDialog dlg(TRUE, "gbr", nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, filter, nullptr);
    EXPECT_EQ(listText(dlg.m_ofn.lpstrFilter), listText(filter));
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 1u);
    // The caller's buffer takes the place of the dialog's own name field, leaving room for many
    // names. Its first byte must be zero, meaning no initial name; the remaining fill letters
    // would reveal a missing terminator.
    std::vector<char> buffer(16384, 'z');
    buffer[0] = '\0';
    dlg.m_ofn.lpstrFile = buffer.data();
    dlg.m_ofn.nMaxFile = (DWORD)buffer.size();
    // The scripted choice separates the full paths by line feeds. The dialog has to return them as
    // the directory once, followed by the bare names.
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true,
                                dir.file("a.gbr") + "\n" + dir.file("b.gbr") + "\n" + dir.file("c.gbr"));
    EXPECT_EQ(dlg.DoModalMulti("Open Gerber Files"), IDOK);
    EXPECT_STREQ(dlg.m_ofn.lpstrTitle, "Open Gerber Files");
    // The length is given because a string built from the literal alone would end at its first
    // NUL: 1 + 5 + 1 + 5 + 1 + 5 characters and the two closing NULs make 20.
    EXPECT_EQ(listText(buffer.data()), dir.path() + std::string("\0a.gbr\0b.gbr\0c.gbr\0\0", 20));
    EXPECT_EQ(std::string(CMultiFileDialog::JoinSelection(buffer.data())), dir.path() + " a.gbr b.gbr c.gbr");

    // One file: its full path and an empty string.
    CMultiFileDialog one(TRUE, "gbr", nullptr, OFN_ALLOWMULTISELECT, filter, nullptr);
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, dir.file("b.gbr"));
    EXPECT_EQ(one.DoModalMulti(nullptr), IDOK);
    EXPECT_EQ(listText(one.m_szFile), dir.file("b.gbr") + std::string(2, '\0'));

    CMultiFileDialog cancelled(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT, filter, nullptr);
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
    EXPECT_EQ(cancelled.DoModalMulti(nullptr), IDCANCEL);
}

TEST(FlmFileDialogOldStyle, BlanksBecomeTheListForm)
{
    struct Case {
        std::string in, out;
    };
    // The first blank ends the directory and the later ones separate names, so all of them become
    // NULs. A single path has no blank and only gains the second NUL. The counts cover both
    // closing NULs: 25 and 13.
    for (const Case &c : {Case{"/jobs a.gbr b.gbr c.gbr", std::string("/jobs\0a.gbr\0b.gbr\0c.gbr\0\0", 25)},
                          Case{"/jobs/a.gbr", std::string("/jobs/a.gbr\0\0", 13)}}) {
        std::vector<char> buf(64, 'z');
        std::memcpy(buf.data(), c.in.c_str(), c.in.size() + 1);
        CMultiFileDialog::ListFromOldStyle(buf.data(), (DWORD)buf.size());
        EXPECT_EQ(std::string(buf.data(), c.out.size()), c.out);
    }
    // A full buffer keeps its terminator inside.
    char full[6] = {'a', ' ', 'b', 'c', 'd', 'e'};
    // The six bytes "a bcde" have no terminator, and the size passed is the only limit. The blank
    // becomes a NUL and the last letter gives way to the terminator, leaving "a", NUL, "bcd", NUL.
    CMultiFileDialog::ListFromOldStyle(full, sizeof full);
    EXPECT_EQ(std::string(full, 6), std::string("a\0bcd\0", 6));
}

TEST_F(FlmFileDialogTest, InitialNameSplitsAndNt3KeepsBars)
{
    {
        OsKind os(FLM_OS_NT4);
        // The initial name is split at its last slash into directory and file name. The dialog
        // structure points into the object's own arrays, so these must live as long as the
        // structure is used.
        CMultiFileDialog dlg(TRUE, nullptr, "/jobs/boards/top.gbr", OFN_ALLOWMULTISELECT, nullptr, nullptr);
        EXPECT_STREQ(dlg.m_szInitialDir, "/jobs/boards");
        EXPECT_STREQ(dlg.m_szFile, "top.gbr");
        EXPECT_EQ(dlg.m_ofn.lpstrFile, dlg.m_szFile);
        EXPECT_EQ(dlg.m_ofn.lpstrInitialDir, dlg.m_szInitialDir);
        EXPECT_EQ(dlg.m_ofn.nMaxFile, (DWORD)FLM_PATH_MAX);
        CMultiFileDialog none(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT, nullptr, nullptr);
        EXPECT_STREQ(none.m_szInitialDir, "");
        EXPECT_STREQ(none.m_szFile, "");
    }
    {
        OsKind os(FLM_OS_NT3);
        // Without an initial name this kind starts in the current directory, while on FLM_OS_NT4
        // above the directory stays empty.
        CMultiFileDialog none(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT, "Gerber|*.gbr||", nullptr);
        char cwd[FLM_PATH_MAX];
        GetCurrentDirectoryA(sizeof cwd, cwd);
        EXPECT_STREQ(none.m_szInitialDir, cwd);
        // The bars go to the base, which converts them.
        EXPECT_EQ(listText(none.m_ofn.lpstrFilter), std::string("Gerber\0*.gbr\0\0", 14));
    }
}

// Both hooks write to this log, so it shows who was called and in which order. It is cleared just
// before the chain is called, to drop entries made while the dialogs ran.
std::vector<std::string> gHookCalls;
UINT_PTR oldHook(HWND, UINT msg, WPARAM, LPARAM)
{
    gHookCalls.push_back("old " + std::to_string(msg));
    return 0;
}
// Returns nonzero for WM_USER alone. In a chain that means the message is handled and the earlier
// hook does not see it.
UINT_PTR newHook(HWND, UINT msg, WPARAM, LPARAM)
{
    gHookCalls.push_back("new " + std::to_string(msg));
    return msg == WM_USER ? 1 : 0;
}

TEST_F(FlmFileDialogTest, HookedDialogChainsAnEarlierHook)
{
    OsKind os(FLM_OS_WIN95);
    CMultiFileDialog first(TRUE, nullptr, nullptr, 0, nullptr, nullptr);
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
    first.DoModalHooked(newHook, nullptr);
    // With no earlier hook there is nothing to chain: the given hook is installed directly and the
    // enabling flag is set by the call, as the dialog was constructed with no flags.
    EXPECT_EQ(first.m_ofn.lpfnHook, &newHook);
    EXPECT_TRUE(first.m_ofn.Flags & OFN_ENABLEHOOK);

    CMultiFileDialog chained(TRUE, nullptr, nullptr, OFN_ENABLEHOOK, nullptr, nullptr);
    // The flag given to the constructor together with this pointer is what counts as an earlier
    // hook. DoModalHooked then installs flmChainedHook in its place, which calls both.
    chained.m_ofn.lpfnHook = oldHook;
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
    chained.DoModalHooked(newHook, nullptr);
    EXPECT_EQ(chained.m_ofn.lpfnHook, &flmChainedHook);
    gHookCalls.clear();
    EXPECT_EQ(flmChainedHook(HWND(), WM_USER, 0, 0), 1u);
    EXPECT_EQ(flmChainedHook(HWND(), WM_USER + 1, 0, 0), 0u);
    // WM_USER is 1024. The new hook handles it, so the old one is missing there; for 1025 it
    // returns 0 and the old hook is called after it.
    EXPECT_EQ(gHookCalls, (std::vector<std::string>{"new 1024", "new 1025", "old 1025"}));
}

TEST_F(FlmFileDialogTest, DirListerHandsOutMatchesJoinedWithTheDirectory)
{
    vtsupport::TempDir dir;
    for (const char *n : {"b.gbr", "a.gbr", "c.txt"}) vtsupport::writeFile(dir.file(n), "x");
    HWND list =
        CreateWindowExA(0, WC_LISTBOX, "", WS_POPUP, 0, 0, 100, 100, HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(list);
    CDirLister lister(list);
    CString path;
    // A set, so the test does not depend on the order in which the lister hands out the files.
    std::set<std::string> found;
    // FindFirst and FindNext return 0 with a path filled in and -1 when there is nothing left,
    // also when asked again after the end.
    for (int r = lister.FindFirst(dir.file("*.gbr").c_str(), path); r == 0; r = lister.FindNext(path))
        found.insert(path.GetString());
    EXPECT_EQ(found, (std::set<std::string>{dir.file("a.gbr"), dir.file("b.gbr")}));
    EXPECT_EQ(lister.FindNext(path), -1);

    // A path without a wildcard is handed out once when the file exists. A missing file and a
    // pattern without matches both give -1 at once.
    EXPECT_EQ(lister.FindFirst(dir.file("c.txt").c_str(), path), 0);
    EXPECT_EQ(std::string(path), dir.file("c.txt"));
    EXPECT_EQ(lister.FindNext(path), -1);
    EXPECT_EQ(lister.FindFirst(dir.file("none.txt").c_str(), path), -1);
    EXPECT_EQ(lister.FindFirst(dir.file("*.none").c_str(), path), -1);
    DestroyWindow(list);
}

TEST(FlmSmallRoutines, PathParts)
{
    vtsupport::TempDir dir;
    vtsupport::writeFile(dir.file("b.gbr"), "x");
    EXPECT_TRUE(flmPathStringExists(CString(dir.file("b.gbr").c_str())));
    EXPECT_FALSE(flmPathStringExists(CString(dir.file("nope").c_str())));

    struct Case {
        const char *path, *dir, *name, *expected;
    };
    // A null name keeps the path's own file name. A path without a directory gains one, and a
    // directory already ending in a slash does not get a second.
    for (Case c : {Case{"/a/b/top.gbr", "/out", nullptr, "/out/top.gbr"},
                   Case{"/a/b/top.gbr", "/out", "bot.gbr", "/out/bot.gbr"},
                   Case{"top.gbr", "/out/", nullptr, "/out/top.gbr"}}) {
        CString p(c.path);
        flmReplacePathPart(p, c.dir, c.name);
        EXPECT_EQ(std::string(p), c.expected);
    }
    CString p("/a/b/top.gbr");
    flmReplacePathPartOf(p, "film1.gbr");
    EXPECT_EQ(std::string(p), "/a/b/film1.gbr");

    struct Title {
        const char *first, *second, *remark;
        std::string expected;
    };
    // Kept in a variable because the table below stores only a pointer to its characters, which
    // would dangle if it came from a temporary string.
    std::string second = dir.file("b.gbr");
    // The second name is shown only when its file exists: b.gbr was written above and appears
    // after the comma, while the missing one is left out. The first needs no existing file. A
    // remark comes last, in brackets.
    for (const Title &t : {Title{nullptr, nullptr, nullptr, "Pellix"},
                           Title{"/x/top.gbr", nullptr, nullptr, "Pellix - top.gbr"},
                           Title{"/x/top.gbr", second.c_str(), nullptr, "Pellix - top.gbr,b.gbr"},
                           Title{"/x/top.gbr", "/x/missing.gbr", "merged", "Pellix - top.gbr - [merged]"}}) {
        EXPECT_EQ(std::string(flmMainTitleText("Pellix", t.first, t.second, t.remark)), t.expected);
    }
    EXPECT_EQ(std::string(flmStringOrAppName("given")), "given");
}

}  // namespace
