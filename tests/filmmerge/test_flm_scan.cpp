// Input scan: the classifier, the clear-polarity scan, the flat-mode signature check, the
// same-format rule, jobs written for chosen files and the import through the scanner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/flat_signature.h"
#include "filmmerge/flm_job.h"
#include "filmmerge/flm_scan.h"
#include "film_test_util.h"
#include "platform/win/messagebox.h"

namespace {

std::string fixture(const char *name) { return std::string(VELTO_TEST_FIXTURES) + "/film/" + name; }

// Records every message box and answers OK.
struct BoxRecorder {
    // The texts in the order the boxes came up.
    std::vector<std::string> texts;
    SysMessageBoxHook previous;
    // The hook holds a pointer to this object, so a recorder has to stay where it was built while
    // it is in use. The hook found before it is kept and put back by the destructor, which lets
    // recorders follow one another within a test.
    BoxRecorder()
    {
        previous = sysSetMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            texts.emplace_back(text);
            return IDOK;
        });
    }
    ~BoxRecorder() { sysSetMessageBoxHook(previous); }
};

// Builds the text a multiple file selection returns: each item ends with a NUL and one more NUL
// ends the list. The NUL is added as a character, because appending it as a string literal would
// add nothing.
std::string nulList(std::initializer_list<std::string> items)
{
    std::string out;
    for (const std::string &i : items) out += i + '\0';
    return out + '\0';
}

}  // namespace

TEST(FlmScan, ClassifierTable)
{
    vtsupport::TempDir dir;
    vtsupport::writeFile(dir.file("star_fs.gbr"), "G04 x*\n*FSLAX24Y24*\n");
    // The percent sign is byte 8192 and the S of %FS is byte 8194, so the format statement is not
    // complete within the first 8192 bytes.
    vtsupport::writeFile(dir.file("late.gbr"), std::string(8191, 'A') + "%FSLAX24Y24*%\n");
    vtsupport::writeFile(dir.file("spaced.gbr"), "G04 %form = mda*\n%FSLAX24Y24*%\n");
    struct Case {
        std::string path;
        int expected;
    } cases[] = {
        {fixture("d_plain.gbr"), FLM_CLASS_RS274D},
        {fixture("x_dark.gbr"), FLM_CLASS_RS274X},
        {fixture("mda_lower.gbr"), FLM_CLASS_MDA},  // lower case, blank after G04
        {fixture("mda_form.gbr"), FLM_CLASS_MDA},
        {dir.file("star_fs.gbr"), FLM_CLASS_RS274X},
        {dir.file("late.gbr"), FLM_CLASS_RS274D},  // beyond the bytes looked at
        {dir.file("spaced.gbr"), FLM_CLASS_MDA},   // MDA wins over %FS
        {dir.file("missing.gbr"), -1},
    };
    for (const Case &c : cases) EXPECT_EQ(flmClassifyGerberFile(c.path.c_str()), c.expected) << c.path;
}

// noClear runs parallel to the input paths: 1 for a file without clear polarity, 0 for one that
// has it. Here only the second file uses it.
TEST(FlmScan, ClearPolarityFlagPerInput)
{
    BoxRecorder boxes;
    gFlatMode = 0;
    ASSERT_EQ(flmScanInputPaths({fixture("x_dark.gbr"), fixture("x_clear_late.gbr")}), 0);
    EXPECT_EQ(gFilmInputs.format, FLM_FORMAT_RS274X);
    EXPECT_EQ(gFilmInputs.count(), 2);
    EXPECT_EQ(gFilmInputs.noClear[0], 1);
    EXPECT_EQ(gFilmInputs.noClear[1], 0);
    EXPECT_EQ(gFilmInputs.inputDir, std::string(VELTO_TEST_FIXTURES) + "/film");
    EXPECT_TRUE(boxes.texts.empty());
}

// The file that breaks the rule is named first, followed by the earlier one it disagrees with. One
// box is shown and the scan returns 1.
TEST(FlmScan, MixedFormatsAreRefused)
{
    BoxRecorder boxes;
    gFlatMode = 0;
    std::string d = fixture("d_plain.gbr"), x = fixture("x_dark.gbr");
    EXPECT_EQ(flmScanInputPaths({d, x}), 1);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], x + " is a RS274X file.\r\n" + d +
                                  " is a RS274D file.\r\nOnly files with the same format are allowed.");
}

TEST(FlmScan, FlatModeNeedsTheSignature)
{
    vtsupport::TempDir dir;
    std::string late = dir.file("late_sig.gbr");
    // The signature begins directly after the bytes that are searched, so the file counts as
    // having none.
    vtsupport::writeFile(late, std::string(FLAT_SIGNATURE_SEARCH_BYTES, ' ') + FLAT_SIGNATURE_LINE "\n");
    struct Case {
        std::string path;
        int expected;
    } cases[] = {
        {fixture("x_flat.gbr"), 0},   {fixture("x_flat_bare.gbr"), 0}, {fixture("x_dark.gbr"), 2}, {late, 2},
        {dir.file("missing.gbr"), 2},
    };
    for (const Case &c : cases) {
        BoxRecorder boxes;
        gFlatMode = 1;
        // The first input is known to pass, so a refusal must come from the second one, and the
        // message has to name that file. A missing file gives the same code 2 as a missing
        // signature.
        EXPECT_EQ(flmScanInputPaths({fixture("x_flat.gbr"), c.path}), c.expected) << c.path;
        EXPECT_EQ(boxes.texts.size(), c.expected ? 1u : 0u);
        if (c.expected) {
            EXPECT_NE(boxes.texts[0].find(c.path), std::string::npos);
        }
    }
    // The flat mode flag is global, so it is put back before the last check and for the tests that
    // follow.
    gFlatMode = 0;
    BoxRecorder boxes;
    EXPECT_EQ(flmScanInputPaths({fixture("x_dark.gbr")}), 0);  // no check outside flat mode
}

TEST(FlmScan, SelectionTextAndNewJob)
{
    vtsupport::TempDir dir;
    BoxRecorder boxes;
    gFlatMode = 0;
    std::filesystem::copy_file(fixture("d_plain.gbr"), dir.file("b.gbr"));
    std::filesystem::copy_file(fixture("d_plain.gbr"), dir.file("a.gbr"));
    // The directory comes first and the bare names after it. They are listed as b, a so that a
    // scan that sorted them would be noticed.
    std::string sel = nulList({dir.path(), "b.gbr", "a.gbr"});
    ASSERT_EQ(flmScanInputFiles(sel), 0);
    EXPECT_EQ(gFilmInputs.paths, (std::vector<std::string>{dir.file("b.gbr"), dir.file("a.gbr")}));
    EXPECT_EQ(gFilmInputs.format, FLM_FORMAT_RS274D);
    // The job numbers its layers from 1 in the order of the selection and writes each file with
    // its full path: b.gbr becomes layer1 and a.gbr layer2.
    ASSERT_EQ(flmWriteNewJob(dir.file("b.job").c_str(), "/x/p.apt", sel), 1);
    EXPECT_EQ(vtsupport::readFile(dir.file("b.job")),
              crlf({"[General]", "layers=layer1,layer2", "aptfile=/x/p.apt", "", "[layer1]",
                    ("layer=1," + dir.file("b.gbr")).c_str(), "[layer2]",
                    ("layer=2," + dir.file("a.gbr")).c_str()}));
    // A selection of a single file is just its full path, with no directory item and no NULs.
    std::string one = dir.file("a.gbr");
    ASSERT_EQ(flmWriteNewJob(dir.file("a.job").c_str(), "p.apt", one), 1);
    EXPECT_EQ(vtsupport::readFile(dir.file("a.job")), crlf({"[General]", "layers=layer1", "aptfile=p.apt", "",
                                                            "[layer1]", ("layer=1," + one).c_str()}));
    // The target directory does not exist, so the job cannot be created and the result is 0.
    EXPECT_EQ(flmWriteNewJob(dir.file("nodir/a.job").c_str(), "p.apt", one), 0);
}

TEST(FlmScan, JobInputsAreTakenByTheirFullPaths)
{
    vtsupport::TempDir dir;
    BoxRecorder boxes;
    gFlatMode = 0;
    namespace fs = std::filesystem;
    fs::create_directory(dir.file("one"));
    fs::create_directory(dir.file("two"));
    fs::copy_file(fixture("x_dark.gbr"), dir.file("one/a.gbr"));
    fs::copy_file(fixture("x_clear_late.gbr"), dir.file("two/b.gbr"));
    fs::copy_file(fixture("x_dark.gbr"), dir.file("one/b.gbr"));  // a decoy of the same name
    // The third layer names a file that does not exist. It is left out without a message, and the
    // load still succeeds because two inputs remain.
    vtsupport::writeFile(dir.file("j.job"), "[General]\nlayers=l1,l2,l3\n[l1]\nlayer=1," +
                                                dir.file("one/a.gbr") + "\n[l2]\nlayer=2," +
                                                dir.file("two/b.gbr") + "\n[l3]\nlayer=3," +
                                                dir.file("gone.gbr") + "\n");
    ASSERT_EQ(flmLoadJobInputs(dir.file("j.job").c_str()), 0);
    EXPECT_EQ(gFilmInputs.paths, (std::vector<std::string>{dir.file("one/a.gbr"), dir.file("two/b.gbr")}));
    EXPECT_EQ(gFilmInputs.noClear[1], 0);  // the clear file of two/, not the decoy

    // When not one of the job's files exists the load fails, and the message names the job instead
    // of the files.
    vtsupport::writeFile(dir.file("empty.job"),
                         "[General]\nlayers=l1\n[l1]\nlayer=1," + dir.file("gone.gbr") + "\n");
    EXPECT_EQ(flmLoadJobInputs(dir.file("empty.job").c_str()), 1);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "There are no files found in\r\n\r\n " + dir.file("empty.job"));
    EXPECT_EQ(flmLoadJobInputs(dir.file("nojob.job").c_str()), 1);
    EXPECT_EQ(boxes.texts.size(), 1u);  // a missing job gives no message
}

TEST(FlmScan, ImportThroughScannerWithBlanksInPaths)
{
    const char *bin = std::getenv("VELTO_BIN_DIR");
    // The import runs a separate program, so the test is skipped where that program has not been
    // built.
    if (!bin || !std::filesystem::exists(std::string(bin) + "/zentrap"))
        GTEST_SKIP() << "zentrap is not built in the program directory";
    vtsupport::TempDir dir;
    BoxRecorder boxes;
    gFlatMode = 0;
    gFlmProgramDir = bin;
    // The blank in the directory name checks that the path reaches the scanner as one argument.
    std::filesystem::create_directory(dir.file("with blank"));
    std::string input = dir.file("with blank/top.gbr");
    std::filesystem::copy_file(fixture("x_dark.gbr"), input);
    ASSERT_EQ(flmScanInputPaths({input}), 0);
    // The job path starts out as the input file. A successful import changes it to the new job
    // beside the input, with the extension .job.
    gFilmJob.jobPath = input;
    ASSERT_EQ(flmImportRs274x(), 0) << (boxes.texts.empty() ? "" : boxes.texts[0]);
    EXPECT_EQ(gFilmJob.jobPath, dir.file("with blank/top.job"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("with blank/top.job")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("with blank/top.apt")));
    // The list file is only an intermediate step and is gone after a successful import.
    EXPECT_FALSE(std::filesystem::exists(dir.file("with blank/top.lst")));
    gFlmProgramDir.clear();
}

TEST(FlmScan, ImportKeepsListWhenScannerIsMissing)
{
    vtsupport::TempDir dir;
    BoxRecorder boxes;
    gFlatMode = 0;
    gFlmProgramDir = dir.path();  // no scanner here
    std::string input = dir.file("top.gbr");
    std::filesystem::copy_file(fixture("x_dark.gbr"), input);
    ASSERT_EQ(flmScanInputPaths({input}), 0);
    gFilmJob.jobPath = input;
    EXPECT_EQ(flmImportRs274x(), 1);
    // Here the import fails, so the list stays behind. It holds one line for the single input,
    // ended by CR LF.
    EXPECT_EQ(vtsupport::readFile(dir.file("top.lst")), input + ",0\r\n");
    EXPECT_FALSE(boxes.texts.empty());
    gFlmProgramDir.clear();
}
