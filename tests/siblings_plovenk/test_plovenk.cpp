// The import library through its ordinals, as the viewer calls them: the initialisation
// accepts the caller, and the imports, the film view and the MDA import each say that they
// are not available and return a failure result, writing nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sys/dynlib.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/messagebox.h"
#include "siblings/plovenk/plovenk.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using InitFn = int32_t (*)(const char *, const char *);
using ImportFn = int32_t (*)(int32_t, char *, char *, char *, char *);
using FiveFn = int32_t (*)(int32_t, char *, char *, char *, char *, char *);

// Loads plovenk.so, fetches its functions by ordinal and checks their results together with the
// message boxes they raise. The test driver's fixture is set up before the library is loaded and
// torn down after it is freed. A test calls expectBox before each call that will show a box, and
// the boxes gather in one vector in call order, so boxes[0] belongs to the first export called.
class Plovenk : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        const char *bin = std::getenv("VELTO_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        module = LoadLibraryA((std::string(bin) + "/plovenk.so").c_str());
        ASSERT_TRUE(module) << sysDynlibErrorText();
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
    }
    void TearDown() override
    {
        if (module) FreeLibrary(module);
        TdTest::TearDown();
    }
    template <typename Fn>
    Fn ordinal(int n)
    {
        // The cast checks nothing, so Fn must match the signature of the export behind that
        // number.
        return reinterpret_cast<Fn>(GetProcAddress(module, MAKEINTRESOURCEA(n)));
    }
    // Answers the next box, keeping it.
    void expectBox()
    {
        // The handler captures this and stores into the fixture, so it must be used up before the
        // test ends. IDOK is the button the caller sees pressed.
        tdAnswerNextMessageBoxWith([this](const TdMessageBox &box) {
            boxes.push_back(box);
            return IDOK;
        });
    }
    bool dirEmpty() const { return fs::is_empty(dir); }

    HMODULE module;
    vtsupport::TempDir tmp{"plovenk"};
    std::string dir;
    std::vector<TdMessageBox> boxes;
};

}  // namespace

TEST_F(Plovenk, InitialisationAcceptsTheCaller)
{
    auto init = ordinal<InitFn>(3);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init("velto", "/x/velto.ini"), PLOVENK_OK);
    EXPECT_EQ(init(nullptr, "/x/velto.ini"), PLOVENK_BAD_ARGUMENTS);
    EXPECT_EQ(init("velto", nullptr), PLOVENK_BAD_ARGUMENTS);
    // Neither acceptance nor a null argument shows a box; the result code alone tells the caller.
    EXPECT_TRUE(tdMessageBoxes().empty());
}

TEST_F(Plovenk, ExportsReportThatTheyAreNotAvailable)
{
    // This string hides the fixture's library handle of the same name inside the test; ordinal is
    // a member and still uses the handle.
    std::string module = dir + "/imp.dll", control = "brisnet.ctl", apt = dir + "/a.apt",
                job = dir + "/j.job";
    // The buffer starts as 260 zero bytes, so a path written into it would show in its first
    // character.
    std::string files = dir + "/a.gbr", out(260, '\0');
    auto import = ordinal<ImportFn>(1);
    // films and gerber share a type, but their last two arguments differ: output buffer and job
    // for the one, aperture file and layer files for the other.
    auto films = ordinal<FiveFn>(2);
    auto gerber = ordinal<FiveFn>(6);
    ASSERT_TRUE(import && films && gerber);
    expectBox();
    EXPECT_EQ(import(0, module.data(), dir.data(), dir.data(), out.data()), PLOVENK_NOT_AVAILABLE);
    expectBox();
    EXPECT_EQ(films(0, control.data(), dir.data(), dir.data(), out.data(), job.data()),
              PLOVENK_NOT_AVAILABLE);
    expectBox();
    EXPECT_EQ(gerber(0, control.data(), dir.data(), dir.data(), apt.data(), files.data()),
              PLOVENK_NOT_AVAILABLE);
    // This is fatal on a wrong count, since the lines below index the vector.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Import with module '" + module + "' is not available.");
    EXPECT_EQ(boxes[1].text, "The film view of job '" + job + "' is not available.");
    EXPECT_EQ(boxes[2].text, "MDA Gerber files cannot be imported: the MDA format is not supported.");
    for (const TdMessageBox &b : boxes) {
        EXPECT_EQ(b.caption, PLOVENK_CAPTION);
        // The mask keeps only the icon bits of the type, so the choice of buttons does not affect
        // the comparison.
        EXPECT_EQ(b.type & 0xF0u, MB_ICONEXCLAMATION);
    }
    // The paths passed in were only composed, never created, so the directory started out empty.
    EXPECT_TRUE(dirEmpty()) << "nothing is written";
    EXPECT_EQ(out[0], '\0') << "no path handed back";
}
