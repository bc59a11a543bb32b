// Gerber files named on the real viewer's command line: a file that is missing, unreadable or
// no Gerber file is told by its name and why (a batch run prints its message boxes), a set of
// two dialects gets the Open dialog's message, an RS-274D file keeps the RS-274D road; and,
// in the test's process, the Open after a refused command line shows the file dialog.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/viewer_app/cmdline_run.h"
#include "tests/viewer_app/open_test_fixture.h"

namespace {

using apptest::CmdlineRun;

class CmdlineFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::exists(apptest::veltoPath()))
            GTEST_SKIP() << "velto is not built in " << apptest::veltoPath();
    }
    void put(const std::string &fixture, const std::string &as)
    {
        std::string text = vtsupport::readFile(apptest::fixture(fixture));
        ASSERT_FALSE(text.empty()) << fixture;
        vtsupport::writeFile(run.dir.file(as), text);
    }

    CmdlineRun run;
};

struct BadFileCase {
    const char *name;
    std::vector<std::string> words;
    std::function<void(const std::string &dir)> make;  // puts the bad file in the directory
    std::string said;                                  // with "@" for the directory
    bool beforeTheScanner;                             // refused before any road ran
};

std::string inDir(std::string text, const std::string &dir)
{
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.size()))
        text.replace(at, 1, dir);
    return text;
}

TEST_F(CmdlineFiles, BadFilesAreToldByNameAndWhy)
{
    put("x_board.gbr", "x_board.gbr");
    const std::string notFound = "\nFile not found.\nCheck the file name and try again.";
    std::vector<BadFileCase> cases = {
        {"missing, with a dialect", {"missing.gbr", "-274x"}, nullptr, "@/missing.gbr" + notFound, true},
        {"missing, sniffed", {"missing.gbr"}, nullptr, "@/missing.gbr" + notFound, true},
        {"missing second of a set", {"x_board.gbr", "gone.gbr"}, nullptr, "@/gone.gbr" + notFound, true},
        {"a loop of links",
         {"-274x", "loop.gbr"},
         [](const std::string &d) { std::filesystem::create_symlink("loop.gbr", d + "/loop.gbr"); },
         "Error occurred when opening file\n'@/loop.gbr'.\n" + std::string(std::strerror(ELOOP)) + ".",
         true},
        {"a directory",
         {"folder.gbr"},
         [](const std::string &d) { std::filesystem::create_directory(d + "/folder.gbr"); },
         "@/folder.gbr\nis not a Gerber file: it is a directory.",
         true},
        {"binary data",
         {"picture.gbr", "-274x"},
         [](const std::string &d) {
             vtsupport::writeFile(d + "/picture.gbr", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
         },
         "@/picture.gbr\nis not a Gerber file: it holds binary data.",
         true},
        {"empty",
         {"empty.gbr"},
         [](const std::string &d) { vtsupport::writeFile(d + "/empty.gbr", " \r\n\r\n"); },
         "@/empty.gbr\nis not a Gerber file: it is empty.",
         true},
        {"a name beyond 323 characters",
         {std::string(400, 'n') + ".gbr"},
         nullptr,
         "The file name is too long to be opened (323 characters at most):\n" + std::string(200, 'n') + "...",
         true},
        // Text the scanner refuses: the message names the user's file, then the scanner's outputs.
        {"no RS-274X statement, given as RS-274X",
         {"notes.gbr", "-274x"},
         [](const std::string &d) { vtsupport::writeFile(d + "/notes.gbr", "board notes, no drawing\n"); },
         "@/notes.gbr could not be read as RS-274X.\n",
         false},
    };
    if (geteuid() != 0)  // the superuser reads any file
        cases.push_back(
            {"no permission to read",
             {"locked.gbr"},
             [](const std::string &d) {
                 vtsupport::writeFile(d + "/locked.gbr", "G04 locked*\nM02*\n");
                 chmod((d + "/locked.gbr").c_str(), 0);
             },
             "Error occurred when opening file\n'@/locked.gbr'.\n" + std::string(std::strerror(EACCES)) + ".",
             true});
    int k = 0;
    for (const BadFileCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.make) c.make(run.dir.path());
        run.start("bad" + std::to_string(k++), c.words);
        ASSERT_TRUE(run.started());
        std::string said = inDir(c.said, run.dir.path());
        EXPECT_TRUE(run.waitForPrinted(said)) << "expected:\n" << said << "\nprinted:\n" << run.printed();
        EXPECT_EQ(run.endSession(), 0) << run.printed();
        if (c.beforeTheScanner) {
            EXPECT_EQ(run.printed().find("zentrap"), std::string::npos) << run.printed();
            EXPECT_EQ(run.printed().find("was not written"), std::string::npos) << run.printed();
        }
    }
}

TEST_F(CmdlineFiles, TwoDialectsOnTheCommandLineGetTheDialogsMessage)
{
    put("x_board.gbr", "x_board.gbr");
    put("top.gbr", "top.gbr");
    run.start("mixed", {"top.gbr", "x_board.gbr"});
    std::string said = run.dir.file("x_board.gbr") + " is a RS274X file.\n" + run.dir.file("top.gbr") +
                       " is a RS274D file.\nOnly files with the same format is allowed.";
    EXPECT_TRUE(run.waitForPrinted(said)) << run.printed();
    EXPECT_EQ(run.endSession(), 0) << run.printed();
}

TEST_F(CmdlineFiles, Rs274dFileKeepsTheRs274dRoad)
{
    // An RS-274D layer with its aperture list beside it, as such files travel.
    put("top.gbr", "top.gbr");
    put("small.apt", "top.apt");
    run.start("rs274d", {"top.gbr"}, true);
    ASSERT_TRUE(run.waitForExtents()) << run.printed();
    std::vector<std::string> jobs = run.workJobs();
    ASSERT_EQ(jobs.size(), 1u);
    std::string job = vtsupport::readFile(jobs[0]);
    std::vector<std::string> work;
    for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(jobs[0]).parent_path()))
        work.push_back(e.path().filename().string());
    EXPECT_EQ(run.endSession(), 0) << run.printed();
    // The job the layer table wrote, naming the file itself; the scanner never ran (it
    // would have left its macro file and its dialect in the job).
    EXPECT_NE(job.find("layer=TOP_GBR," + run.dir.file("top.gbr")), std::string::npos) << job;
    EXPECT_EQ(job.find("gbrformat"), std::string::npos) << job;
    for (const std::string &f : work) EXPECT_EQ(f.find(".mac"), std::string::npos) << f;
    // Read as RS-274D in inches with four decimals: one inch across, half an inch up.
    EXPECT_EQ(vtsupport::readFile(run.extents()), "0.0000,0.0000,1.0000,0.5000");
    EXPECT_EQ(run.printed(), "");
}

TEST_F(CmdlineFiles, PaddingAfterTheDataIsNoBinaryData)
{
    // Old systems filled a file's last block with NUL bytes and an end-of-file byte: the layer
    // opens, sniffed or named as RS-274X. A NUL with data after it is still binary data.
    const std::string padded =
        vtsupport::readFile(std::string(VELTO_TEST_FIXTURES) + "/zentrap/padded_end.gbr");
    ASSERT_NE(padded.find('\0'), std::string::npos);
    vtsupport::writeFile(run.dir.file("padded.gbr"), padded);
    vtsupport::writeFile(run.dir.file("inner.gbr"), padded + "G04 more*\n");
    // The same over megabytes, so that the padding and the NUL lie in later blocks of the read.
    std::string comments;
    while (comments.size() < 1200000) comments += "G04 filler*\n";
    vtsupport::writeFile(run.dir.file("long.gbr"), comments + padded + std::string(1200000, '\0'));
    vtsupport::writeFile(run.dir.file("longinner.gbr"),
                         "G04 x*\n" + std::string(1, '\0') + comments + padded);
    struct Case {
        std::vector<std::string> words;
        bool opens;
    } cases[] = {
        {{"padded.gbr", "-274x"}, true},     {{"padded.gbr"}, true},
        {{"inner.gbr", "-274x"}, false},     {{"long.gbr", "-274x"}, true},
        {{"longinner.gbr", "-274x"}, false},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : ""));
        run.start("padded" + std::to_string(k++), c.words, c.opens);
        ASSERT_TRUE(run.started());
        if (c.opens) {
            ASSERT_TRUE(run.waitForExtents()) << run.printed();
            EXPECT_EQ(vtsupport::readFile(run.extents()), "-0.0150,-0.0150,1.0150,0.6150");
        } else {
            std::string said = run.dir.file(c.words[0]) + "\nis not a Gerber file: it holds binary data.";
            EXPECT_TRUE(run.waitForPrinted(said)) << run.printed();
        }
        EXPECT_EQ(run.endSession(), 0) << run.printed();
        if (c.opens) EXPECT_EQ(run.printed().find("binary"), std::string::npos) << run.printed();
    }
}

using apptest::OpenInteractiveTest;

TEST_F(OpenInteractiveTest, OpenAfterARefusedCommandLineShowsTheDialog)
{
    tdAnswerNextMessageBox(IDOK);  // the missing file's message
    dlgSetFilterIndex(OPN_FILTER_AUTO);
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, dir.file("x_top.gbr"));
    Shown shown;
    tdWhenIdle([&] {
        PostMessageA(gMainWnd, WM_COMMAND, APP_CMD_OPEN, 0);  // File > Open
        closeWhenDrawn(shown);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("missing.gbr") + " -274x"), 0);
    ASSERT_EQ(tdMessageBoxes().size(), 1u);
    EXPECT_NE(tdMessageBoxes()[0].text.find(dir.file("missing.gbr") + "\nFile not found."), std::string::npos)
        << tdMessageBoxes()[0].text;
    EXPECT_EQ(shown.layers, 1) << "the file chosen in the dialog is drawn";
    EXPECT_GT(shown.pixels, 50);
}

}  // namespace
