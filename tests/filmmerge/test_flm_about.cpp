// The about box base class: version and memory placeholders, the file date standing in for
// a zero second version word, and the click effect with and without a bitmap.
#include "filmmerge/flm_about.h"

#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"

#include <sys/stat.h>

#include <ctime>
#include <string>

namespace {

// Runs an about box as a modal dialog and checks what it shows, from the text in its controls down
// to single pixels. The dialog tests share one path: the fixture registers the template, the test
// registers a version block, and a callback queued before DoModal reads the open dialog into
// locals and closes it. The expectations on those locals follow once DoModal has returned. The
// text helpers behind the version line are also checked directly, without a dialog.
constexpr UINT ABOUT_ID = 3100;
constexpr UINT BITMAP_ID = 3101;

// Control 10 names a key the block lacks, so a missing entry is exercised in the dialog too.
// Control 15 has no placeholder and must come through unchanged. The caption ends in a space
// because the product name is appended to it.
const DlgTemplate ABOUT_TEMPLATE{nullptr,
                                 (int)ABOUT_ID,
                                 "About ",
                                 WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                                 0,
                                 0,
                                 200,
                                 110,
                                 {
                                     {WC_STATIC, 10, "@$CompanyName NoSuchKey", 10, 8, 180, 10, SS_LEFT},
                                     {WC_STATIC, 11, "@@VER", 10, 20, 180, 10, SS_LEFT},
                                     {WC_STATIC, 12, "@@FREE", 10, 32, 180, 10, SS_LEFT},
                                     {WC_STATIC, 13, "@@MEM", 10, 44, 180, 10, SS_LEFT},
                                     {WC_STATIC, 14, "@$LegalCopyright", 10, 56, 180, 10, SS_LEFT},
                                     {WC_STATIC, 15, "Plain text", 10, 68, 180, 10, SS_LEFT},
                                     {WC_BUTTON, IDOK, "OK", 75, 88, 50, 14, BS_DEFPUSHBUTTON},
                                 }};

// A missing control yields an empty string, and text past 255 characters is cut off.
std::string text(HWND dlg, int id)
{
    char buf[256] = "";
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}

class FlmAboutTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        winRegisterDialog(AfxGetResourceHandle(), &ABOUT_TEMPLATE);
    }
    // The high word pair is major and minor version. The low pair is month * 100 + day, then the
    // year, so (630, 2003) is 6/30/2003.
    void registerBlock(DWORD high, DWORD low)
    {
        FlmVersionBlock block;
        block.productHigh = high;
        block.productLow = low;
        block.strings = {
            {"ProductName", "Pellix"}, {"CompanyName", "Halvorin"}, {"LegalCopyright", "(c) 2003"}};
        flmRegisterVersionBlock(AfxGetInstanceHandle(), block);
    }
};

TEST(FlmAboutText, JoinedKeysAndVersionLine)
{
    FlmVersionBlock block;
    block.strings = {{"CompanyName", "Halvorin"}, {"ProductName", "Pellix"}};
    // A missing key adds nothing but its separating space stays, hence the trailing space here and
    // the leading one below. Two spaces between keys still give one.
    EXPECT_EQ(flmAboutJoinKeys(block, "CompanyName NoSuchKey"), "Halvorin ");
    EXPECT_EQ(flmAboutJoinKeys(block, "ProductName  CompanyName"), "Pellix Halvorin");
    EXPECT_EQ(flmAboutJoinKeys(block, "NoSuchKey ProductName"), " Pellix");
    // The minor number is padded to two digits, so 8 prints as 08, while 345 prints in full.
    EXPECT_EQ(flmAboutVersionLine("Pellix", (1u << 16) | 8u, (630u << 16) | 2003u),
              "Pellix v1.08 (6/30/2003)");
    EXPECT_EQ(flmAboutVersionLine("X", (12u << 16) | 345u, (1231u << 16) | 1999u), "X v12.345 (12/31/1999)");
}

TEST_F(FlmAboutTest, PlaceholdersFilledFromTheVersionBlockAndMemory)
{
    registerBlock((1u << 16) | 8u, (630u << 16) | 2003u);
    CAboutBox box(ABOUT_ID);
    std::string caption, company, version, freeMem, totalMem, copyright, plain;
    // Must be queued before DoModal, which does not return until the callback ends the dialog.
    tdAnswerNextDialog([&](HWND dlg) {
        tdRunUntilIdle();  // the first paint fills the memory figures
        char buf[128];
        GetWindowTextA(dlg, buf, sizeof buf);
        caption = buf;
        company = text(dlg, 10);
        version = text(dlg, 11);
        freeMem = text(dlg, 12);
        totalMem = text(dlg, 13);
        copyright = text(dlg, 14);
        plain = text(dlg, 15);
        EndDialog(dlg, IDOK);
    });
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_EQ(caption, "About Pellix");
    EXPECT_EQ(company, "Halvorin ");
    EXPECT_EQ(version, "Pellix v1.08 (6/30/2003)");
    EXPECT_EQ(copyright, "(c) 2003");
    EXPECT_EQ(plain, "Plain text");
    long a = 0, b = 0;
    // The figures depend on the machine, so only the number/number form and a positive first
    // number are checked.
    EXPECT_EQ(std::sscanf(freeMem.c_str(), "%ld/%ld", &a, &b), 2) << freeMem;
    EXPECT_GT(a, 0);
    EXPECT_EQ(std::sscanf(totalMem.c_str(), "%ld/%ld", &a, &b), 2) << totalMem;
    EXPECT_GT(a, 0);
}

TEST_F(FlmAboutTest, ZeroSecondWordShowsTheFileDate)
{
    registerBlock((2u << 16) | 5u, 0);
    struct stat st;
    ASSERT_EQ(stat("/proc/self/exe", &st), 0);
    std::tm local{};
    // The date expected is the test executable's own modification time, in local time. tm_mon
    // counts from 0 and tm_year from 1900, hence the additions below.
    time_t t = st.st_mtime;
    localtime_r(&t, &local);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Pellix v2.05 (%d/%02d/%d)", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900);
    CAboutBox box(ABOUT_ID);
    std::string version;
    tdAnswerNextDialog([&](HWND dlg) {
        version = text(dlg, 11);
        EndDialog(dlg, IDOK);
    });
    box.DoModal();
    EXPECT_EQ(version, expected);
}

TEST_F(FlmAboutTest, MinimumVersionReplacesAnOlderOne)
{
    registerBlock((1u << 16) | 2u, (101u << 16) | 2001u);
    // Same packing as the block: 3.01 of 12/24/2004 against the registered 1.02, and both version
    // and date are taken from here.
    const DWORD minimum[2] = {(3u << 16) | 1u, (1224u << 16) | 2004u};
    CAboutBox box(ABOUT_ID);
    box.m_minVersion = minimum;
    std::string version;
    tdAnswerNextDialog([&](HWND dlg) {
        version = text(dlg, 11);
        EndDialog(dlg, IDOK);
    });
    box.DoModal();
    EXPECT_EQ(version, "Pellix v3.01 (12/24/2004)");
}

TEST_F(FlmAboutTest, ClickWithoutBitmapDoesNothingAndWithBitmapZoomsItIn)
{
    registerBlock((1u << 16) | 8u, (630u << 16) | 2003u);
    // A 20 x 10 bitmap, all one colour.
    std::string pixels(200, 'g');
    afxRegisterBitmap(AfxGetResourceHandle(), BITMAP_ID, 20, 10, pixels.c_str(), {{'g', RGB(0, 200, 0)}});
    for (UINT bitmapId : {0u, BITMAP_ID}) {
        SCOPED_TRACE(bitmapId);
        CAboutBox box(ABOUT_ID);
        box.m_bitmapId = bitmapId;
        box.m_bitmapWidth = 20;
        box.m_bitmapHeight = 10;
        COLORREF before = 0, centre = 0, corner = 0, restored = 0;
        BOOL running = FALSE;
        UINT_PTR timer = 0;
        tdAnswerNextDialog([&](HWND dlg) {
            tdRunUntilIdle();
            RECT c;
            GetClientRect(dlg, &c);
            // Three pixels in from the bottom left corner lies outside the template's controls, so
            // the click reaches the dialog itself.
            before = tdPixel(dlg, 3, c.bottom - 3);
            tdClick(dlg, 3, c.bottom - 3);
            tdRunUntilIdle();
            // Sampled before the clock moves, to show that the click alone started the effect.
            running = box.m_effectRunning;
            tdAdvanceClock(50);
            timer = box.m_timerId;
            centre = tdPixel(dlg, c.right / 2, c.bottom / 2);
            corner = tdPixel(dlg, 3, c.bottom - 3);
            tdClick(dlg, 3, c.bottom - 3);  // the next click restores the dialog
            tdRunUntilIdle();
            restored = tdPixel(dlg, 3, c.bottom - 3);
            EndDialog(dlg, IDOK);
        });
        box.DoModal();
        EXPECT_EQ(timer, 0u);  // no timer left running after the last step
        if (!bitmapId) {
            EXPECT_FALSE(running);
            EXPECT_EQ(corner, before);
            EXPECT_EQ(box.m_step, 0);
        } else {
            EXPECT_TRUE(running);
            EXPECT_EQ(box.m_step, 2);
            EXPECT_EQ(centre, RGB(0, 200, 0));
            EXPECT_EQ(corner, RGB(0, 0, 0));
            // The second click ended the effect, so the member is false by now although the
            // sampled value was true.
            EXPECT_FALSE(box.m_effectRunning);
        }
        // Holds for both passes: without a bitmap nothing was ever painted over, with one the
        // second click brought the dialog back.
        EXPECT_EQ(restored, before);
    }
}

}  // namespace
