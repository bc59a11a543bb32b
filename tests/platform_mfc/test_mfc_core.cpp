// The class layer's strings, window wrappers and application object: the members a program
// relies on, the handle maps, and the exit code that comes out of AfxWinMain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/sys/strings.h"
#include "platform/testing/testdriver_gtest.h"

namespace {

// ---- CString ---------------------------------------------------------------------------------

struct FindCase {
    const char *text;
    const char *needle;
    // Index at which the search begins; it may lie past the end of the text.
    int start;
    // Index counted from the start of the text, not from start, or -1 when nothing is found.
    int expected;
};

class CStringFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(CStringFind, FindsFromTheStart)
{
    const FindCase &c = GetParam();
    CString s(c.text);
    EXPECT_EQ(s.Find(c.needle, c.start), c.expected);
    // A one-character needle also goes through the overload taking a char, which must agree with
    // the string overload.
    if (strlen(c.needle) == 1) {
        EXPECT_EQ(s.Find(c.needle[0], c.start), c.expected);
    }
}

// In "a.b.c" a search for the dot from 2 gives 3, and from 4 gives -1. Starting at 9 in a
// three-letter text is a plain miss, and so is searching an empty text.
INSTANTIATE_TEST_SUITE_P(Cases, CStringFind,
                         ::testing::Values(FindCase{"a.b.c", ".", 0, 1}, FindCase{"a.b.c", ".", 2, 3},
                                           FindCase{"a.b.c", ".", 4, -1}, FindCase{"abc", "bc", 0, 1},
                                           FindCase{"abc", "x", 0, -1}, FindCase{"abc", "a", 9, -1},
                                           FindCase{"", "a", 0, -1}));

TEST(CStringTest, SlicesClampToTheText)
{
    CString s("film1.pho");
    EXPECT_EQ(s.Left(4), "film");
    EXPECT_EQ(s.Left(40), "film1.pho");
    // A negative count acts as zero, and counts beyond the end stop at the end.
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Right(3), "pho");
    EXPECT_EQ(s.Right(30), "film1.pho");
    EXPECT_EQ(s.Mid(6), "pho");
    EXPECT_EQ(s.Mid(20), "");
    // Index 2 is the "l" of "film1.pho", so three characters from there are "lm1".
    EXPECT_EQ(s.Mid(2, 3), "lm1");
    EXPECT_EQ(s.Mid(7, 30), "ho");
    EXPECT_EQ(s.ReverseFind('.'), 5);
    EXPECT_EQ(s.ReverseFind('/'), -1);
}

TEST(CStringTest, CaseTrimReplaceAndCompare)
{
    CString s("  Paint \t");
    s.Trim();
    EXPECT_EQ(s, "Paint");
    EXPECT_EQ(s.CompareNoCase("PAINT"), 0);
    EXPECT_NE(s.Compare("PAINT"), 0);
    EXPECT_LT(CString("a").Compare("b"), 0);
    s.MakeUpper();
    EXPECT_EQ(s, "PAINT");
    s.MakeLower();
    EXPECT_EQ(s, "paint");
    CString p("a|b|c||");
    // Replace returns the number of replacements, here four, including the two adjacent bars at
    // the end.
    EXPECT_EQ(p.Replace('|', ';'), 4);
    EXPECT_EQ(p, "a;b;c;;");
    CString q("one two one");
    // The replacement is longer than the match, so the text has to grow while the scan goes on.
    EXPECT_EQ(q.Replace("one", "three"), 2);
    EXPECT_EQ(q, "three two three");
    // Removes "three " with its blank; the comma then goes in before index 3, right after "two".
    q.Delete(0, 6);
    EXPECT_EQ(q, "two three");
    q.Insert(3, ",");
    EXPECT_EQ(q, "two, three");
}

TEST(CStringTest, FormatHasNoLengthLimit)
{
    std::string longName(5000, 'x');
    CString s;
    s.Format("[%s] %d", longName.c_str(), 42);
    // 5000 letters, two brackets, and a blank with two digits: 5005.
    EXPECT_EQ(s.GetLength(), 5000 + 2 + 3);
    EXPECT_EQ(s.Right(3), " 42");
}

TEST(CStringTest, BufferRoundTrip)
{
    CString s("abc");
    char *buf = s.GetBuffer(16);
    strcpy(buf, "longer text");
    // Without an argument the length is found again from the terminating NUL, so text written
    // through the raw pointer counts only after this call.
    s.ReleaseBuffer();
    EXPECT_EQ(s, "longer text");
    // Asking for zero characters still exposes the present text; the NUL written at index 3 then
    // cuts it to "lon".
    buf = s.GetBuffer(0);
    buf[3] = '\0';
    s.ReleaseBuffer();
    EXPECT_EQ(s, "lon");
    s.GetBufferSetLength(5);
    // An explicit length is taken as given instead of looking for a NUL.
    s.ReleaseBuffer(2);
    EXPECT_EQ(s.GetLength(), 2);
}

TEST(CStringTest, LoadStringFromTheResourceModule)
{
    StringTableEntry entries[] = {{9301, "Keep All"}};
    // The table is registered under the same module handle that LoadString consults.
    sysRegisterStringTable(AfxGetResourceHandle(), entries, 1);
    CString s;
    EXPECT_TRUE(s.LoadString(9301));
    EXPECT_EQ(s, "Keep All");
    EXPECT_FALSE(s.LoadString(9302));
    // A failed load has to clear the string, not leave the "Keep All" from the load before.
    EXPECT_TRUE(s.IsEmpty());
}

// ---- Windows ---------------------------------------------------------------------------------

class MfcWndTest : public TdTest {};

// Creates a plain window without a CWnd, so that no wrapper exists for it yet. The control classes
// are registered first because WC_STATIC must be known by then. The caller has to see to its
// destruction.
HWND makeTopLevel()
{
    winRegisterControlClasses();
    return CreateWindowExA(0, WC_STATIC, "top", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, HWND(), HMENU(),
                           AfxGetInstanceHandle(), nullptr);
}

TEST_F(MfcWndTest, TemporaryAndPermanentWrappers)
{
    HWND h = makeTopLevel();
    ASSERT_TRUE(IsWindow(h));
    CWnd *temp = CWnd::FromHandle(h);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hWnd, h);
    // Asking again yields the same temporary wrapper, which is not entered in the permanent map,
    // as the next check shows.
    EXPECT_EQ(CWnd::FromHandle(h), temp);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
    {
        CWnd owner;
        // Attach makes owner the permanent wrapper, so it takes precedence over the temporary one.
        // A handle has one permanent wrapper at a time, hence the refusal to second.
        EXPECT_TRUE(owner.Attach(h));
        EXPECT_EQ(CWnd::FromHandle(h), &owner);
        CWnd second;
        EXPECT_FALSE(second.Attach(h));
        // Detaching before the block ends leaves the window alive without a wrapper.
        EXPECT_EQ(owner.Detach(), h);
    }
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
    EXPECT_EQ(CWnd::FromHandle(HWND()), nullptr);
    DestroyWindow(h);
}

TEST_F(MfcWndTest, SubclassedWindowRoutesItsMessages)
{
    struct CCounting : public CWnd {
        int seen = 0;
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
        {
            if (msg == WM_USER + 5) seen++;
            // Passing every message on keeps the window's original behaviour; the text calls below
            // depend on it.
            return CWnd::WindowProc(msg, wParam, lParam);
        }
    };
    HWND h = makeTopLevel();
    CCounting w;
    ASSERT_TRUE(w.SubclassWindow(h));
    SendMessageA(h, WM_USER + 5, 0, 0);
    SendMessageA(h, WM_USER + 5, 0, 0);
    EXPECT_EQ(w.seen, 2);
    // The default handling is the window's own procedure: the text still works.
    w.SetWindowText("renamed");
    CString text;
    w.GetWindowText(text);
    EXPECT_EQ(text, "renamed");
    // Gives back the handle and restores the former procedure, so the third message is no longer
    // counted.
    EXPECT_EQ(w.UnsubclassWindow(), h);
    SendMessageA(h, WM_USER + 5, 0, 0);
    EXPECT_EQ(w.seen, 2);
    DestroyWindow(h);
}

TEST_F(MfcWndTest, DestroyedWindowDetachesItsWrapper)
{
    HWND h = makeTopLevel();
    CWnd w;
    ASSERT_TRUE(w.SubclassWindow(h));
    DestroyWindow(h);
    // Nothing was detached by hand: the window's destruction itself clears the wrapper and its map
    // entry.
    EXPECT_FALSE(w.m_hWnd);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

// ---- Application -----------------------------------------------------------------------------

class CTestApp : public CWinApp {
public:
    // init is what InitInstance will return, exitCode what ExitInstance returns when the loop's
    // own code is zero.
    explicit CTestApp(BOOL init, int exitCode) : CWinApp("testapp"), m_init(init), m_exit(exitCode) {}
    BOOL m_init;
    int m_exit;
    int initCalls = 0;
    // Stays at -99 unless ExitInstance runs.
    int baseExit = -99;
    CWnd m_main;
    BOOL InitInstance() override
    {
        initCalls++;
        if (m_init) {
            HWND h = makeTopLevel();
            m_main.SubclassWindow(h);
            // Ties the application to the window: destroying it ends the message loop.
            m_pMainWnd = &m_main;
        }
        return m_init;
    }
    int ExitInstance() override
    {
        baseExit = CWinApp::ExitInstance();
        // A nonzero code from the base wins. A quit code of 9 gives 9 even with m_exit at 3, while
        // a quit code of 0 gives 3.
        return baseExit ? baseExit : m_exit;
    }
};

class MfcAppTest : public TdTest {};

TEST_F(MfcAppTest, InitInstanceFalseGoesStraightToExitInstance)
{
    CTestApp app(FALSE, 1);
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxWinMain(), 1);
    EXPECT_EQ(app.initCalls, 1);
    EXPECT_EQ(app.baseExit, 0);
}

TEST_F(MfcAppTest, LoopEndsWithTheMainWindowAndExitCodeComesFromExitInstance)
{
    CTestApp app(TRUE, 3);
    // Queued before AfxWinMain, which returns only when the loop ends. The handle is read inside
    // the callback because the window does not exist yet.
    tdWhenIdle([&app] { DestroyWindow(app.m_main.m_hWnd); });
    EXPECT_EQ(AfxWinMain(), 3);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(app.baseExit, 0);
}

TEST_F(MfcAppTest, QuitCodeOfTheLoopWinsWhenNonzero)
{
    CTestApp app(TRUE, 3);
    tdWhenIdle([] { PostQuitMessage(9); });
    EXPECT_EQ(AfxWinMain(), 9);
    EXPECT_EQ(app.baseExit, 9);
    // Posting a quit message ends the loop but leaves the window standing, so the test removes it.
    DestroyWindow(app.m_main.m_hWnd);
}

TEST_F(MfcAppTest, MessageBoxCarriesTheApplicationName)
{
    CTestApp app(FALSE, 0);
    // The answer must be waiting before the box opens, since AfxMessageBox blocks until it is
    // answered.
    tdAnswerNextMessageBox(IDOK);
    EXPECT_EQ(AfxMessageBox("hello", MB_OK | MB_ICONERROR), IDOK);
    ASSERT_FALSE(tdMessageBoxes().empty());
    EXPECT_EQ(tdMessageBoxes().back().text, "hello");
    EXPECT_EQ(tdMessageBoxes().back().caption, "testapp");
    EXPECT_EQ(tdMessageBoxes().back().type, MB_OK | MB_ICONERROR);
}

}  // namespace
