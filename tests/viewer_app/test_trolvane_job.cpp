// The converter's job files: the .hdx read back with the engine's stream reader (units,
// properties, layer names, aperture entries, $JUMP$), the output layer list from the layer
// table and from the union log, and the .atp bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/stream_writer.h"
#include "engine/kdv_reader.h"
#include "tests/support/test_support.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/trolvane_job.h"
#include "viewer/app/union_layers.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layer_table.h"

namespace {

// One row for layers(): its place in the list becomes the slot in gLayerTable, and slot 0 is the
// layer that the output names call 1.
struct Layer {
    const char *path;
    int shown;
    LayerPolarity polarity;
};

// The job writer takes input from globals, so every test starts from the same aperture texts, an
// empty layer table and no reversal. TearDown empties the table again and withdraws the single
// output index, which would otherwise stay set for whatever runs next.
class TrolvaneJob : public ::testing::Test {
protected:
    vtsupport::TempDir dir{"hdx-"};
    void SetUp() override
    {
        lyrClearTable();
        // These texts come back in the expected output: CR suppression on gives GBR$CR 1, leading
        // off gives GBR$LEAD 0, and trailing on gives the SUPPRESS TRAILING line of the .atp.
        strcpy(gAptFormat, "2.4");
        strcpy(gAptSuppressCr, "on");
        strcpy(gAptSuppressLeading, "off");
        strcpy(gAptSuppressTrailing, "on");
        strcpy(gAptAbsolute, "on");
        gSizing.reversal = 0;
        hdxSetUnitText("inch");
        // -1 picks no single layer, so the whole output list is written; other values used here
        // are indexes from 0.
        hdxSetSingleOutput(-1);
    }
    void TearDown() override
    {
        lyrClearTable();
        hdxSetSingleOutput(-1);
    }
    void layers(const std::vector<Layer> &list)
    {
        // Only three fields of each slot are set, so the slots behind the list must already be
        // clear, as SetUp leaves them. The list must fit the table.
        for (size_t i = 0; i < list.size(); ++i) {
            snprintf(gLayerTable[i].path, LAYER_PATH_BYTES, "%s", list[i].path);
            gLayerTable[i].shown = list[i].shown;
            gLayerTable[i].polarity = list[i].polarity;
        }
    }
    std::string p(const char *name) const { return dir.path() + "/" + name; }
    // The file name is fixed: a second call in a test replaces the first log, and both calls
    // return the same path.
    std::string log(const std::string &text) const
    {
        vtsupport::writeFile(p("corvane.log"), text);
        return p("corvane.log");
    }
};

// The library as lines: "units <m per user unit>", "prop <name> <value>", "layer <n> <path>",
// "apt <n> <text> <flags> <value> <datatype> <r1> <r2> <r3> <r4>".
std::vector<std::string> dump(const std::string &path)
{
    // A small state machine over the record stream: `open` says which item is being gathered, the
    // records inside it add to `line`, and its closing record pushes the line. The result keeps
    // the order of the file, so tests can compare order as well as content.
    std::vector<std::string> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return {"cannot open"};
    // The reader is one global object, so only one library can be read at a time. The file handle
    // stays with this function, which closes it after the loop.
    kdv::GdsReader &r = kdv::gGdsReader;
    kdv::gdsrInit();
    kdv::gdsrOpenFile(f);
    std::string name, line;
    std::vector<std::string> fields;
    int open = 0;  // 1 property, 2 layer name, 3 aperture entry
    char buf[600];
    for (;;) {
        int type = kdv::gdsrReadRecord();
        // A negative type ends the loop just as ENDLIB does, so a library that breaks off shows up
        // as missing lines in the comparison.
        if (type < 0 || type == GDS_ENDLIB) break;
        if (type == GDS_UNITS) {
            // UNITS gives the database unit first in user units, then in metres; the quotient is
            // metres per user unit. For inches: 0.00000254 / 0.0001 = 0.0254.
            snprintf(buf, sizeof buf, "units %g dbu %g", r.reals[1] / r.reals[0], r.reals[0]);
            out.push_back(buf);
        } else if (type == GDS_PROPERTY) {
            // One record type both opens and closes a property, so the second one pushes the line
            // and the first only clears the fields.
            if (open == 1) out.push_back("prop " + name + " " + line);
            open = open == 1 ? 0 : 1;
            name.clear(), line.clear();
        } else if (type == GDS_LAYERNAME || type == GDS_ATTRENTRY) {
            // Layer names and aperture entries end at ENDEL instead. Assigning `line` here drops
            // whatever an earlier item left in it.
            open = type == GDS_LAYERNAME ? 2 : 3;
            line = type == GDS_LAYERNAME ? "layer" : "apt";
        } else if (type == GDS_ENDEL) {
            if (open) out.push_back(line);
            open = 0;
        } else if (type == GDS_STRING && open == 1) {
            name = r.text;
        } else if (type == GDS_USTRING) {
            // The space goes only between parts. A property starts with an empty line and gets its
            // space after the name, which gives "prop GBR$FMT1 2" with single spaces.
            line += (line.empty() ? "" : " ") + std::string(r.text);
        } else if (type == GDS_ELFLAGS && open == 3) {
            line += " " + std::to_string(r.bits[0]);
        } else if (r.dataType == GDS_DT_INT16 && open && type != GDS_PROPATTR) {
            // PROPATTR also carries a 16-bit number, but that numbers the attribute and is no
            // value, so it is kept out of the line.
            line += (line.empty() ? "" : " ") + std::to_string(r.int16s[0]);
        } else if (type == GDS_MAG && open == 3) {
            for (int i = 0; i < r.count; ++i) {
                snprintf(buf, sizeof buf, " %g", r.reals[i]);
                line += buf;
            }
        }
    }
    fclose(f);
    return out;
}

std::string atp(const std::string &path) { return vtsupport::readFile(path); }

TEST_F(TrolvaneJob, UnitTextSetsUnitsAndFormat)
{
    // Units and format are chosen separately: MIL gets the 0.001 of mm, but unit 2 and format 2, 6
    // like inch.
    struct Case {
        const char *unit;
        const char *units, *gbrUnit, *fmt1, *fmt2;
    } cases[] = {
        {"mm", "units 0.001 dbu 0.0001", "prop GBR$UNIT 4", "prop GBR$FMT1 3", "prop GBR$FMT2 5"},
        {"inch", "units 0.0254 dbu 0.0001", "prop GBR$UNIT 2", "prop GBR$FMT1 2", "prop GBR$FMT2 6"},
        {"MIL", "units 0.001 dbu 0.0001", "prop GBR$UNIT 2", "prop GBR$FMT1 2", "prop GBR$FMT2 6"},
    };
    layers({{"/d/a.gbr", 1, POLARITY_PAINT}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        hdxSetUnitText(c.unit);
        // The library takes the first path with its extension changed to .hdx. All cases write the
        // same u.hdx, so it has to be read back before the next round.
        ASSERT_EQ(hdxWriteJob(p("u.gbs").c_str(), p("out.hvx").c_str(), 1, 10, 0.005, 1, 0, 0, 0, ""), 0);
        std::vector<std::string> d = dump(p("u.hdx"));
        // dump() returns a single line when the file cannot be opened; stopping here keeps the
        // indexes below in range.
        ASSERT_GE(d.size(), 6u);
        EXPECT_EQ(d[0], c.units);
        EXPECT_EQ(d[1], "prop $TOPSTR$ TOP");
        EXPECT_EQ(d[2], "prop GBR$LCLFILL 2");
        EXPECT_EQ(d[3], c.gbrUnit);
        EXPECT_EQ(d[4], c.fmt1);
        EXPECT_EQ(d[5], c.fmt2);
    }
}

TEST_F(TrolvaneJob, FillOnWithoutErrorLayerHasNoLineApertureAtAll)
{
    layers({{"/d/a.gbr", 1, POLARITY_PAINT}, {"/d/b.gbr", 1, POLARITY_SCRATCH}});
    ASSERT_EQ(hdxWriteJob(p("u.gbs").c_str(), p("out.hvx").c_str(), 1, 10, 0.005, 1, 0, 0, 0, ""), 0);
    // The whole list is compared because the point is what is absent: no GBR$LINE, no GBR$NOAPTS
    // and no "apt" line, although a D-code and a diameter were passed. The sixth argument, 1,
    // gives one out.gbr in place of numbered files.
    std::vector<std::string> want = {
        "units 0.0254 dbu 0.0001", "prop $TOPSTR$ TOP",        "prop GBR$LCLFILL 2", "prop GBR$UNIT 2",
        "prop GBR$FMT1 2",         "prop GBR$FMT2 6",          "prop GBR$CR 1",      "prop GBR$LEAD 0",
        "layer 1 " + p("out.gbr"), "prop $JUMP$ " + p("u.gbs")};
    EXPECT_EQ(dump(p("u.hdx")), want);
}

TEST_F(TrolvaneJob, FillOffWritesLineApertureAndAtpEndsWithIt)
{
    layers({{"/d/a.gbr", 1, POLARITY_PAINT},
            {"/d/b.gbr", 1, POLARITY_SCRATCH},
            {"/d/c.gbr", 1, POLARITY_PAINT}});
    // Flatten with multi: the scratch layer's number is skipped.
    ASSERT_EQ(hdxWriteJob(p("u.gbs").c_str(), p("out.hvx").c_str(), 0, 0, 0.005, 0, 1, 1, 0, ""), 0);
    // With fill off the diameter 0.005 becomes an aperture entry under the D-code passed, here 0,
    // and GBR$LINE names the same number. The output files keep the table numbers 1 and 3.
    std::vector<std::string> want = {"units 0.0254 dbu 0.0001",
                                     "prop $TOPSTR$ TOP",
                                     "prop GBR$LCLFILL 0",
                                     "prop GBR$UNIT 2",
                                     "prop GBR$FMT1 2",
                                     "prop GBR$FMT2 6",
                                     "prop GBR$CR 1",
                                     "prop GBR$LEAD 0",
                                     "prop GBR$LINE 0",
                                     "prop GBR$OUTLN1 10",
                                     "prop GBR$OUTLN2 10",
                                     "layer 1 " + p("out_1.gbr"),
                                     "layer 3 " + p("out_3.gbr"),
                                     "prop GBR$NOAPTS 1",
                                     "apt 0 .001 1 0 0 0.005 0.005 0 0",
                                     "prop $JUMP$ " + p("u.gbs")};
    EXPECT_EQ(dump(p("u.hdx")), want);
    // No diameter or D-code is passed here: the list is written from what the last hdxWriteJob
    // left behind, so the job must be written first.
    ASSERT_EQ(hdxWriteAptList(p("j.atp").c_str(), 0, 0), 0);
    // FORMAT 2.6 agrees with the GBR$FMT1 and GBR$FMT2 of the library, not with the 2.4 in
    // gAptFormat. The leading suppression that is off gives no line.
    EXPECT_EQ(atp(p("j.atp")),
              "APTUNITS inch\r\nFORMAT 2.6\r\nSUPPRESS TRAILING\r\nSUPPRESS CR\r\nABSOLUTE on\r\n"
              "D0 0.005000 d Round 0.005000 0.000000\r\n");
}

TEST_F(TrolvaneJob, AtpOfFillOffUnionWithDcode10)
{
    layers({{"/d/a.gbr", 1, POLARITY_PAINT}});
    hdxSetUnitText("mm");
    ASSERT_EQ(hdxWriteJob(p("u.gbs").c_str(), p("out.hvx").c_str(), 0, 10, 0.005, 1, 0, 0, 0, ""), 0);
    ASSERT_EQ(hdxWriteAptList(p("j.atp").c_str(), 0, 1), 0);
    std::string text = atp(p("j.atp"));
    // 25 is the length of the two lines with their line ends, 13 + 12. The format is the 2.4 of
    // gAptFormat this time.
    EXPECT_EQ(text.substr(0, 25), "APTUNITS mm\r\nFORMAT 2.4\r\n");
    std::string last = "\r\nD10 0.005000 d Round 0.005000 0.000000\r\n";
    // Guards the subtraction below, which is unsigned and would wrap on a shorter text.
    ASSERT_GT(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_NE(text.find("\r\nD10 0.005000 d Round 0.005000 0.000000\r\n"), std::string::npos);
    // With 1 as second argument the line aperture is left out, although the job has fill off.
    ASSERT_EQ(hdxWriteAptList(p("k.atp").c_str(), 1, 1), 0);
    EXPECT_EQ(atp(p("k.atp")).find("D10"), std::string::npos);
    EXPECT_EQ(hdxWriteAptList(p("missing/dir/j.atp").c_str(), 0, 0), 1);
}

TEST_F(TrolvaneJob, UnionLogCountsGiveNumberedLayersWithSafeAndErrorLayers)
{
    layers({{"/d/a.gbr", 1, POLARITY_SCRATCH}, {"/d/b.gbr", 1, POLARITY_PAINT}});
    // Each section is a title, a line of dashes and its numbers. Counts 1 and 2 add up to output
    // layers 1, 2 and 3; the safe layer 7 and the error layer 9 keep their own numbers and follow
    // them.
    std::string l = log("Initial layers:\n------\n1 2\nLayer counts/per job:\n----------\n1 2\n"
                        "Pentax safe layer:\n--\n7\nError layer:\n--\n9\n");
    ASSERT_EQ(hdxWriteJob(p("u.gbs").c_str(), p("out.hvx").c_str(), 1, 10, 0.0, 0, 0, 0, 33, l.c_str()), 0);
    std::vector<std::string> d = dump(p("u.hdx"));
    // Skips the units line and the seven properties up to GBR$LEAD, which the tests above compare.
    std::vector<std::string> tail(d.begin() + 8, d.end());
    std::vector<std::string> want = {"prop GBR$ERRAPT 33",        "prop GBR$ERRLYR 9",
                                     "layer 1 " + p("out_1.gbr"), "layer 2 " + p("out_2.gbr"),
                                     "layer 3 " + p("out_3.gbr"), "layer 7 " + p("out_7.gbr"),
                                     "layer 9 " + p("out_9.gbr"), "prop GBR$NOAPTS 1",
                                     "apt 33 .001 1 0 0 0 0 0 0", "prop $JUMP$ " + p("u.gbs")};
    EXPECT_EQ(tail, want);
    // Count 1 takes the polarity of the layer-table entry; count 2 alternates paint, scratch.
    std::vector<std::pair<std::string, int>> walked;
    char path[HDX_PATH_BYTES];
    int paint = -1, found = 0;
    // The walk covers the output list of the job just written. `found` is the only end sign and is
    // tested before each push, so an empty list would give no entries.
    for (hdxFirstOutputLayer(path, &paint, &found); found; hdxNextOutputLayer(path, &paint, &found))
        walked.push_back({path, paint});
    // Layer 1 is 0 because the first table entry is scratch. Layers 7 and 9 come from no count and
    // are paint.
    std::vector<std::pair<std::string, int>> wantWalk = {{p("out_1.gbr"), 0},
                                                         {p("out_2.gbr"), 1},
                                                         {p("out_3.gbr"), 0},
                                                         {p("out_7.gbr"), 1},
                                                         {p("out_9.gbr"), 1}};
    EXPECT_EQ(walked, wantWalk);
}

TEST_F(TrolvaneJob, SingleOutputIndexWritesOneLayerName)
{
    layers({{"/d/a.gbr", 1, POLARITY_PAINT}});
    std::string l = log("Layer counts/per job:\n--\n1 1 1\n");
    // The index counts from 0 through the three output layers of the log, so 1 means layer 2 and 3
    // is the first value out of range.
    hdxSetSingleOutput(1);
    ASSERT_EQ(hdxWriteJob(p("u.gbs").c_str(), p("out.hvx").c_str(), 1, 10, 0.0, 0, 0, 0, 0, l.c_str()), 0);
    std::vector<std::string> d = dump(p("u.hdx"));
    int names = 0;
    for (const std::string &s : d)
        if (s.rfind("layer ", 0) == 0) {
            names++;
            EXPECT_EQ(s, "layer 2 " + p("out_2.gbr"));
        }
    // The loop alone would also pass with no layer line at all.
    EXPECT_EQ(names, 1);
    // An index beyond the output layers is refused, and no job is left behind.
    hdxSetSingleOutput(3);
    EXPECT_EQ(hdxWriteJob(p("v.gbs").c_str(), p("out.hvx").c_str(), 1, 10, 0.0, 0, 0, 0, 0, l.c_str()),
              HDX_ERR_INDEX);
    EXPECT_FALSE(vtsupport::exists(p("v.hdx")));
}

TEST_F(TrolvaneJob, UnionLogBoundsAndUnwritableLibraryAreReported)
{
    layers({{"/d/a.gbr", 1, POLARITY_PAINT}});
    // A missing log gives no layers, and no failure of its own.
    ASSERT_EQ(
        hdxWriteJob(p("u.gbs").c_str(), p("out.hvx").c_str(), 1, 10, 0.0, 0, 0, 0, 0, p("none.log").c_str()),
        0);
    EXPECT_EQ(gHdxOutputLayers.count, 0);
    // Two counts of 600 ask for 1200 output layers, more than the list holds.
    std::string many = log("Layer counts/per job:\n--\n600 600\n");
    EXPECT_EQ(hdxWriteJob(p("u.gbs").c_str(), p("out.hvx").c_str(), 1, 10, 0.0, 0, 0, 0, 0, many.c_str()),
              HDX_ERR_TOO_MANY);
    std::string longStem(280, 's');
    // This replaces the log of 600s under the same path, so it must stay behind the check above.
    // One layer is enough to make the writer build an output name from the long stem.
    std::string one = log("Layer counts/per job:\n--\n1\n");
    EXPECT_EQ(hdxWriteJob(p("u.gbs").c_str(), p((longStem + ".hvx").c_str()).c_str(), 1, 10, 0.0, 0, 0, 0, 0,
                          one.c_str()),
              HDX_ERR_LONG_NAME);
    // The log is valid here, so the missing directory of the library is what fails.
    EXPECT_EQ(
        hdxWriteJob(p("no/such/u.gbs").c_str(), p("out.hvx").c_str(), 1, 10, 0.0, 0, 0, 0, 0, one.c_str()),
        HDX_ERR_LIBRARY);
}

TEST_F(TrolvaneJob, LayerTokens)
{
    layers({{"/d/a.gbr", 1, POLARITY_PAINT},
            {"/d/b.gbr", 1, POLARITY_SCRATCH},
            {"/d/c.gbr", 1, POLARITY_NEGATIVE},
            {"@</d/m1.gbr", 1, POLARITY_SCRATCH},
            {"@</d/m2.gbr", 0, POLARITY_PAINT},
            {"@</d/m3.gbr", 1, POLARITY_PAINT}});
    // Signs follow polarity, + for paint and - for scratch, and reversal swaps them; mode 1 writes
    // "p<n>;" without a sign. Layer 2 takes in the "@<" entries behind it. The numbers are not
    // slots: m2 is hidden, so m3 in the sixth slot ends the list as 5. A scratch layer on its own
    // gives an empty text but is not skipped, whereas an "@<" entry is.
    struct Case {
        int layer, mode, reversal;
        int skipped;
        const char *token;
    } cases[] = {
        {0, 0, 0, 0, "+1"},     {0, 0, 1, 0, "-1"},        {1, 0, 0, 0, ""},
        {1, 1, 0, 0, ""},       {0, 1, 0, 0, "p1;"},       {2, 0, 0, 0, "+3-4+5"},
        {2, 0, 1, 0, "-3+4-5"}, {2, 1, 0, 0, "p3;p4;p5;"}, {3, 0, 0, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layer * 10 + c.mode);
        gSizing.reversal = c.reversal;
        // The "x" shows that an empty result is really written and not just left over.
        char buffer[64] = "x";
        EXPECT_EQ(sizBuildBoolLayerList(c.layer, buffer, sizeof buffer, c.mode), c.skipped);
        if (!c.skipped) {
            EXPECT_STREQ(buffer, c.token);
        }
    }
    gSizing.reversal = 0;
    // Without a buffer only the skip answer is wanted: mode -1 skips the scratch layer that mode 0
    // keeps.
    EXPECT_EQ(sizBuildBoolLayerList(1, nullptr, 0, -1), 1);
    EXPECT_EQ(sizBuildBoolLayerList(1, nullptr, 0, 0), 0);
    EXPECT_EQ(sizBuildBoolLayerList(3, nullptr, 0, 0), 1);
    // Only a, b and c count; the "@<" entries belong to the layer before them.
    EXPECT_EQ(sizCountVisibleLayers(), 3);
}
}  // namespace
