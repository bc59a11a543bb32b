// The concatenation library through its ordinal, as the viewer and the film tool call it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sys/dynlib.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using MolvekMain = int32_t (*)(int32_t, int32_t, char **);

using vtsupport::readFile;
using vtsupport::writeFile;

// Loads molvek.so from the directory named by VELTO_BIN_DIR, resolves its ordinal 1 and calls it
// with C-style argument arrays, checking both the result code and the exact bytes on disk. SetUp
// has to succeed before run is used, since run calls through the pointer it stores. The tests hand
// over a list file whose first line is the output and whose further lines are the inputs in
// joining order.
class Molvek : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *bin = std::getenv("VELTO_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        libPath = std::string(bin) + "/molvek.so";
        module = LoadLibraryA(libPath.c_str());
        ASSERT_TRUE(module) << sysDynlibErrorText();
        entry = reinterpret_cast<MolvekMain>(GetProcAddress(module, MAKEINTRESOURCEA(1)));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
    }
    void TearDown() override
    {
        // gtest still runs TearDown when an assertion stops SetUp, so the handle can be null here.
        if (module) FreeLibrary(module);
    }
    int run(std::vector<std::string> args)
    {
        // The strings are taken by value because the entry wants writable char pointers; they stay
        // alive until the call returns.
        std::vector<char *> argv{libPath.data()};
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The count leaves out the program path and the closing null: "-f" and a list make four
        // entries and a count of 2.
        return entry(0, static_cast<int32_t>(argv.size() - 2), argv.data());
    }
    std::string file(const std::string &n) const { return dir + "/" + n; }
    vtsupport::TempDir tmp{"molvek"};
    std::string libPath, dir;
    HMODULE module{};
    MolvekMain entry = nullptr;
};

}  // namespace

TEST_F(Molvek, JoinsInOrderWithoutInnerEndCodes)
{
    // The three inputs end differently: CR LF, no line end at all, and a plain LF.
    writeFile(file("a.gbr"), "%FSLAX24Y24*%\r\nD10*\r\nX0Y0D03*\r\nM02*\r\n");
    writeFile(file("b.gbr"), "X1Y1D03*\nM02*");
    writeFile(file("c.gbr"), "G04 last*\nX2Y2D03*\nM02*\n");
    writeFile(file("list.tmp"), file("out.gbr") + "\r\n" + file("a.gbr") + "\r\n" + file("b.gbr") + "\r\n" +
                                    file("c.gbr") + "\r\n");
    for (bool withU : {false, true}) {
        // Without this the second pass could be satisfied by the file the first one wrote.
        fs::remove(file("out.gbr"));
        std::vector<std::string> args{"-f", file("list.tmp")};
        if (withU) args.insert(args.begin(), "-u");
        ASSERT_EQ(run(args), 0);
        // The inner files lose their M02*, and b's LF comes out as CR LF, while the last file
        // keeps its LF ends and its M02*.
        EXPECT_EQ(readFile(file("out.gbr")),
                  "%FSLAX24Y24*%\r\nD10*\r\nX0Y0D03*\r\nX1Y1D03*\r\nG04 last*\nX2Y2D03*\nM02*\n");
    }
}

TEST_F(Molvek, ErrorResults)
{
    writeFile(file("a.gbr"), "M02*\n");
    writeFile(file("only_out.tmp"), file("out.gbr") + "\r\n");
    writeFile(file("missing.tmp"), file("out.gbr") + "\r\n" + file("gone.gbr") + "\r\n");
    writeFile(file("self.tmp"), file("a.gbr") + "\r\n" + file("a.gbr") + "\r\n");
    struct Case {
        std::vector<std::string> args;
        int expected;
    } cases[] = {
        {{}, 1},
        {{"-f"}, 1},
        {{"-x", "-f", file("missing.tmp")}, 1},
        {{"-f", file("nolist.tmp")}, 2},
        {{"-f", file("only_out.tmp")}, 2},
        {{"-f", file("missing.tmp")}, 3},
        {{"-f", file("self.tmp")}, 3},
    };
    // With "-x" the list that alone gives 3 gives 1, so bad options are judged before the inputs
    // are opened.
    for (const Case &c : cases) {
        std::string joined;
        for (const auto &a : c.args) joined += a + " ";
        EXPECT_EQ(run(c.args), c.expected) << joined;
    }
    EXPECT_FALSE(fs::exists(file("out.gbr")));
    // self.tmp names a.gbr as output and input at once; the refusal must leave it unchanged.
    EXPECT_EQ(readFile(file("a.gbr")), "M02*\n");
}
