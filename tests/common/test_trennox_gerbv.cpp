// The rewrite changes no geometry: gerbv renders each input and trennox's rewrite of it to
// PNG, and the two pictures must agree in at least 99.9% of their pixels. Inputs are our
// fixtures and the RS-274X files of the shared corpus (skipped when it is absent).
#include "tests/common/trennox_test_util.h"

#include "platform/sys/process.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace trxtest;

namespace {

const char *GERBV = "/usr/bin/gerbv";

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

bool loadPng(const std::string &path, Picture *pic)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    pic->width = int(image.width);
    pic->height = int(image.height);
    pic->rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, pic->rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// Renders one Gerber file at a fixed resolution, framed by its own extent.
bool render(const std::string &gerber, const std::string &png)
{
    std::vector<std::string> argv{GERBV,        "-x", "png",     "-o", png,         "--dpi=150",
                                  "--border=0", "-b", "#000000", "-f", "#FFFFFFFF", gerber};
    DWORD pid = 0;
    if (!sysSpawnProcess(GERBV, argv, nullptr, &pid)) return false;
    LONG code = -1;
    int state = sysWaitProcess(pid, &code);
    sysReleaseProcess(pid);
    return state == 1 && code == 0 && exists(png);
}

// Share of pixels that agree; pictures whose frames differ by a pixel (a bounding box
// moved by rounding) are compared over their common part.
double agreement(const Picture &a, const Picture &b)
{
    if (std::abs(a.width - b.width) > 1 || std::abs(a.height - b.height) > 1) return 0;
    int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    long same = 0;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const unsigned char *p = &a.rgba[(size_t(y) * a.width + x) * 4];
            const unsigned char *q = &b.rgba[(size_t(y) * b.width + x) * 4];
            int diff = 0;
            for (int c = 0; c < 3; c++) diff = std::max(diff, std::abs(int(p[c]) - int(q[c])));
            if (diff <= 64) same++;
        }
    }
    return w > 0 && h > 0 ? double(same) / (double(w) * h) : 0;
}

// Rewrites input with each set of options and has gerbv draw the input (once) and every
// rewrite; counts the comparisons made, skipping inputs that need no rewrite or that gerbv
// cannot draw itself.
void compare(const vtsupport::TempDir &dir, const std::string &input,
             const std::vector<std::vector<std::string>> &optionSets, int *compared)
{
    Picture a;
    bool haveInput = false;
    for (const std::vector<std::string> &options : optionSets) {
        std::string out = dir.file("rewritten.gbr");
        unlink(out.c_str());
        std::vector<std::string> args{"velto", input, "-silent", "-rewrite:" + out};
        args.insert(args.end(), options.begin(), options.end());
        runTrx(args);
        if (!exists(out)) continue;
        if (!haveInput) {
            std::string before = dir.file("before.png");
            unlink(before.c_str());
            if (!render(input, before) || !loadPng(before, &a)) return;
            haveInput = true;
        }
        std::string after = dir.file("after.png");
        unlink(after.c_str());
        Picture b;
        ASSERT_TRUE(render(out, after)) << "gerbv cannot draw the rewrite of " << input;
        ASSERT_TRUE(loadPng(after, &b)) << input;
        EXPECT_GE(agreement(a, b), 0.999)
            << input << " " << (options.empty() ? "" : options[0]) << ": " << a.width << "x" << a.height
            << " vs " << b.width << "x" << b.height;
        ++*compared;
    }
}

bool isRs274x(const std::string &path)
{
    std::string head = readFile(path).substr(0, 65536);
    return head.find("%FS") != std::string::npos && head.find("%AD") != std::string::npos;
}

class TrennoxGerbv : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(GERBV, X_OK) != 0) GTEST_SKIP() << "gerbv is not installed";
    }
};

TEST_F(TrennoxGerbv, FixtureRewritesDrawTheSame)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    // A large region that gets broken into pieces, besides the fixtures.
    std::string big = dir.file("big.gbr");
    std::string t = "%FSLAX24Y24*%\r\n%MOIN*%\r\n%ADD10C,0.010*%\r\nD10*\r\nG36*\r\n";
    for (int i = 0; i <= 10000; i++) {
        double a = 2 * M_PI * (i % 10000) / 10000;
        double r = 9000 * (1 + 0.2 * std::sin(7 * a));
        t += "X" + std::to_string(std::lround(10000 + r * std::cos(a))) + "Y" +
             std::to_string(std::lround(10000 + r * std::sin(a))) + (i ? "D01*\r\n" : "D02*\r\n");
    }
    writeFile(big, t + "G37*\r\nM02*\r\n");
    // gerbv reads neither redefined apertures in order nor undefined macros nor seven
    // decimals, so the fixtures here avoid them.
    struct Case {
        std::string file;
        std::vector<std::string> options;
    } cases[] = {{fixture("same_twice.gbr"), {"-fmt:auto"}}, {fixture("macros_defined.gbr"), {"-fmt:auto"}},
                 {fixture("format26.gbr"), {"-fmt:25"}},     {fixture("format26.gbr"), {"-fmt:36"}},
                 {fixture("region_arc.gbr"), {"-fmt:auto"}}, {big, {"-fmt:auto"}}};
    int compared = 0;
    for (const Case &c : cases) compare(dir, c.file, {c.options}, &compared);
    EXPECT_EQ(compared, int(std::size(cases)));
}

// One case per corpus folder, so that the folders run side by side.
class TrennoxGerbvCorpus : public ::testing::TestWithParam<const char *> {};

TEST_P(TrennoxGerbvCorpus, RewritesDrawTheSame)
{
    if (access(GERBV, X_OK) != 0) GTEST_SKIP() << "gerbv is not installed";
    std::string corpus = vtsupport::corpusDir();
    if (corpus.empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    std::error_code ec;
    std::string folder = corpus + "/" + GetParam();
    ASSERT_TRUE(std::filesystem::is_directory(folder, ec)) << folder;
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (!e.is_regular_file()) continue;
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".png" || ext == ".svg" || ext == ".md" || ext == ".txt") continue;
        // Included files are named relative to the input, which the rewrite does not share.
        std::string head = readFile(e.path().string()).substr(0, 65536);
        if (head.find("%IF") != std::string::npos) continue;
        if (isRs274x(e.path().string())) files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << folder;
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    int compared = 0;
    // As the viewer opens files, and with every coordinate converted to more digits.
    for (const std::string &f : files) compare(dir, f, {{"-fmt:auto"}, {"-fmt:36"}}, &compared);
    std::printf("%s: %zu RS-274X files, %d rewrites compared\n", GetParam(), files.size(), compared);
    EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, TrennoxGerbvCorpus,
                         ::testing::Values("features/gerbv-tests", "features/tracespace",
                                           "features/format-examples", "features/kicad-qa", "rs274d",
                                           "boards"),
                         [](const auto &info) {
                             std::string n = info.param;
                             for (char &c : n) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

}  // namespace
