// Numbered messages (box text and run-log line), progress texts with the status channel,
// and the quoting slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/uni_driver.h"
#include "engine/uni_messages.h"
#include "engine/uni_options.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "uni_test_util.h"

namespace {

// Driver state, options and the status channel are globals, so each test starts from reset ones.
// The hook records text, caption and type of a box at the same index of three vectors and answers
// IDOK.
class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        uniInitOptions();
        gUniDriver = UniDriverState();
        // Once armed, the channel would stay so for later tests, and the check that an unarmed one
        // takes no text would fail.
        memset(&gUniTcpChannel, 0, sizeof gUniTcpChannel);
        previous = sysSetMessageBoxHook([this](HWND, const char *text, const char *caption, UINT type) {
            boxes.push_back(text);
            // A std::string cannot be built from a null pointer, and callers may pass no caption.
            captions.push_back(caption ? caption : "");
            types.push_back(type);
            return IDOK;
        });
    }
    void TearDown() override
    {
        sysSetMessageBoxHook(previous);
        // Clears silent and cancel as well, so that a test which sets them does not change the
        // next one.
        gUniDriver = UniDriverState();
    }
    // Points the run log at the temporary directory through the KDV path.
    std::string useRunLog()
    {
        // The log takes the KDV file's path with the ending .log, so run.kdv leads to run.log
        // beside it. Nothing is created here, which lets a test check that no log was written.
        std::string kdv = dir.file("run.kdv");
        snprintf(gUniOptions.kdvPath, sizeof gUniOptions.kdvPath, "%s", kdv.c_str());
        return dir.file("run.log");
    }

    vtsupport::TempDir dir;
    std::vector<std::string> boxes, captions;
    std::vector<UINT> types;
    SysMessageBoxHook previous;
};

// The form picks the argument that follows the message text: 1 the string, 2 the integer, 3 the
// real number with six decimals, 0 none of them. With form 0 the "ignored" and the 7 leave no
// trace in the result.
TEST_F(Messages, FormsAndNumbers)
{
    struct Case {
        int number;
        int form;
        const char *text;
        int integer;
        double real;
        const char *want;
    };
    const Case cases[] = {
        {17, 1, "0", 0, 0.0, "Invalid scale, 0."},
        {25, 2, nullptr, 42, 0.0, "Undefined dcode, 42."},
        {19, 3, nullptr, 0, 1.5, "Error occurred in opening file, 1.500000."},
        {18, 0, "ignored", 7, 0.0, "Input gerber file does not exist."},
        {11, 1, "/bin/dravik", 0, 0.0, "System memory is low, /bin/dravik."},
        {27, 9, nullptr, 0, 0.0, "."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(uniFormatMessage(c.number, c.form, c.text, c.integer, c.real), c.want);
    // An empty text and a missing one differ: 14 has an entry with nothing in it, while 10 and 28
    // give null, which a caller has to check before using the pointer.
    EXPECT_EQ(uniMessageText(14), std::string());
    EXPECT_EQ(uniMessageText(10), nullptr);
    EXPECT_EQ(uniMessageText(28), nullptr);
    EXPECT_STREQ(uniMessageText(24), "FAltOut");
}

// Each log entry starts with two line breaks and ends with one, so three stand between neighbours.
// The second report must append and not replace the first.
TEST_F(Messages, ReportShowsABoxAndAppendsToTheRunLog)
{
    std::string log = useRunLog();
    uniReportMessage(17, 1, "0", 0, 0.0);
    uniReportMessage(25, 2, nullptr, 42, 0.0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Invalid scale, 0.");
    EXPECT_EQ(captions[0], "Error");  // the default caption
    // The type also carries the button bits; the mask leaves only the icon to compare.
    EXPECT_EQ(types[0] & MB_ICONMASK, (UINT)MB_ICONWARNING);
    EXPECT_EQ(uniReadFile(log),
              "\r\n\r\nerror: Invalid scale, 0.\r\n\r\n\r\nerror: Undefined dcode, 42.\r\n");
}

// Covers both sides of the table, below 1 and above 27, and the gap at 10. Such a number does not
// even create the log file.
TEST_F(Messages, NumbersOutsideTheTableDoNothing)
{
    std::string log = useRunLog();
    for (int n : {-1, 0, 10, 28}) uniReportMessage(n, 1, "x", 0, 0.0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(log));
}

// With -silent nothing waits for a user: messages and the engine's other boxes become lines
// of the run log, and a box answers as nobody were there.
TEST_F(Messages, SilentRunsShowNoBoxAndLogTheText)
{
    gUniDriver.silent = 1;
    std::string log = useRunLog();
    uniReportMessage(20, 1, "a.gbr", 0, 0.0);
    EXPECT_EQ(uniShowWarning("careful"), IDOK);
    // With nobody to ask, a yes/no question is answered with no, while the plain warning above
    // returns IDOK.
    EXPECT_EQ(uniMessageBox(HWND(), "which?", nullptr, MB_YESNO), IDNO);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(uniReadFile(log), "\r\n\r\nerror: Error occurred in reading file, a.gbr.\r\n"
                                "\r\n\r\nerror: careful\r\n\r\n\r\nerror: which?\r\n");
}

// The boxes of the shared library's code (a program that cannot be started, say) follow the
// same road while silent boxes are on, and reach the test's answerer again afterwards.
TEST_F(Messages, SilentBoxesCoverTheSharedLibrary)
{
    gUniDriver.silent = 1;
    std::string log = useRunLog();
    // Between this call and uniEndSilentBoxes a direct MessageBoxA is logged as well. The two must
    // be paired: the end call brings back the hook set in SetUp, and the "later" box proves that
    // it did.
    uniBeginSilentBoxes();
    EXPECT_EQ(MessageBoxA(HWND(), "cannot start", "zentrap", MB_OK | MB_ICONERROR), IDOK);
    uniEndSilentBoxes();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(uniReadFile(log), "\r\n\r\nerror: cannot start\r\n");
    MessageBoxA(HWND(), "later", nullptr, MB_OK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "later");
}

// Warnings carry their own caption, unlike numbered messages, which show "Error".
TEST_F(Messages, WarningBoxCaption)
{
    uniShowWarning("careful");
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0], "WARNING");
    EXPECT_EQ(boxes[0], "careful");
}

// Silent mode keeps the dialog out of play, yet the status channel is still filled. It takes texts
// only after uniReportTcpInfo has armed it, so the first call leaves the status empty.
TEST_F(Messages, ProgressFillsTheStatusChannel)
{
    gUniDriver.silent = 1;
    EXPECT_EQ(uniShowProgress("a", "b", "c"), 0);
    EXPECT_STREQ(gUniTcpChannel.status, "");  // not armed yet

    uniReportTcpInfo("host:7", "Reading top.gbr");
    EXPECT_EQ(gUniTcpChannel.armed, 1);
    EXPECT_STREQ(gUniTcpChannel.target, "host:7");
    EXPECT_STREQ(gUniTcpChannel.status, "Reading top.gbr");

    // A third text that starts with a number sets the percentage and is left out of the status:
    // "50%" gives 50. One that does not, such as "done", joins the status and leaves the
    // percentage at 50.
    uniShowProgress("Scanning gerber file:", "top.gbr", "50%");
    EXPECT_STREQ(gUniTcpChannel.status, "Scanning gerber file:\ntop.gbr");
    EXPECT_EQ(gUniTcpChannel.percent, 50);
    uniShowProgress(nullptr, "x.gbr", "done");
    EXPECT_STREQ(gUniTcpChannel.status, "x.gbr\ndone");
    EXPECT_EQ(gUniTcpChannel.percent, 50);
    uniShowProgress(nullptr, nullptr, "7");
    EXPECT_STREQ(gUniTcpChannel.status, "x.gbr\ndone");  // an empty text changes nothing
    EXPECT_EQ(gUniTcpChannel.percent, 7);

    // The return value passes on the cancel flag, which is how the code that reports progress
    // learns that it should stop.
    gUniDriver.cancel = 1;
    EXPECT_EQ(uniShowProgress(nullptr, "", nullptr), 1);
}

// Each slot has a buffer of its own, and the returned pointer leads into it. Quoting "again" into
// slot 0 therefore changes what a shows, while b keeps its text; paths needed at the same time
// must use different slots.
TEST_F(Messages, QuoteSlotsStayApart)
{
    const char *a = uniQuotePath("one", 0);
    const char *b = uniQuotePath("two words", 1);
    const char *c = uniQuotePath("three", 2);
    const char *d = uniQuotePath("", 3);
    EXPECT_STREQ(a, "\"one\"");
    EXPECT_STREQ(b, "\"two words\"");
    EXPECT_STREQ(c, "\"three\"");
    EXPECT_STREQ(d, "\"\"");
    uniQuotePath("again", 0);
    EXPECT_STREQ(a, "\"again\"");
    EXPECT_STREQ(b, "\"two words\"");
}

// The KDV name loses the directory of -out, while -o: keeps the whole path. With -mrgballs that
// word takes the place of -conn, -dbgx gives -debugx instead of -debug, and -pentax is passed on
// for 0 but not for -1, its start value.
TEST(MirroltArgs, VectorFollowsTheOptions)
{
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {{"-out:/w/u.gds"}, {"LIB", "u.kdv", "-o:/w/u.gds", "-conn", "-boolout"}},
        {{"-out:u.gds", "-we", "-mrgballs"}, {"LIB", "u.kdv", "-o:u.gds", "-mrgballs", "-boolout"}},
        {{"-out:u.gds", "-dbg", "-inclzwp", "-pentax:0"},
         {"LIB", "u.kdv", "-o:u.gds", "-conn", "-boolout", "-debug", "-inclzwp", "-pentax:0"}},
        {{"-out:u.gds", "-dbgx", "-pentax:-1"}, {"LIB", "u.kdv", "-o:u.gds", "-conn", "-boolout", "-debugx"}},
    };
    for (const Case &c : cases) {
        // Without this reset, options of one case, such as -mrgballs, would carry over into the
        // next.
        uniInitOptions();
        std::vector<std::string> args{"dravik"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::vector<char *> argv;
        // The pointers lead into the strings of args, so args must not grow or change until
        // parsing is done.
        for (std::string &a : args) argv.push_back(a.data());
        ASSERT_EQ(uniParseOptions((int)argv.size(), argv.data()), 0);
        std::vector<std::string> got;
        uniBuildMirroltArgs("LIB", &got);
        EXPECT_EQ(got, c.want);
    }
}

}  // namespace

namespace {

// Uses a real dialog and leaves silent off, so uniShowProgress writes to the controls and pumps
// messages.
class ProgressDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        gUniDriver = UniDriverState();
        gUniDriver.progressDlg = uniCreateProgressDialog();
        ASSERT_TRUE(gUniDriver.progressDlg);
    }
    void TearDown() override
    {
        // The dialog goes first, because the reset that follows wipes the only stored handle to
        // it.
        uniDestroyProgressDialog(gUniDriver.progressDlg);
        gUniDriver = UniDriverState();
    }
    std::string text(int id)
    {
        // Starts empty, so a control that yields no text reads as "". Longer texts would be cut at
        // 255 characters.
        char buf[256] = "";
        GetDlgItemTextA(gUniDriver.progressDlg, id, buf, sizeof buf);
        return buf;
    }
};

// Null and empty differ: a null argument leaves its line as it was, while "" clears it. The second
// call blanks the middle line only.
TEST_F(ProgressDialog, TextsGoToTheirLines)
{
    HWND dlg = gUniDriver.progressDlg;
    char caption[64] = "";
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ(caption, "Corvane (v1.16 04/01/2005)");
    EXPECT_EQ(text(UNI_IDC_CANCEL), "Cancel");
    EXPECT_EQ(uniShowProgress("Scanning gerber file:", "top.gbr", "50%"), 0);
    EXPECT_EQ(text(UNI_IDC_TEXT1), "Scanning gerber file:");
    EXPECT_EQ(text(UNI_IDC_TEXT2), "top.gbr");
    EXPECT_EQ(text(UNI_IDC_TEXT3), "50%");
    uniShowProgress(nullptr, "", nullptr);  // null texts leave their lines alone
    EXPECT_EQ(text(UNI_IDC_TEXT1), "Scanning gerber file:");
    EXPECT_EQ(text(UNI_IDC_TEXT2), "");
    EXPECT_EQ(text(UNI_IDC_TEXT3), "50%");
}

// A posted click just waits in the queue. uniShowProgress pumps it and already returns 1 from that
// same call, and nothing clears the flag afterwards, so later calls keep returning 1.
TEST_F(ProgressDialog, CancelArrivesWhenMessagesArePumped)
{
    HWND dlg = gUniDriver.progressDlg;
    HWND button = GetDlgItem(dlg, UNI_IDC_CANCEL);
    ASSERT_TRUE(button);
    PostMessageA(button, BM_CLICK, 0, 0);
    EXPECT_EQ(gUniDriver.cancel, 0);  // nothing happens until the engine pumps
    EXPECT_EQ(uniShowProgress(nullptr, nullptr, "10%"), 1);
    EXPECT_EQ(uniShowProgress(nullptr, nullptr, nullptr), 1);  // stays set
}

// The dialog exists here, yet silent mode neither writes to it nor pumps its queue. The posted
// click is therefore not handled, and the result stays 0.
TEST_F(ProgressDialog, SilentRunsNeverTouchTheDialog)
{
    gUniDriver.silent = 1;
    EXPECT_EQ(uniShowProgress("a", "b", "c"), 0);
    EXPECT_EQ(text(UNI_IDC_TEXT1), "");
    PostMessageA(GetDlgItem(gUniDriver.progressDlg, UNI_IDC_CANCEL), BM_CLICK, 0, 0);
    EXPECT_EQ(uniShowProgress(nullptr, nullptr, nullptr), 0);  // nothing pumped
}

}  // namespace
