// The shared low-memory warning and the closing of modeless boxes, headless.
#include "common/dialogs.h"
#include "common/stream_writer.h"
#include "viewer/data/data_seams.h"

#include "platform/testing/testdriver_gtest.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"

#include <string>

// Checks the low-memory warning and the closing of modeless boxes against the test platform. A
// warning test queues an answer, calls the warning and then inspects the recorded box, while the
// text test passes fixed figures to the text builder so that whole strings can be compared. The
// window test follows one handle through both closing calls.
class SharedDialogsTest : public TdTest {};

TEST_F(SharedDialogsTest, NullTextShowsDefaultUnderFirstLine)
{
    // The answer has to be queued before the call, since the warning returns the result of its
    // box.
    tdAnswerNextMessageBox(IDOK);
    EXPECT_EQ(dlgLowMemoryWarning(HWND(), nullptr), IDOK);
    ASSERT_EQ(tdMessageBoxes().size(), 1u);
    const TdMessageBox &box = tdMessageBoxes()[0];
    EXPECT_EQ(box.caption, "WARNING");
    EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONERROR);
    // rfind from position 0 can match only at the start, so this is a prefix test; the figures
    // behind the tab depend on the machine.
    EXPECT_EQ(box.text.rfind("System is low in memory.\nSelected operation cannot be completed.\n"
                             "_______________________________________\n\nAvailable Physical/Virtual:\t",
                             0),
              0u)
        << box.text;
    EXPECT_NE(box.text.find("\nTotal Physical/Virtual:\t"), std::string::npos);
}

TEST_F(SharedDialogsTest, ResultOfTheBoxIsReturned)
{
    // IDCANCEL differs from the IDOK used above, so a fixed return value would fail here.
    tdAnswerNextMessageBox(IDCANCEL);
    EXPECT_EQ(dlgLowMemoryWarning(HWND(), "Layer not loaded."), IDCANCEL);
    ASSERT_EQ(tdMessageBoxes().size(), 1u);
    EXPECT_NE(tdMessageBoxes()[0].text.find("\nLayer not loaded.\n"), std::string::npos);
}

TEST(SharedDialogsText, FiguresAndTextLimit)
{
    struct Case {
        const char *text;
        std::string expectedMiddle;
    };
    const std::string longText(200, 'x');
    // Null selects the default sentence, an empty string stays empty, and 200 characters are cut
    // to 128.
    const Case cases[] = {
        {nullptr, "Selected operation cannot be completed."},
        {"", ""},
        {"GDSOUT: out of memory", "GDSOUT: out of memory"},
        {longText.c_str(), std::string(128, 'x')},
    };
    for (const Case &c : cases) {
        std::string text = dlgLowMemoryText(c.text, 1000, 2000, 3000, 4000);
        EXPECT_EQ(text, "System is low in memory.\n" + c.expectedMiddle +
                            "\n_______________________________________\n\n"
                            "Available Physical/Virtual:\t1000/2000\nTotal Physical/Virtual:\t3000/4000\n");
    }
}

TEST(SharedDialogsSeams, DefaultsAreTheSharedWarning)
{
    EXPECT_EQ(gGdsLowMemoryWarning, &dlgLowMemoryWarning);
    EXPECT_EQ(gDataLowMemoryWarning, &dlgLowMemoryWarning);
}

TEST_F(SharedDialogsTest, DestroyModelessClosesLiveAndClearsDeadRecords)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "SharedDialogsPanel";
    RegisterClassA(&wc);
    HWND panel = CreateWindowExA(0, "SharedDialogsPanel", "panel", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, HWND(),
                                 HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(IsWindow(panel));
    HWND record = panel;
    dlgDestroyModeless(&record);
    EXPECT_FALSE(IsWindow(panel));
    EXPECT_FALSE(record);

    // Already destroyed: only the field is cleared.
    record = panel;
    dlgMessageClose(&record);
    EXPECT_FALSE(record);
    // A null record pointer has to be tolerated; returning at all is the check.
    dlgDestroyModeless(nullptr);
}
