// The job file's film sections: reading layers and films, and the byte-exact rewrite.
#include <gtest/gtest.h>

#include <filesystem>

#include "filmmerge/flm_job.h"
#include "film_test_util.h"

namespace {

// Path of a fixture job. Tests copy the file into a temporary directory before loading it, because
// flmRewriteJob replaces the job it was loaded from.
std::string fixture(const char *name) { return std::string(VELTO_TEST_FIXTURES) + "/film/" + name; }

// Fills the global job and merge state that flmRewriteJob writes out. A film holds indices into
// inputPaths and a parallel list of scratch flags: {0, 1} with {0, 1} becomes
// P/in/top.gbr,S/in/bot.gbr. The second film has no inputs and must still get a section, with an
// empty gbrfiles line. The negative flags go by film, here ON and then OFF. The tests call this
// after Load, so that these values are the ones written.
void setTwoFilms(int type, int addr)
{
    gFilmJob.outputType = type;
    gFilmJob.mdaAddress = addr;
    gFilmJob.viewFilm = 1;
    gFilmJob.outputDir = "/out";
    gMergeState.inputPaths = {"/in/top.gbr", "/in/bot.gbr"};
    gFilmJob.films = {{"a.gbr", {0, 1}, {0, 1}}, {"b.gbr", {}, {}}};
    gMergeState.negative = {1, 0};
}

}  // namespace

// The MDA address is written for each output type, but the filmfmt line only for RS274X and MDA,
// each with its own control file.
TEST(FlmJob, RewriteFromFixtureIsByteExactPerOutputType)
{
    struct Case {
        int type, addr;
        const char *formatLines;
    } cases[] = {
        {FLM_OUT_RS274D, 4, "gbrformat=RS274D\r\nMDAaddr=4\r\nviewfilm=ON\r\n"},
        {FLM_OUT_RS274X, 4, "gbrformat=RS274X\r\nMDAaddr=4\r\nviewfilm=ON\r\nfilmfmt=quandrel.ctl\r\n"},
        {FLM_OUT_MDA, 16, "gbrformat=MDA\r\nMDAaddr=16\r\nviewfilm=ON\r\nfilmfmt=brisnet.ctl\r\n"},
    };
    for (const Case &c : cases) {
        vtsupport::TempDir dir;
        std::string job = dir.file("plan.job");
        std::filesystem::copy_file(fixture("job_films.job"), job);
        ASSERT_TRUE(gFilmJob.Load(job.c_str()));
        setTwoFilms(c.type, c.addr);
        ASSERT_EQ(flmRewriteJob(), 1);
        // A successful rewrite gives up the image, so the job has to be loaded again before
        // another rewrite.
        EXPECT_EQ(gFilmJob.image, nullptr);
        // Keys that the rewrite does not own keep their spelling, as "owner = someone" does, and
        // the format lines close [General]. The section [film] has no number and stays, while the
        // numbered film sections are written anew after all others.
        std::string expected = crlf({"[General]", "layers=layer1,layer2", "aptfile=plan.apt",
                                     "films=film0,film1", "owner = someone"}) +
                               c.formatLines +
                               crlf({"",
                                     "[layer1]",
                                     "layer=1,top.gbr",
                                     "",
                                     "[layer2]",
                                     "layer=2,bot.gbr",
                                     "colour=3",
                                     "",
                                     "[film]",
                                     "keep=yes",
                                     "",
                                     "[film0]",
                                     "film=/out/a.gbr",
                                     "gbrfiles=P/in/top.gbr,S/in/bot.gbr",
                                     "negative=ON",
                                     "",
                                     "[film1]",
                                     "film=/out/b.gbr",
                                     "gbrfiles=",
                                     "negative=OFF",
                                     ""});
        EXPECT_EQ(vtsupport::readFile(job), expected) << "type " << c.type;
    }
}

TEST(FlmJob, MissingFilmsKeyAndLateGeneralSection)
{
    vtsupport::TempDir dir;
    std::string job = dir.file("plan.job");
    std::filesystem::copy_file(fixture("job_nofilms.job"), job);
    ASSERT_TRUE(gFilmJob.Load(job.c_str()));
    setTwoFilms(FLM_OUT_RS274D, 8);
    // Only a.gbr is left, while the negative list still has two entries; the first one, ON,
    // belongs to film0 and the other is not written.
    gFilmJob.films.resize(1);
    ASSERT_EQ(flmRewriteJob(), 1);
    // [General] stays in its place behind [layer1] and gains the films key at its end, ahead of
    // the format lines. The new [film0] follows it.
    EXPECT_EQ(vtsupport::readFile(job),
              crlf({"[layer1]", "layer=1,top.gbr", "", "[General]", "layers=layer1", "aptfile=x.apt",
                    "films=film0", "gbrformat=RS274D", "MDAaddr=8", "viewfilm=ON", "", "[film0]",
                    "film=/out/a.gbr", "gbrfiles=P/in/top.gbr,S/in/bot.gbr", "negative=ON", ""}));
}

TEST(FlmJob, JobWithoutGeneralGetsItAtTheEnd)
{
    vtsupport::TempDir dir;
    std::string job = dir.file("plan.job");
    vtsupport::writeFile(job, "[layer1]\nlayer=1,a.gbr\n");
    ASSERT_TRUE(gFilmJob.Load(job.c_str()));
    setTwoFilms(FLM_OUT_RS274X, 4);
    // No films gives an empty films key and no film sections.
    gFilmJob.films.clear();
    gFilmJob.viewFilm = 0;
    ASSERT_EQ(flmRewriteJob(), 1);
    // The missing [General] is added behind the kept sections. It gets only the keys that the
    // rewrite owns, so no layers or aptfile line, and no empty line follows it.
    EXPECT_EQ(vtsupport::readFile(job),
              crlf({"[layer1]", "layer=1,a.gbr", "", "[General]", "films=", "gbrformat=RS274X", "MDAaddr=4",
                    "viewfilm=OFF", "filmfmt=quandrel.ctl"}));
}

TEST(FlmJob, ReadsLayersAndFilmsAndRoundTripsLongInputLists)
{
    vtsupport::TempDir dir;
    namespace fs = std::filesystem;
    // The directory must exist for the sub/../ spelling of the input paths below to resolve to the
    // real files.
    fs::create_directory(dir.file("sub"));
    // The bare names alone take 10 x 40 + 50 x 41 = 2450 characters, before directories and commas
    // are added.
    const int N = 60;  // a gbrfiles line far beyond the 520- and 1024-character buffers
    std::string layers, sections, gbrfiles;
    for (int i = 0; i < N; i++) {
        std::string name = "layer_with_a_rather_long_file_name_" + std::to_string(i) + ".gbr";
        vtsupport::writeFile(dir.file(name), "G04 x*\nM02*\n");
        // Layer names count from 1 but inputs from 0, so layer1 becomes input 0.
        layers += (i ? ",layer" : "layer") + std::to_string(i + 1);
        sections += "[layer" + std::to_string(i + 1) + "]\nlayer=" + std::to_string(i + 1) + "," +
                    dir.file(name) + "\n";
        // another spelling of the same file must still match
        gbrfiles += std::string(i ? "," : "") + (i % 2 ? "S" : "P") + dir.path() + "/sub/../" + name;
    }
    // This entry matches no layer and must be dropped, leaving the film with N inputs.
    gbrfiles += ",P" + dir.file("missing.gbr");
    std::string job = dir.file("plan.job");
    // layer999 is listed but its file does not exist, so it must not count as an input.
    vtsupport::writeFile(job, "[General]\nlayers=" + layers +
                                  ",layer999\naptfile=a.apt\n"
                                  "films=film0\ngbrformat=MDA\nMDAaddr=16\nviewfilm=OFF\n" +
                                  sections + "[layer999]\nlayer=999," + dir.file("gone.gbr") +
                                  "\n[film0]\nfilm=" + dir.file("f0.gbr") + "\ngbrfiles=" + gbrfiles +
                                  "\nnegative=ON\n[film7]\nfilm=" + dir.file("f7.gbr") + "\n");
    // Layers are read first: this loads the job and sets up the inputs that flmReadJobFilms
    // matches the gbrfiles entries against.
    ASSERT_EQ(flmReadJobLayers(job.c_str()), 1);
    EXPECT_EQ(gFilmJob.inputCount, N);
    EXPECT_EQ(gFilmJob.apertureFile, "a.apt");
    EXPECT_EQ(gMergeState.inputIndexList.substr(0, 6), "0,1,2,");
    ASSERT_EQ(flmReadJobFilms(), 1);
    EXPECT_EQ(gFilmJob.outputType, FLM_OUT_MDA);
    EXPECT_EQ(gFilmJob.mdaAddress, 16);
    EXPECT_EQ(gFilmJob.viewFilm, 0);
    ASSERT_EQ(gFilmJob.FilmCount(), 1);  // [film7] is not in the list
    ASSERT_EQ(gFilmJob.films[0].inputs.size(), static_cast<size_t>(N));
    // Entry 7, for example, is written with S and the sub/../ spelling, and must come back as
    // input 7 with scratch flag 1.
    for (int i = 0; i < N; i++) {
        EXPECT_EQ(gFilmJob.films[0].inputs[i], i);
        EXPECT_EQ(gFilmJob.films[0].scratch[i], i % 2);
    }
    EXPECT_EQ(gMergeState.negative, std::vector<int>{1});

    // Rewrite and read again: the long list comes back whole.
    gFilmJob.outputDir = dir.path();
    // Reading leaves the full path in the name, while the writer puts outputDir before it. The
    // bare name therefore has to be set again before the rewrite.
    gFilmJob.films[0].name = "f0.gbr";
    ASSERT_EQ(flmRewriteJob(), 1);
    // The rewrite released the image, so the check goes through the file and not through data
    // still in memory.
    ASSERT_EQ(flmReadJobLayers(job.c_str()), 1);
    ASSERT_EQ(flmReadJobFilms(), 1);
    ASSERT_EQ(gFilmJob.FilmCount(), 1);
    EXPECT_EQ(gFilmJob.films[0].name, dir.file("f0.gbr"));
    EXPECT_EQ(gFilmJob.films[0].inputs.size(), static_cast<size_t>(N));
    EXPECT_EQ(gFilmJob.outputType, FLM_OUT_MDA);
    gFilmJob.Free();
}

// In order, the cases lack the aptfile key, the layers key, the layer's file and the layer's path;
// the last has everything. One existing layer file is enough for a job to be accepted.
TEST(FlmJob, ReadJobLayersRefusesJobsWithoutAptfileOrExistingLayers)
{
    vtsupport::TempDir dir;
    vtsupport::writeFile(dir.file("a.gbr"), "M02*\n");
    struct Case {
        std::string text;
        int expected;
    } cases[] = {
        {"[General]\nlayers=l1\n[l1]\nlayer=1," + dir.file("a.gbr") + "\n", 0},
        {"[General]\naptfile=x.apt\n", 0},
        {"[General]\nlayers=l1\naptfile=x.apt\n[l1]\nlayer=1," + dir.file("b.gbr") + "\n", 0},
        {"[General]\nlayers=l1\naptfile=x.apt\n[l1]\nlayer=1,\n", 0},
        {"[General]\nlayers=l1\naptfile=x.apt\n[l1]\nlayer=1," + dir.file("a.gbr") + "\n", 1},
    };
    for (const Case &c : cases) {
        vtsupport::writeFile(dir.file("j.job"), c.text);
        EXPECT_EQ(flmReadJobLayers(dir.file("j.job").c_str()), c.expected) << c.text;
        // A refused job must not leave an image behind, or later calls would work on it.
        EXPECT_EQ(gFilmJob.image != nullptr, c.expected == 1);
        // Runs after refusals too, so Free has to cope with a job that holds no image.
        gFilmJob.Free();
    }
    // With no job loaded, both calls must return 0.
    EXPECT_EQ(flmReadJobFilms(), 0);
    EXPECT_EQ(flmRewriteJob(), 0);
}
