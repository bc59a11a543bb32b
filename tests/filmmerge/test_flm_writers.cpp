// Film writers through the stand-in libraries of the program directory: RS-274D films joined,
// RS-274X films from parts, MDA part chains, and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "filmmerge/flm_job.h"
#include "filmmerge/flm_scan.h"
#include "film_test_util.h"
#include "platform/win/messagebox.h"

namespace {

namespace fs = std::filesystem;

// Runs the writers of the global gFilmJob on real files in a temporary directory and checks return
// codes, written bytes and message boxes. The job, merge state, input list and program directory
// are globals, so the fixture resets them before each test. A test then adds its inputs first,
// because the films it sets up next refer to them by index. Message boxes go to a recorder hook
// that answers OK at once and keeps text and caption for the checks. The last test goes through
// scanning, job loading and flmMakeFilms to cover which inputs get deleted.
struct BoxRecorder {
    std::vector<std::string> texts, captions;
    SysMessageBoxHook previous;
    BoxRecorder()
    {
        previous = sysSetMessageBoxHook([this](HWND, const char *text, const char *caption, UINT) {
            texts.emplace_back(text);
            captions.emplace_back(caption);
            return IDOK;
        });
    }
    // The hook holds a pointer to this recorder, so it must be replaced before the recorder is
    // gone.
    ~BoxRecorder() { sysSetMessageBoxHook(previous); }
};

class FilmWriters : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *bin = std::getenv("VELTO_BIN_DIR");
        // A fatal failure in SetUp keeps the test body from running, so no writer starts without a
        // library directory.
        ASSERT_NE(bin, nullptr);
        gFlmProgramDir = bin;
        fs::create_directory(dir.file("out"));
        gFilmJob.outputDir = dir.file("out");
        gFilmJob.films.clear();
        gMergeState.inputPaths.clear();
        gMergeState.negative.clear();
        gFilmInputs = FilmInputs();
    }
    void TearDown() override { gFlmProgramDir.clear(); }
    // Returns the new input's index, by which a film's part list names it. One noClear flag is
    // pushed with each path, so both lists keep the same length.
    int addInput(const std::string &name, const std::string &text)
    {
        vtsupport::writeFile(dir.file(name), text);
        gMergeState.inputPaths.push_back(dir.file(name));
        gFilmInputs.noClear.push_back(1);
        return static_cast<int>(gMergeState.inputPaths.size()) - 1;
    }
    // Takes any name in the output directory that begins with '!' as a leftover temporary list.
    bool tempListsLeft() const
    {
        for (const auto &e : fs::directory_iterator(dir.file("out")))
            if (e.path().filename().string()[0] == '!') return true;
        return false;
    }
    vtsupport::TempDir dir;
    BoxRecorder boxes;
};

const char *X_HEAD = "%FSLAX24Y24*%\n%MOIN*%\n";

}  // namespace

TEST_F(FilmWriters, Rs274dFilmIsTheInputsJoined)
{
    std::string bodies[3] = {"G54D10*\r\nX0Y0D02*\r\nX100Y0D01*\r\n", "G54D11*\r\nX5Y5D03*\r\n",
                             "G54D12*\r\nX9Y9D03*\r\n"};
    for (int k = 0; k < 3; k++) addInput("in" + std::to_string(k) + ".gbr", bodies[k] + "M02*\r\n");
    // Parts are joined in the order of the film's list, not of the inputs: {2, 0, 1} gives bodies
    // 2, 0, 1. The second film has no parts.
    gFilmJob.films = {{"film.gbr", {2, 0, 1}, {0, 1, 0}}, {"empty.gbr", {}, {}}};
    ASSERT_EQ(gFilmJob.WriteRs274dFilms(), 0) << (boxes.texts.empty() ? "" : boxes.texts[0]);
    // The M02 of each input is dropped and a single one closes the film.
    EXPECT_EQ(vtsupport::readFile(dir.file("out/film.gbr")), bodies[2] + bodies[0] + bodies[1] + "M02*\r\n");
    // A film without parts is skipped and does not turn the result into a failure while another
    // film is written.
    EXPECT_FALSE(fs::exists(dir.file("out/empty.gbr")));
    EXPECT_FALSE(tempListsLeft());
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(FilmWriters, NothingToWriteIsAFailure)
{
    addInput("a.gbr", "M02*\n");
    gFilmJob.films = {{"film.gbr", {}, {}}};
    using Writer = int (CFilmJob::*)();
    for (Writer w : {&CFilmJob::WriteRs274dFilms, &CFilmJob::WriteRs274xFilms, &CFilmJob::WriteMdaFilms}) {
        // Cleared on each round so that the count of one below belongs to this writer alone.
        boxes.texts.clear();
        EXPECT_EQ((gFilmJob.*w)(), 107);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], "No film is generated");
    }
    EXPECT_FALSE(fs::exists(dir.file("out/film.gbr")));
}

TEST_F(FilmWriters, FilmNamedAsItsInputIsRefused)
{
    // With the output directory set to the inputs' own directory, the film path and the input path
    // are the same file.
    gFilmJob.outputDir = dir.path();
    int a = addInput("a.gbr", std::string(X_HEAD) + "%ADD10C,0.01*%\nD10*\nX0Y0D03*\nM02*\n");
    gFilmInputs.format = FLM_FORMAT_RS274X;
    gFilmJob.films = {{"a.gbr", {a}, {0}}};
    std::string before = vtsupport::readFile(dir.file("a.gbr"));
    using Writer = int (CFilmJob::*)();
    for (Writer w : {&CFilmJob::WriteRs274dFilms, &CFilmJob::WriteRs274xFilms, &CFilmJob::WriteMdaFilms}) {
        EXPECT_EQ((gFilmJob.*w)(), 108);
        EXPECT_EQ(vtsupport::readFile(dir.file("a.gbr")), before);
    }
}

TEST_F(FilmWriters, MissingLibraryIsReportedWithItsPath)
{
    // The temporary directory holds no libraries, so each load fails and the box caption shows the
    // path that was tried.
    gFlmProgramDir = dir.path();
    addInput("a.gbr", "M02*\n");
    gFilmJob.films = {{"film.gbr", {0}, {0}}};
    EXPECT_EQ(gFilmJob.WriteRs274xFilms(), 1);
    EXPECT_EQ(gFilmJob.WriteMdaFilms(), 1);
    ASSERT_EQ(boxes.captions.size(), 2u);
    EXPECT_EQ(boxes.captions[0], dir.file("quandrel"));
    EXPECT_EQ(boxes.captions[1], dir.file("brisnet"));
    EXPECT_EQ(gFilmJob.WriteRs274dFilms(), 108);  // the concatenation library is missing too
    EXPECT_EQ(boxes.captions[2], dir.file("molvek.dll"));
    EXPECT_FALSE(tempListsLeft());
}

TEST_F(FilmWriters, Rs274xFilmFromPaintAndScratchParts)
{
    // In format 2.4 inch, X10000 is 1.0 inch.
    int a = addInput("a.gbr", std::string(X_HEAD) + "%ADD10C,0.0100*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nM02*\n");
    int b =
        addInput("b.gbr", std::string(X_HEAD) + "%AMBOX*21,1,0.02,0.02,0,0,0*%\n%ADD10BOX*%\n%ADD11C,0.02*%\n"
                                                "D10*\nX5000Y0D03*\nG54D11*\nX6000Y0D03*\nM02*\n");
    gFilmInputs.format = FLM_FORMAT_RS274X;
    // The second list goes with the parts one to one: 0 paints the part dark, 1 scratches it out
    // as clear.
    gFilmJob.films = {{"film.gbr", {a, b}, {0, 1}}};
    // This flag belongs to the film, not to a part; it is what puts IPNEG into the output.
    gMergeState.negative = {1};
    ASSERT_EQ(gFilmJob.WriteRs274xFilms(), 0) << (boxes.texts.empty() ? "" : boxes.texts[0]);
    std::string film = vtsupport::readFile(dir.file("out/film.gbr"));
    // one header, paint then scratch, apertures kept apart, one end code at the end
    EXPECT_EQ(film.find("%FSLAX24Y24*%"), film.rfind("%FSLAX24Y24*%"));
    EXPECT_NE(film.find("%IPNEG*%"), std::string::npos);
    size_t dark = film.find("%LPD*%"), clear = film.find("%LPC*%");
    ASSERT_NE(dark, std::string::npos);
    ASSERT_NE(clear, std::string::npos);
    EXPECT_LT(dark, clear);
    EXPECT_NE(film.find("%ADD10C,0.0100*%"), std::string::npos);
    // The first part keeps D10, so the second part's D10 and D11 move up to D11 and D12. Its macro
    // gets a suffix after BOX.
    EXPECT_NE(film.find("%ADD11BOX_Q"), std::string::npos);
    EXPECT_NE(film.find("%ADD12C,0.02*%"), std::string::npos);
    // The aperture selection in the body must follow the new number, here from D11 to D12.
    EXPECT_NE(film.find("G54D12*"), std::string::npos);
    // The first M02* found is four characters plus one line end from the end of the file, so no
    // part's own end code is left earlier.
    EXPECT_EQ(film.find("M02*"), film.size() - 5);
    EXPECT_EQ(flmClassifyGerberFile(dir.file("out/film.gbr").c_str()), FLM_CLASS_RS274X);
    for (const auto &e : fs::directory_iterator(dir.file("out")))
        EXPECT_EQ(e.path().filename(), "film.gbr");  // parts and list are gone
}

// A part of another export is converted into the film's format and unit: its coordinates
// and aperture sizes in inch, format 2.4, under the film's one header.
TEST_F(FilmWriters, Rs274xPartInAnotherFormatIsConverted)
{
    int a = addInput("a.gbr", std::string(X_HEAD) + "%ADD10C,0.01*%\nD10*\nX0Y0D03*\nM02*\n");
    int b =
        addInput("b.gbr", "%FSLAX36Y36*%\n%MOMM*%\n%ADD10C,0.254*%\nD10*\nX25400000Y-12700000D03*\nM02*\n");
    gFilmInputs.format = FLM_FORMAT_RS274X;
    gFilmJob.films = {{"film.gbr", {a, b}, {0, 0}}};
    ASSERT_EQ(gFilmJob.WriteRs274xFilms(), 0) << (boxes.texts.empty() ? "" : boxes.texts[0]);
    std::string film = vtsupport::readFile(dir.file("out/film.gbr"));
    EXPECT_EQ(film.find("%FS"), film.rfind("%FS")) << film;
    EXPECT_EQ(film.find("MOMM"), std::string::npos) << film;
    // 0.254 mm is 0.01 inch. The size equals that of the first part's D10, yet the aperture still
    // gets its own number, D11.
    EXPECT_NE(film.find("%ADD11C,0.01*%"), std::string::npos) << film;
    // In format 3.6, X25400000 is 25.4 mm, or 1 inch, written as 10000 in 2.4; Y-12700000 is -12.7
    // mm, or -0.5 inch, written as -5000.
    EXPECT_NE(film.find("X10000Y-5000D3*"), std::string::npos) << film;
    EXPECT_FALSE(tempListsLeft());
}

TEST_F(FilmWriters, MdaChainNamesItsParts)
{
    for (int k = 0; k < 3; k++)
        addInput("m" + std::to_string(k) + ".gbr", "G54D10*\nX" + std::to_string(k) + "Y0D03*\nM02*\n");
    gFilmJob.mdaAddress = 8;
    gFilmJob.films = {{"film.mda", {0, 1, 2}, {0, 1, 0}}};
    gMergeState.negative = {0};
    ASSERT_EQ(gFilmJob.WriteMdaFilms(), 0);
    struct Part {
        const char *file, *next, *polarity;
    } parts[] = {
        {"film.mda", "film.S01", "DARK"}, {"film.S01", "film.P02", "CLEAR"}, {"film.P02", "-", "DARK"}};
    // The first part takes the film's own name. Later ones replace the extension with S for clear
    // or P for dark and the two-digit position, so part 1 is S01 and part 2 is P02. Each names its
    // successor, and "-" ends the chain.
    for (const Part &p : parts) {
        std::string path = dir.file(std::string("out/") + p.file);
        std::string text = vtsupport::readFile(path);
        EXPECT_EQ(text.rfind("G04%FORM=", 0), 0u) << p.file;
        EXPECT_NE(text.find(std::string("G04%NEXT=") + p.next + "*"), std::string::npos) << p.file;
        EXPECT_NE(text.find(std::string("G04%POLARITY=") + p.polarity + "*"), std::string::npos);
        EXPECT_NE(text.find("G04%ADDR=8*"), std::string::npos);
        EXPECT_EQ(flmClassifyGerberFile(path.c_str()), FLM_CLASS_MDA) << p.file;
    }
}

TEST_F(FilmWriters, MakeFilmDeletesOnlyScannedInputsAfterSuccess)
{
    namespace fs = std::filesystem;
    for (int k = 0; k < 3; k++) addInput("in" + std::to_string(k) + ".gbr", "G54D10*\nX0Y0D03*\nM02*\n");
    // The link points to in2.gbr, so the directory entry and its target can be checked apart.
    fs::create_symlink(dir.file("in2.gbr"), dir.file("link.gbr"));
    gMergeState.inputPaths.push_back(dir.file("link.gbr"));  // a link: never deleted
    std::string job = dir.file("plan.job");
    vtsupport::writeFile(job,
                         "[General]\nlayers=l1\naptfile=a.apt\n[l1]\nlayer=1," + dir.file("in0.gbr") + "\n");
    gFlatMode = 0;
    ASSERT_EQ(flmScanInputPaths({dir.file("in0.gbr"), dir.file("in1.gbr")}), 0);  // in2 not scanned
    ASSERT_TRUE(gFilmJob.Load(job.c_str()));
    gFilmJob.outputType = FLM_OUT_RS274D;

    // No film: a failure that deletes nothing and leaves the job.
    gFilmJob.films.clear();
    // Taken after loading, so any later difference comes from flmMakeFilms.
    std::string before = vtsupport::readFile(job);
    // One flag per input path, four with the link: 0 marks an input for deletion, 1 keeps it. All
    // are marked here, yet a failed run must delete none.
    EXPECT_EQ(flmMakeFilms({0, 0, 0, 0}), 107);
    EXPECT_EQ(vtsupport::readFile(job), before);
    for (int k = 0; k < 3; k++) EXPECT_TRUE(fs::exists(dir.file("in" + std::to_string(k) + ".gbr")));

    // A film over an input: refused, nothing deleted.
    ASSERT_TRUE(gFilmJob.Load(job.c_str()));
    gFilmJob.outputDir = dir.path();
    // The film would land on in1.gbr, which is also one of its parts.
    gFilmJob.films = {{"in1.gbr", {0, 1}, {0, 0}}};
    EXPECT_EQ(flmMakeFilms({0, 0, 0, 0}), 108);
    EXPECT_TRUE(fs::exists(dir.file("in0.gbr")));
    EXPECT_EQ(vtsupport::readFile(job), before);

    ASSERT_TRUE(gFilmJob.Load(job.c_str()));
    gFilmJob.outputDir = dir.file("out");
    gFilmJob.films = {{"film.gbr", {0, 1, 2}, {0, 0, 0}}};
    // Only in1 is marked to be kept; in2 and the link are marked for deletion but must survive all
    // the same.
    ASSERT_EQ(flmMakeFilms({0, 1, 0, 0}), 0);
    EXPECT_FALSE(fs::exists(dir.file("in0.gbr")));  // scanned, marked delete
    EXPECT_TRUE(fs::exists(dir.file("in1.gbr")));   // kept
    EXPECT_TRUE(fs::exists(dir.file("in2.gbr")));   // never scanned
    // Looks at the link itself; exists() would follow it and test in2.gbr instead.
    EXPECT_TRUE(fs::is_symlink(dir.file("link.gbr")));
    EXPECT_TRUE(fs::exists(dir.file("out/film.gbr")));
    // Only the successful run rewrites the job file, which now lists the film.
    EXPECT_NE(vtsupport::readFile(job).find("films=film0\r\n"), std::string::npos);
}
