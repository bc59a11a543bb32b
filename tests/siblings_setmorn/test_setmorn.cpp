// setmorn on its own: RS-274D layers read with an aperture file into one RS-274X file. The
// header follows the aperture file's format keys, the arc mode is stated before an arc, and
// a layer it cannot read is named by its entry, with nothing written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "siblings/setmorn/setmorn.h"
#include "tests/support/test_support.h"

namespace {

// Runs setmorn over a table of aperture files and layers, and checks its result code and pieces of
// its text. Each case gets a directory of its own, where its texts become real files and one
// OutputLayerEntry per layer points at them. Ordinal 1 is then called, ordinal 2 does the
// conversion and ordinal 3 follows. The text searched is the output file after success and the
// last error message after a failure, so the same written and absent lists serve both outcomes.
struct SetmornCase {
    const char *name;
    const char *apertures;
    std::vector<const char *> layers;  // file texts; ".msk" as the first word makes a mask file
    // For a layer fault this is SETMORN_BAD_LAYER plus the layer's index from zero: a fault in the
    // second layer gives SETMORN_BAD_LAYER + 1.
    int32_t result;
    std::vector<const char *> written;  // parts of the output, or of the error when it failed
    std::vector<const char *> absent;   // parts the output must not hold
};

// Defines D10 alone, which is what makes D11 an unknown aperture in the cases that share this
// text.
const char *const INCH = "APTUNITS inch\nFORMAT 2.4\nSUPPRESS LEADING\nABSOLUTE on\nCIRANG 360\n"
                         "D10 0.0100000 d Round 0.0100000 0.0100000\n";

TEST(Setmorn, LayersReadWithTheApertureFile)
{
    const SetmornCase cases[] = {
        {"trailing zeros, incremental, millimetres",
         "APTUNITS mm\nFORMAT 3.3\nSUPPRESS TRAILING\nABSOLUTE off\nD10 0.1000000 d Round 0.1000000 0.1000000\n",
         {"D10*\nX1Y1D02*\nX1D01*\nM02*\n"},
         SETMORN_DONE,
         {"%FSTIX33Y33*%\n%MOMM*%\n%ADD10C,0.100000*%\n%LPD*%\nD10*\nX1Y1D02*\nX1D01*\nM02*\n"},
         {}},
        {"quarter-circle arcs get G74, full-circle ones G75",
         "APTUNITS inch\nFORMAT 2.4\nSUPPRESS LEADING\nABSOLUTE on\nCIRANG 90\n"
         "D10 0.0100000 d Round 0.0100000 0.0100000\n",
         {"G90*\nD10*\nX0Y0D02*\nG02*\nX1000Y1000I1000J0D01*\nG75*\nX2000Y2000I1000J0D01*\nM02*\n"},
         SETMORN_DONE,
         {"G02*\nG74*\nX1000Y1000I1000J0D01*\nG75*\nX2000Y2000I1000J0D01*\n"},
         {"G74*\nG02*", "G75*\nG75*"}},
        {"CR LF and comments, an MDA header's among them",
         INCH,
         {"G04 made by hand*\r\nG04%FORM=MDA*\r\nD10*\r\nX0Y0D03*\r\nM30*\r\n", "D10*\nX5Y5D03*\nM02*\n"},
         SETMORN_DONE,
         {"%LPD*%\nD10*\nX0Y0D03*\n%LPD*%\nD10*\nX5Y5D03*\nM02*\n"},
         {"G04", "\r", "M30", "FORM"}},
        {"apertures without a definition are left out",
         "APTUNITS inch\nFORMAT 2.4\nSUPPRESS LEADING\nABSOLUTE on\n"
         "D10 0.0100000 d Round 0.0100000 0.0100000\nD20 0.0000000 d DCPointer 1,10005;\n"
         "D21 0.0000000 d Custom nest.gbr 0\n",
         {"D10*\nX0Y0D03*\nM02*\n"},
         SETMORN_DONE,
         {"%ADD10C,0.010000*%\n%LPD*%"},
         {"ADD20", "ADD21"}},
        {"a D-code the aperture file lacks",
         INCH,
         {"D10*\nX0Y0D03*\nM02*\n", "D11*\nX0Y0D03*\nM02*\n"},
         SETMORN_BAD_LAYER + 1,
         {"it selects D11, which the aperture file lacks"},
         {}},
        {"a custom aperture selected",
         "APTUNITS inch\nFORMAT 2.4\nD10 0.0100000 d Round 0.0100000 0.0100000\n"
         "D21 0.0000000 d Custom nest.gbr 0\n",
         {"D21*\nX0Y0D03*\nM02*\n"},
         SETMORN_BAD_LAYER,
         {"its D21 is a Custom aperture, which has no RS-274X definition here"},
         {}},
        {"a D-code past every aperture",
         INCH,
         {"D10*\nX0Y0D03*\nD20000*\nX0Y0D03*\nM02*\n"},
         SETMORN_BAD_LAYER,
         {"it selects D20000, beyond every D-code"},
         {}},
        {"a mask file", INCH, {".msk"}, SETMORN_BAD_LAYER, {"it is a mask file"}, {}},
    };
    for (const SetmornCase &c : cases) {
        SCOPED_TRACE(c.name);
        vtsupport::TempDir dir{"setmorn-"};
        const std::string apt = dir.path() + "/job.apt", out = dir.path() + "/out.gbr";
        vtsupport::writeFile(apt, c.apertures);
        std::vector<OutputLayerEntry> entries;
        for (size_t i = 0; i < c.layers.size(); ++i) {
            // The text has to equal ".msk" exactly; the contents then come from a fixture and the
            // file gets the .msk extension.
            const bool mask = std::strcmp(c.layers[i], ".msk") == 0;
            // The index in the name follows the entry order, so l1.gbr is the layer that
            // SETMORN_BAD_LAYER + 1 points to.
            const std::string path = dir.path() + "/l" + std::to_string(i) + (mask ? ".msk" : ".gbr");
            if (mask)
                vtsupport::writeFile(path, vtsupport::readFile(std::string(VELTO_TEST_FIXTURES) +
                                                               "/gerber/mask_two_layers.msk"));
            else vtsupport::writeFile(path, c.layers[i]);
            // Fields not set below stay zero. snprintf cuts a path too long for the field and
            // still terminates it.
            OutputLayerEntry e{};
            std::snprintf(e.path, sizeof e.path, "%s", path.c_str());
            e.paint = 1;
            entries.push_back(e);
        }
        ASSERT_EQ(setmorn_ordinal_1(dir.path().c_str(), 1), 0);
        EXPECT_EQ(setmorn_ordinal_2(entries.data(), apt.c_str(), out.c_str(), 0, 0, int32_t(entries.size())),
                  c.result);
        EXPECT_EQ(setmorn_ordinal_3(), 0);
        // The message is fetched after ordinal 3 has run, so it must outlast that call.
        const std::string text = c.result == SETMORN_DONE ? vtsupport::readFile(out) : setmorn_last_error();
        for (const char *part : c.written)
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        for (const char *part : c.absent)
            EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
        // This holds even when an earlier layer was good: in the D11 case the first layer reads
        // well, yet no partial output may remain.
        if (c.result != SETMORN_DONE) EXPECT_FALSE(vtsupport::exists(out));
    }
}

TEST(Setmorn, AMissingApertureFileWritesNothing)
{
    vtsupport::TempDir dir{"setmorn-"};
    const std::string out = dir.path() + "/out.gbr", layer = dir.path() + "/l.gbr";
    // The layer itself is valid, so the aperture file is the only thing that can fail.
    vtsupport::writeFile(layer, "D10*\nX0Y0D03*\nM02*\n");
    OutputLayerEntry e{};
    std::snprintf(e.path, sizeof e.path, "%s", layer.c_str());
    e.paint = 1;
    EXPECT_EQ(setmorn_ordinal_2(&e, (dir.path() + "/none.apt").c_str(), out.c_str(), 0, 0, 1),
              SETMORN_NO_APERTURES);
    // Only the end of the path is searched for, as the temporary directory in front of it varies.
    EXPECT_NE(std::string(setmorn_last_error()).find("none.apt cannot be read"), std::string::npos)
        << setmorn_last_error();
    EXPECT_FALSE(vtsupport::exists(out));
}

}  // namespace
