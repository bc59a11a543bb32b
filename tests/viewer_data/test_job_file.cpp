// Job files: reading layers and options, the missing-file list, writing back while keeping
// keys of other programs (checked with an independent INI reader), layer tags, the colour
// and offset options, and bounded fields.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>

#include "common/app_services.h"
#include "data_test_util.h"
#include "platform/sys/profile.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"

using vtsupport::TempDir;

namespace {

// Interpreter for the independent INI reader. Where it is absent, tests skip at the point where
// they need it, so whatever they check before that still counts.
const char *const PYTHON = "/usr/bin/python3";

// Fixture for the path from job text to layer table and back. touch() creates layer files,
// useJob() writes a job and makes it current through gJobPath and gJobDir, jobRead() fills
// gLayerTable and the missing-file list, and jobWrite() stores the table in the file at gJobPath.
// All of these work on globals, so the order of calls matters and the fixture resets them around
// each test.
class JobFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
        lyrClearTable();
        lyrClearMissingFiles();
        gAptPath[0] = 0;
        // Colour and offset options stay in globals after parsing and take effect in a later
        // jobRead(), so leftovers would change the layers of the next test.
        gJobFileColors = JobFileColors{};
        memset(gJobFileOffsets, 0, sizeof gJobFileOffsets);
        gJobOffsetsMapped = 0;
    }
    void TearDown() override
    {
        gJobPath[0] = 0;
        gJobDir[0] = 0;
        gJobFileColors.count = 0;
        memset(gJobFileOffsets, 0, sizeof gJobFileOffsets);
        gJobOffsetsMapped = 0;
        unsetenv("VELTO_CONFIG_DIR");
    }
    // Replaces the whole job file and makes it current. Relative layer names in the text are
    // expected to resolve to files in dir.
    void useJob(const std::string &name, const std::string &text)
    {
        std::string path = dir.file(name);
        datatest::writeFile(path, text);
        snprintf(gJobPath, sizeof gJobPath, "%s", path.c_str());
        snprintf(gJobDir, sizeof gJobDir, "%s", dir.path().c_str());
    }
    void touch(const std::string &name) { datatest::writeFile(dir.file(name), "G04 layer*\nM02*\n"); }
    // The tag lies in the same field as the path, right after its terminating zero. For
    // "/j/top.gbr", 10 characters long, it starts at offset 11.
    std::string tagOf(int index)
    {
        const char *p = gLayerTable[index].path;
        return p + strlen(p) + 1;
    }
    // Every section/key/value of the job as an independent reader sees it.
    std::map<std::string, std::string> readIndependently()
    {
        std::map<std::string, std::string> m;
        // Without the interpreter the map is empty and lookups would yield empty strings, so
        // callers test for PYTHON themselves before they compare values.
        if (access(PYTHON, X_OK) != 0) return m;
        std::string script = datatest::fixture("../viewer_data/ini_dump.py");
        std::string out = dir.file("dump.txt");
        EXPECT_EQ(datatest::runProgram({PYTHON, script, gJobPath, out}), 0);
        std::string text = datatest::readFile(out);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            // A line of the dump is section, tab, key, tab, value. "layer1", "dxfcolor" and "1"
            // become m["layer1.dxfcolor"] = "1". Only the first two tabs split, so a value may
            // contain more. Without any tab, t1 + 1 wraps to 0, the second search fails too and
            // the line is skipped.
            size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
            if (t1 != std::string::npos && t2 != std::string::npos)
                m[line.substr(0, t1) + "." + line.substr(t1 + 1, t2 - t1 - 1)] = line.substr(t2 + 1);
            // The last line may lack a newline. Without this break, end + 1 would wrap to 0 and
            // the loop would start over.
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return m;
    }

    TempDir dir;
};

}  // namespace

TEST_F(JobFile, ReadsLayersOptionsAndTheMissingFileList)
{
    touch("top.gbr");
    touch("bottom.gbr");
    touch("inner.gbr");
    useJob("panel.job", datatest::readFile(datatest::fixture("job/panel.job")));
    // The result counts the layers that were stored. The layer whose file is missing is not among
    // them.
    EXPECT_EQ(jobRead(), 3);
    EXPECT_STREQ(gAptPath, "panel.apt");

    EXPECT_STREQ(gLayerTable[0].path, dir.file("top.gbr").c_str());
    EXPECT_EQ(tagOf(0), "TOP_GBR");
    EXPECT_EQ(gLayerTable[0].shown, 1);
    EXPECT_EQ(gLayerTable[0].polarity, POLARITY_PAINT);
    EXPECT_EQ(gLayerTable[0].color, RGB(255, 0, 0));
    EXPECT_EQ(gLayerTable[0].fillPattern, 2);
    EXPECT_EQ(gLayerTable[0].needsLoad, 1);

    EXPECT_STREQ(gLayerTable[1].path, dir.file("bottom.gbr").c_str()) << "found without regard to case";
    EXPECT_EQ(tagOf(1), "2");
    EXPECT_EQ(gLayerTable[1].shown, 0);
    EXPECT_EQ(gLayerTable[1].polarity, POLARITY_NEGATIVE);
    EXPECT_EQ(gLayerTable[1].color, RGB(0, 0, 255));
    EXPECT_EQ(gLayerTable[1].fillPattern, 3);

    EXPECT_EQ(gLayerTable[2].path[0], 0) << "missing file is not stored";
    EXPECT_EQ(gLayerTable[4].polarity, POLARITY_SCRATCH);
    EXPECT_EQ(gLayerTable[4].shown, 1);
    // The job gives 300 for red and only the low byte is kept: 300 - 256 = 44, which is also what
    // the round trip test finds written back.
    EXPECT_EQ(gLayerTable[4].color, RGB(300 & 0xFF, 2, 3));
    EXPECT_EQ(gLayerTable[4].fillPattern, 7);
    EXPECT_EQ(gLayerTable[8].path[0], 0) << "sections not in the list are ignored";

    ASSERT_EQ(gLayerMissingFiles.count, 1);
    // The missing-file list numbers layers from 1, as the section names do, while gLayerTable
    // counts from 0: layer 3 is the empty slot 2 above.
    EXPECT_EQ(gLayerMissingFiles.entry[0].layer, 3);
    EXPECT_STREQ(gLayerMissingFiles.entry[0].path, dir.file("missing.gbr").c_str());
}

TEST_F(JobFile, RoundTripKeepsForeignKeysAndFilmSections)
{
    touch("top.gbr");
    touch("bottom.gbr");
    touch("inner.gbr");
    useJob("panel.job", datatest::readFile(datatest::fixture("job/panel.job")));
    ASSERT_EQ(jobRead(), 3);
    // The only change made before writing. It has to appear in layer1's options, while the other
    // layers keep theirs.
    gLayerTable[0].polarity = POLARITY_SCRATCH;
    EXPECT_EQ(jobWrite(), 0);

    if (access(PYTHON, X_OK) != 0) GTEST_SKIP() << PYTHON << " is missing: no independent INI reader";
    auto m = readIndependently();
    // The list is built anew from the filled slots, so layer3, whose file was missing, drops out
    // of it although its section stays in the file.
    EXPECT_EQ(m["General.layers"], "layer1,layer2,layer5");
    EXPECT_EQ(m["General.aptfile"], "panel.apt");
    EXPECT_EQ(m["General.gbrformat"], "RS274X");
    EXPECT_EQ(m["General.films"], "film1");
    EXPECT_EQ(m["General.viewfilm"], "OFF");
    EXPECT_EQ(m["General.filmfmt"], "274X");
    EXPECT_EQ(m["film1.film"], "film1.gbr");
    EXPECT_EQ(m["film1.gbrfiles"], "top.gbr,P");
    EXPECT_EQ(m["film1.negative"], "0");
    EXPECT_EQ(m["layer1.dxfcolor"], "1");
    EXPECT_EQ(m["layer1.layer"], "TOP_GBR," + dir.file("top.gbr"));
    EXPECT_EQ(m["layer1.veltolopt"], "ON,Scratch,255,0,0");
    EXPECT_EQ(m["layer2.layer"], "BOTTOM_GBR," + dir.file("bottom.gbr"));
    EXPECT_EQ(m["layer2.veltolopt"], "OFF,Negative,0,0,255");
    EXPECT_EQ(m["layer5.veltolopt"], "ON,Scratch,44,2,3");
    EXPECT_EQ(m["layer3.layer"], "MISSING_GBR,missing.gbr") << "unused sections stay";
    EXPECT_EQ(m["layer9.veltolopt"], "ON,Paint,1,1,1");

    // And our own reader sees the same layers again.
    lyrClearTable();
    EXPECT_EQ(jobRead(), 3);
    EXPECT_EQ(gLayerTable[0].polarity, POLARITY_SCRATCH);
    // The first read gave this layer the tag "2". Writing replaced it with one made from the file
    // name, and that is what the second read returns.
    EXPECT_EQ(tagOf(1), "BOTTOM_GBR");
}

TEST_F(JobFile, LayerKeyStaysWhenItsPathMatchesWithoutRegardToCase)
{
    touch("top.gbr");
    std::string upper = dir.path() + "/TOP.GBR";
    useJob("keep.job", "[General]\nlayers=layer1\n\n[layer1]\nlayer=KEEP_TAG," + upper + "\n");
    ASSERT_EQ(jobRead(), 1);
    EXPECT_STREQ(gLayerTable[0].path, dir.file("top.gbr").c_str());
    // The stored path differs from the one in the table only in case, so the key must be left
    // exactly as it was, with its own tag and spelling. A rewritten key would read TOP_GBR and the
    // lower-case name.
    jobWrite();
    char value[400];
    GetPrivateProfileStringA("layer1", "layer", "", value, sizeof value, gJobPath);
    EXPECT_EQ(std::string(value), "KEEP_TAG," + upper);
}

TEST_F(JobFile, CommaInAFileNameKeepsTheJobReadable)
{
    touch("a,b.gbr");
    useJob("comma.job", "");
    // Fills the slot by hand with a path and no tag, so jobWrite() has to make the tag itself.
    snprintf(gLayerTable[0].path, sizeof gLayerTable[0].path, "%s", dir.file("a,b.gbr").c_str());
    gLayerTable[0].shown = 1;
    jobWrite();
    char value[400];
    GetPrivateProfileStringA("layer1", "layer", "", value, sizeof value, gJobPath);
    // The first comma separates tag from path. The tag therefore gets underscores in place of
    // commas, while the path may keep its own and still be read back whole.
    EXPECT_EQ(std::string(value), "A_B_GBR," + dir.file("a,b.gbr"));
    lyrClearTable();
    ASSERT_EQ(jobRead(), 1);
    EXPECT_STREQ(gLayerTable[0].path, dir.file("a,b.gbr").c_str());
    EXPECT_EQ(tagOf(0), "A_B_GBR");
}

TEST_F(JobFile, TagsOfLayerFiles)
{
    // The tag is the part after the last slash or backslash, in upper case, with commas and the
    // last dot turned into underscores. Earlier dots stay, so "a.b.c" gives "A.B_C".
    struct {
        const char *path;
        const char *tag;
    } cases[] = {{"/j/top.gbr", "TOP_GBR"},
                 {"/j/a.b.c", "A.B_C"},
                 {"/j/noext", "NOEXT"},
                 {"/j/x,y.gbr", "X_Y_GBR"},
                 {"C:\\J\\top.gbr", "TOP_GBR"}};
    for (auto &c : cases) {
        char tag[64];
        jobMakeLayerTag(c.path, tag, sizeof tag);
        EXPECT_STREQ(tag, c.tag) << c.path;
    }
}

TEST_F(JobFile, EmptyTableWritesAnEmptyLayersList)
{
    useJob("empty.job", "[General]\nlayers=layer1\nextra=kept\n");
    snprintf(gAptPath, sizeof gAptPath, "%s", "board.apt");
    jobWrite();
    // The start value "x" and the default "missing" both differ from the expected result, so an
    // empty string proves that the key exists and is empty, not that it was removed or never read.
    char value[64] = "x";
    GetPrivateProfileStringA("General", "layers", "missing", value, sizeof value, gJobPath);
    EXPECT_STREQ(value, "");
    GetPrivateProfileStringA("General", "aptfile", "", value, sizeof value, gJobPath);
    EXPECT_STREQ(value, "board.apt");
    GetPrivateProfileStringA("General", "extra", "", value, sizeof value, gJobPath);
    EXPECT_STREQ(value, "kept");
}

TEST_F(JobFile, LayerNumbersOutsideTheTableAndSectionNames)
{
    touch("far.gbr");
    touch("seven.gbr");
    useJob("far.job",
           "[General]\nlayers=layer1500,layer1501,top7,nodigits,layer0\n"
           "[layer1500]\nlayer=FAR,far.gbr\n[layer1501]\nlayer=GONE,gone.gbr\n"
           "[top7]\nlayer=SEVEN,seven.gbr\n[nodigits]\nlayer=X,seven.gbr\n[layer0]\nlayer=Z,seven.gbr\n");
    // Only top7 is stored: the digits of the section name give the number, whatever the letters
    // before them, and 7 means slot 6. far.gbr exists, but layer1500 gets no slot, so it is
    // neither counted nor listed as missing. nodigits and layer0 yield no usable number.
    EXPECT_EQ(jobRead(), 1);
    EXPECT_STREQ(gLayerTable[6].path, dir.file("seven.gbr").c_str());
    // The section has no veltolopt key, so these are the defaults: shown, Paint and white.
    EXPECT_EQ(gLayerTable[6].shown, 1);
    EXPECT_EQ(gLayerTable[6].polarity, POLARITY_PAINT);
    EXPECT_EQ(gLayerTable[6].color, RGB(255, 255, 255));
    EXPECT_EQ(gLayerTable[6].fillPattern, 2) << "(7 - 1) mod 6 + 2";
    ASSERT_EQ(gLayerMissingFiles.count, 1);
    EXPECT_EQ(gLayerMissingFiles.entry[0].layer, 1501);
}

TEST_F(JobFile, MemberAndGeneratedEntries)
{
    useJob("multi.job", "[General]\nlayers=layer1,layer2\n[layer1]\nlayer=L1,@<3>:nowhere.gbr\n"
                        "[layer2]\nlayer=L2,~<3>:split\n");
    // Only the "@<" entry counts, and it is accepted without looking for a file. The "~<" entry is
    // dropped, and neither of them reaches the missing-file list.
    EXPECT_EQ(jobRead(), 1);
    EXPECT_STREQ(gLayerTable[0].path, "@<3>:nowhere.gbr") << "members are taken unchanged";
    EXPECT_EQ(tagOf(0), "L1");
    EXPECT_EQ(gLayerTable[1].path[0], 0);
    EXPECT_EQ(gLayerMissingFiles.count, 0);
    // A generated entry placed in the table must stay out of the written list, which therefore
    // names layer1 alone.
    snprintf(gLayerTable[2].path, sizeof gLayerTable[2].path, "~<3>:gen");
    jobWrite();
    char value[64];
    GetPrivateProfileStringA("General", "layers", "", value, sizeof value, gJobPath);
    EXPECT_STREQ(value, "layer1");
}

TEST_F(JobFile, LongValuesAreCutToTheirFields)
{
    std::string longName(2000, 'q');
    useJob("long.job", "[General]\nlayers=layer1\naptfile=" + longName + "\n[layer1]\nlayer=" + longName +
                           ",@<" + longName + "\nveltolopt=" + longName + "\n");
    EXPECT_EQ(jobRead(), 0) << "the cut value has no comma left, so no member prefix either";
    // The name of 2000 characters is cut to a field of 260 bytes, one of which holds the
    // terminating zero.
    EXPECT_EQ(strlen(gAptPath), 259u);
    ASSERT_EQ(gLayerMissingFiles.count, 1);
    EXPECT_LT(strlen(gLayerMissingFiles.entry[0].path), 260u);

    // A tag of 100 characters and a path of 402 have to share one field, and here the comma is
    // near enough to the start to survive the cut of the value.
    useJob("long2.job", "[General]\nlayers=layer1\n[layer1]\nlayer=" + std::string(100, 't') + ",@<" +
                            std::string(400, 'p') + "\n");
    EXPECT_EQ(jobRead(), 1);
    const char *p = gLayerTable[0].path;
    size_t pathLen = strlen(p);
    // The path, its zero and the tag together may take LAYER_PATH_BYTES - 1 bytes, which leaves
    // one for the tag's own zero.
    EXPECT_LE(pathLen + 1 + strlen(p + pathLen + 1), (size_t)LAYER_PATH_BYTES - 1);
}

TEST_F(JobFile, FileColorsFollowTheExistingFiles)
{
    touch("one.gbr");
    touch("three.gbr");
    char option[] = "R,G";
    jobParseFileColors(option);
    useJob("colors.job", "[General]\nlayers=layer1,layer2,layer3\n[layer1]\nlayer=A,one.gbr\n"
                         "[layer2]\nlayer=B,two.gbr\n[layer3]\nlayer=C,three.gbr\n");
    EXPECT_EQ(jobRead(), 2);
    // Colours go to the files that exist, in order: red to one.gbr and green to three.gbr. The
    // missing two.gbr uses none up; its slot merely shows the next colour in line, so green
    // appears twice.
    EXPECT_EQ(gLayerTable[0].color, RGB(255, 0, 0));
    EXPECT_EQ(gLayerTable[1].color, RGB(0, 255, 0));
    EXPECT_EQ(gLayerTable[2].color, RGB(0, 255, 0));
    EXPECT_EQ(gLayerTable[3].color, RGB(255, 255, 255)) << "no colour left for it";
}

TEST_F(JobFile, FileColorLetters)
{
    char option[] = "Red,green,B,Cyan,Yellow,Magenta,K";
    jobParseFileColors(option);
    ASSERT_EQ(gJobFileColors.count, 7);
    // The first letter decides, and only in upper case: "green" gives black, just as the unknown
    // letter K does, yet both still take a place in the list.
    COLORREF expect[] = {RGB(255, 0, 0),   RGB(0, 0, 0),     RGB(0, 0, 255), RGB(0, 255, 255),
                         RGB(255, 255, 0), RGB(255, 0, 255), RGB(0, 0, 0)};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(gJobFileColors.color[i], expect[i]) << i;
}

TEST_F(JobFile, FileOffsetsGoToTheNumberedExistingFile)
{
    touch("a.gbr");
    touch("c.gbr");
    touch("d.gbr");
    // The words are x offset, y offset and file number, separated by commas or spaces. The number
    // counts existing files, not layers: the job below has layers 1, 3 and 4, so file 2 is c.gbr
    // in slot 2.
    jobParseFileOffsets("0.5,0.25,2");
    jobParseFileOffsets("1,2");         // fewer than three words: nothing
    jobParseFileOffsets("3 4 5000 0");  // out of range file numbers are ignored
    useJob("off.job", "[General]\nlayers=layer1,layer3,layer4\n[layer1]\nlayer=A,a.gbr\n"
                      "[layer3]\nlayer=C,c.gbr\n[layer4]\nlayer=D,d.gbr\n");
    // Options are parsed before this call, when the slots are not yet known; an offset can be
    // looked up by slot once the job has been read.
    ASSERT_EQ(jobRead(), 3);
    double dx = 0, dy = 0;
    EXPECT_EQ(jobGetLayerOffset(&dx, &dy, 2), 1);
    EXPECT_DOUBLE_EQ(dx, 0.5);
    EXPECT_DOUBLE_EQ(dy, 0.25);
    EXPECT_EQ(jobGetLayerOffset(&dx, &dy, 0), 0);
    // Slot 1 belongs to layer 2, which the job does not have. An offset here would mean that the
    // file number had been taken for a layer number.
    EXPECT_EQ(jobGetLayerOffset(&dx, &dy, 1), 0);
    EXPECT_EQ(jobGetLayerOffset(&dx, &dy, 3), 0);
    // An index outside the table must return 0 without touching the output pointers, which are
    // null here.
    EXPECT_EQ(jobGetLayerOffset(nullptr, nullptr, 5000), 0);
}

TEST_F(JobFile, FilmJobMergesIntoTheViewerJob)
{
    std::string work = dir.file("work");
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    // Gives the merge a work directory of its own, apart from the two job files.
    snprintf(gWorkDir, sizeof gWorkDir, "%s", work.c_str());
    std::string viewer = dir.file("v.job"), film = dir.file("f.job");
    datatest::writeFile(
        viewer, "[General]\nlayers=layer1,layer2\naptfile=v.apt\n[layer1]\nlayer=A,/j/a.gbr\n"
                "veltolopt=ON,Paint,1,2,3\n[layer2]\nlayer=B,/j/b.gbr\nveltolopt=OFF,Scratch,4,5,6\n");
    datatest::writeFile(film, "[General]\nfilms=film1\ngbrformat=274X\nviewfilm=ON\nfilmfmt=MDA\n"
                              "[film1]\nfilm=out.gbr\ngbrfiles=/j/a.gbr,P,/j/b.gbr,S\nnegative=1\n");
    // A film job that does not exist gives 0, and the viewer's job keeps its contents.
    EXPECT_EQ(jobMergeFilmJob(viewer.c_str(), dir.file("absent.job").c_str()), 0);
    EXPECT_NE(datatest::readFile(viewer).find("aptfile=v.apt"), std::string::npos);
    // After the merge, layers, aperture file and layer options come from the viewer's job, while
    // the film keys of General and the film1 section come from the film job.
    EXPECT_EQ(jobMergeFilmJob(viewer.c_str(), film.c_str()), 1);
    // readIndependently() dumps the file named by gJobPath, so the merged job has to be made
    // current first.
    snprintf(gJobPath, sizeof gJobPath, "%s", viewer.c_str());
    // TearDown() does not reset gWorkDir, so it is cleared here, ahead of the skip that may end
    // the test.
    gWorkDir[0] = 0;
    if (access(PYTHON, X_OK) != 0) GTEST_SKIP() << PYTHON << " is missing: no independent INI reader";
    auto m = readIndependently();
    EXPECT_EQ(m["General.layers"], "layer1,layer2");
    EXPECT_EQ(m["General.aptfile"], "v.apt");
    EXPECT_EQ(m["General.films"], "film1");
    EXPECT_EQ(m["General.viewfilm"], "ON");
    EXPECT_EQ(m["General.filmfmt"], "MDA");
    EXPECT_EQ(m["layer2.veltolopt"], "OFF,Scratch,4,5,6");
    EXPECT_EQ(m["film1.gbrfiles"], "/j/a.gbr,P,/j/b.gbr,S");
    EXPECT_EQ(m["film1.negative"], "1");
}
