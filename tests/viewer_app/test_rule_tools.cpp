// The rule-file tools through the viewer run in the test's process, with the recorders of
// the program directory: the run log's line, the exact argument vectors, the completion box
// only when the output came back, and what is refused before anything starts.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/viewer_app/open_test_fixture.h"
#include "tests/viewer_app/recorder_log.h"
#include "viewer/app/rule_tools.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/open_gerber.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_paint.h"

namespace {

using apptest::OpenInteractiveTest;
using apptest::readRecord;
using apptest::RecordedRun;

// These are the prefixes of the environment variables the recorder programs read. The programs
// themselves are started under lower-case names such as fostrel and jvktool.
const char *const RECORDERS[] = {"FOSTREL", "JVKTOOL", "POLMANE"};

// run() stays in the viewer's message loop until the main window closes. A test therefore queues
// its commands with tdWhenIdle, copies what it needs into locals, posts WM_CLOSE as the last step,
// and does most of its checking after run() has returned.
class RuleToolTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the rest
        // of the setup would still run.
        if (IsSkipped()) return;
        outDir = dir.subdir("out");
        record = dir.file("record.txt");
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nTmpDir=" + dir.path() + "\nOutDir=" + outDir + "\n");
        // The tools inherit the environment of the test process, which is how each of them learns
        // where to write its record.
        for (const char *r : RECORDERS) setenv((std::string(r) + "_RECORD").c_str(), record.c_str(), 1);
        bin = VELTO_TEST_BIN_DIR;
        rules = bin + "/jvkrule.xml";
        job = dir.file("small.job");
        apt = dir.file("small.apt");
    }
    void TearDown() override
    {
        // All three variables are cleared for each recorder, including those a single test sets,
        // because later tests in the same process would inherit them.
        for (const char *r : RECORDERS)
            for (const char *what : {"_RECORD", "_NO_OUTPUT", "_EXIT"})
                unsetenv((std::string(r) + what).c_str());
        OpenInteractiveTest::TearDown();
    }
    int run() { return runViewer("\"velto\" " + job); }

    // Sends the command and keeps what the run left: the log, the boxes, the work directory.
    struct Result {
        // logExists is kept apart from the text, so that a log that was never written can be told
        // from an empty one.
        std::string log, workDir;
        bool logExists = false;
        std::vector<TdMessageBox> boxes;
        std::vector<RecordedRun> runs;
    };
    // Call this only while the viewer runs, since it sends to gMainWnd. boxesExpected is the
    // number of answers prepared, not a check; the test compares the boxes itself.
    Result command(UINT id, int boxesExpected = 1)
    {
        Result r;
        // A record left by an earlier command would otherwise be read as this one's.
        unlink(record.c_str());
        size_t n = tdMessageBoxes().size();
        // The answers have to be queued first: the boxes open inside SendMessageA, which does not
        // return until the command has been handled.
        for (int i = 0; i < boxesExpected; ++i) tdAnswerNextMessageBox(IDOK);
        SendMessageA(gMainWnd, WM_COMMAND, id, 0);
        // Only boxes added after position n belong to this command; those of earlier commands stay
        // in the driver's list.
        r.boxes.assign(tdMessageBoxes().begin() + long(n), tdMessageBoxes().end());
        r.workDir = gWorkDir;
        std::string log = std::string(gWorkDir) + "/execcall.log";
        r.logExists = vtsupport::exists(log);
        r.log = vtsupport::readFile(log);
        // The log goes away once it is read, so logExists of the next command speaks for that
        // command alone.
        unlink(log.c_str());
        if (vtsupport::exists(record)) r.runs = readRecord(record);
        return r;
    }
    static std::string line(const std::string &program, const std::string &args)
    {
        return std::string(VELTO_TEST_BIN_DIR) + "/" + program + " " + args + "\n";
    }

    std::string outDir, record, bin, rules, job, apt;
};

TEST_F(RuleToolTest, EntityFilterRunsWithItsItemsApartAndReportsWhenItsOutputIsThere)
{
    const std::string output = outDir + "/chosen.hvx";
    Result done, missing;
    HWND mainWnd;
    // Everything in this block runs inside the viewer's loop. The file name is set before each
    // command because the save dialog opens during it.
    tdWhenIdle([&] {
        mainWnd = gMainWnd;
        tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, true, output);
        done = command(654);
        // An output left from before is removed first: without a new one the run is no success.
        setenv("FOSTREL_NO_OUTPUT", "1", 1);
        tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, true, output);
        missing = command(654);
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run(), 0);
    const std::string w = done.workDir;
    ASSERT_FALSE(w.empty());
    // These are the arguments as the program receives them, without quotes. The log shows the same
    // items as typed on a command line, where -exec:0 is the only one left unquoted.
    const std::vector<std::string> args = {"-apt:" + apt, "-job:" + job,        "-exec:0",
                                           "-wdir:" + w,  "-rulefile:" + rules, "-gbroutput:" + output};
    EXPECT_EQ(done.log, line("fostrel", "\"-apt:" + apt + "\" \"-job:" + job + "\" -exec:0 \"-wdir:" + w +
                                            "\" \"-rulefile:" + rules + "\" \"-gbroutput:" + output + "\""));
    ASSERT_EQ(done.runs.size(), 1u);
    EXPECT_EQ(done.runs[0].cwd, w);
    EXPECT_EQ(done.runs[0].args, args);
    ASSERT_EQ(done.boxes.size(), 1u);
    EXPECT_EQ(done.boxes[0].text, "Entity separation is completed.");
    EXPECT_EQ(done.boxes[0].caption, "velto");
    EXPECT_EQ(done.boxes[0].owner, mainWnd);

    // The tool did run again with the same arguments, so the different message comes from the
    // lacking output and not from a failed start.
    ASSERT_EQ(missing.runs.size(), 1u);
    EXPECT_EQ(missing.runs[0].args, args);
    ASSERT_EQ(missing.boxes.size(), 1u);
    EXPECT_EQ(missing.boxes[0].text, "fostrel ended without writing " + output + ".");
    EXPECT_FALSE(vtsupport::exists(output));
}

TEST_F(RuleToolTest, ACancelledFileDialogOrARefusedOutputRunsNothing)
{
    std::vector<Result> results;
    std::vector<std::string> refused;
    std::string jobBefore, jobAfter;
    tdWhenIdle([&] {
        jobBefore = vtsupport::readFile(job);
        tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, false, "");
        results.push_back(command(654, 0));
        // The three names are the job itself, its aperture file and a layer the job loads. Each
        // must be turned down before the tool is started.
        for (const std::string &name : {job, apt, dir.file("top.gbr")}) {
            refused.push_back(name);
            tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, true, name);
            results.push_back(command(654));
        }
        jobAfter = vtsupport::readFile(job);
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(results.size(), 4u);
    // Result 0 is the cancelled dialog, which shows no box. The refused names start at result 1,
    // hence refused[i - 1] below.
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(results[i].logExists) << "no run log";
        EXPECT_TRUE(results[i].runs.empty());
        if (i == 0) {
            EXPECT_TRUE(results[i].boxes.empty());
            continue;
        }
        ASSERT_EQ(results[i].boxes.size(), 1u);
        EXPECT_EQ(results[i].boxes[0].text,
                  refused[i - 1] + " is the job, its aperture file or a loaded layer; the entity "
                                   "filter does not write over it.");
    }
    // Two failed reads would also compare equal, so the job must have had content before the
    // comparison means anything.
    EXPECT_FALSE(jobBefore.empty());
    EXPECT_EQ(jobAfter, jobBefore);
}

// The first run takes the values from the aperture units; they stay when the units change.
TEST_F(RuleToolTest, AdaptiveSizingKeepsItsFirstValuesAndItsItemsApart)
{
    std::vector<Result> runs;
    std::string units;
    tdWhenIdle([&] {
        units = gAptUnits;
        runs.push_back(command(657));
        // Both the units and the debug level change before the second run. The sizes must stay as
        // they were, and -dbg is the one addition to the arguments.
        std::snprintf(gAptUnits, sizeof gAptUnits, "%s", "mm");
        gDebugLevel = 1;
        runs.push_back(command(657));
        gDebugLevel = 0;
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(units, "inch");
    ASSERT_EQ(runs.size(), 2u);
    const std::string w = runs[0].workDir, output = outDir + "/small_jvk.hvx";
    std::vector<std::string> args = {"-apt:" + apt,         "-job:" + job,
                                     "-wdir:" + w,          "-fa:0.003000",
                                     "-nfa:0.002000",       std::string("-ext274x:") + gExt274X,
                                     "-gbroutput:" + output};
    EXPECT_EQ(runs[0].log, line("jvktool", "\"-apt:" + apt + "\" \"-job:" + job + "\" \"-wdir:" + w +
                                               "\" -fa:0.003000 -nfa:0.002000 -ext274x:" + gExt274X +
                                               " \"-gbroutput:" + output + "\""));
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(runs[i].runs.size(), 1u);
        EXPECT_EQ(runs[i].runs[0].cwd, w);
        // The second run expects the first run's list with -dbg at its end, so the loop has to go
        // through the runs in order.
        if (i == 1) args.push_back("-dbg");
        EXPECT_EQ(runs[i].runs[0].args, args);
        ASSERT_EQ(runs[i].boxes.size(), 1u);
        EXPECT_EQ(runs[i].boxes[0].text, "JVK processing is complete.");
    }
    EXPECT_DOUBLE_EQ(gJvkFa, 0.003);
    EXPECT_DOUBLE_EQ(gJvkNfa, 0.002);
}

TEST_F(RuleToolTest, SensitivityBackgroundPassesTheExtentsAndTheGrid)
{
    Result r;
    std::string ext[4];
    tdWhenIdle([&] {
        // The extents are taken while the job is loaded and formatted with the viewer's own
        // function, so the texts can be compared character by character with the -exts argument.
        for (int k = 0; k < 4; ++k) {
            char text[VIEW_COORD_TEXT_MAX];
            viewFormatCoord(gDataExtents[k], text);
            ext[k] = text;
        }
        r = command(658);
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run(), 0);
    const std::string w = r.workDir, output = outDir + "/small_sb.hvx";
    ASSERT_EQ(r.runs.size(), 1u);
    EXPECT_EQ(r.runs[0].args, (std::vector<std::string>{
                                  "-apt:" + apt, "-job:" + job,
                                  "-exts:" + ext[0] + "," + ext[1] + "," + ext[2] + "," + ext[3],
                                  "-wdir:" + w, "-rulefile:" + rules, std::string("-ext274x:") + gExt274X,
                                  "-gbroutput:" + output, "-grid:0.000100"}));
    // Equal left and right values would mean that no real extents were loaded, and the argument
    // check would then show little.
    EXPECT_NE(ext[2], ext[0]) << "the job's extents";
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].text, "Sensitivity Background Generation is complete.");
}

TEST_F(RuleToolTest, EntitySetupStartsWithoutWaitingOrRunLogAndOnlyAFailureSpeaks)
{
    Result ok, failed, missing;
    const std::string fakeDir = dir.subdir("fake");
    // The file is there but has no execute permission, so the start itself fails. That differs
    // from a program that is not found, which gives the "Cannot locate" message.
    vtsupport::writeFile(fakeDir + "/fostrel", "not a program");
    chmod((fakeDir + "/fostrel").c_str(), 0644);
    tdWhenIdle([&] {
        ok = command(655, 0);
        // command() reads the record only if it already exists, and this tool is not waited for,
        // so the record is read again here.
        ok.runs = readRecord(record);
        const char *saved = gProgramDir;
        gProgramDir = fakeDir.c_str();
        failed = command(655, 2);
        gProgramDir = dir.path().c_str();
        // dir holds no jvktool, so the command is refused before any start and leaves a single
        // box. The program directory is put back before the viewer closes.
        missing = command(657);
        gProgramDir = saved;
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(ok.logExists);
    EXPECT_TRUE(ok.boxes.empty());
    ASSERT_EQ(ok.runs.size(), 1u);
    EXPECT_EQ(ok.runs[0].cwd, ok.workDir);
    EXPECT_EQ(ok.runs[0].args, (std::vector<std::string>{"-setup", "-rulefile:" + rules, "-apt:" + apt}));
    ASSERT_EQ(failed.boxes.size(), 2u) << "the system's message, then the tool's";
    EXPECT_EQ(failed.boxes[1].text, "(-1)Error occurred in executing module fostrel.");
    ASSERT_EQ(missing.boxes.size(), 1u);
    EXPECT_EQ(missing.boxes[0].text, "Cannot locate " + dir.file("jvktool"));
    EXPECT_TRUE(missing.runs.empty());
}

TEST_F(RuleToolTest, APathWithADoubleQuoteIsRefused)
{
    Result r;
    tdWhenIdle([&] {
        // The job path is copied because the buffer itself is overwritten. It is restored before
        // the close, so the viewer ends with its real job.
        std::string saved = gJobPath;
        // The quote in this name would end the quoted -job item early and turn -x into an argument
        // of its own.
        std::snprintf(gJobPath, sizeof gJobPath, "%s", dir.file("a\" -x \"b.job").c_str());
        r = command(657);
        std::snprintf(gJobPath, sizeof gJobPath, "%s", saved.c_str());
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(r.runs.empty());
    EXPECT_FALSE(r.logExists);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_NE(r.boxes[0].text.find("holds a double quote; jvktool cannot be started."), std::string::npos)
        << r.boxes[0].text;
}

}  // namespace
