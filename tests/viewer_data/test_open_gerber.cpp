// Opening Gerber files: the dialect sniffer and the format test, the three roads from the
// Open dialog (an RS-274D job written and loaded through the layer dialog, an RS-274X set
// rewritten and scanned by the real zentrap, an MDA set refused by the import library),
// refused sets, the scanner's outputs checked, and the small settings dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/launcher.h"
#include "open_test_util.h"
#include "platform/sys/profile.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "viewer/data/layer_dialog.h"

using opentest::OpenTest;

namespace {

// gWorkDir is read at each call, so the helper must run after the fixture has set it. The open
// tests use it to name the files that open() leaves there.
std::string inWork(const std::string &name) { return std::string(gWorkDir) + "/" + name; }

// The layer values of a job section ("layer=TAG,path").
std::string jobLayerPath(const std::string &job, int n)
{
    char value[400] = "";
    // The section is named by the 1-based layer number while gLayerTable counts from 0, so callers
    // pass k + 1. A missing job, section or key leaves the empty default, which then comes back as
    // an empty path.
    GetPrivateProfileStringA(("layer" + std::to_string(n)).c_str(), "layer", "", value, sizeof value,
                             job.c_str());
    std::string v = value;
    // The cut is at the first comma, so a path that itself holds commas stays whole:
    // "TAG,/a,b.gbr" gives "/a,b.gbr". A value without a comma is returned unchanged.
    size_t c = v.find(',');
    return c == std::string::npos ? v : v.substr(c + 1);
}

// SendMessageA returns after the dialog procedure has handled the command, so values that OK
// stores are set when this helper returns.
void pressOk(HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDOK, 0); }

}  // namespace

TEST_F(OpenTest, SnifferFindsTheDialect)
{
    struct Case {
        const char *text;
        int dialect;
    } cases[] = {
        {"G04 plain*\nD10*\nX0Y0D02*\nM02*\n", 0},
        {"%FSLAX24Y24*%\nM02*\n", 1},
        {"%fslax24y24*%\nM02*\n", 1},                // lower case
        {"G04 a comment*FSLAX24Y24*\nM02*\n", 1},    // *FS anywhere
        {"G04 %F\nS in two lines*\n", 1},            // blanks and line ends vanish
        {"G04 %FORM=1*\n%FSLAX24Y24*%\nM02*\n", 2},  // MDA wins over RS-274X
        {"G04 %UN IT = INCH*\nM02*\n", 2},
        {"G04 FORM=1*\n", 0},
    };
    int k = 0;
    // Each text goes into a file of its own, since the sniffer takes a path and not a buffer. The
    // running number keeps one case from reading the bytes of another.
    for (const Case &c : cases) {
        std::string path = dir.file("s" + std::to_string(k++) + ".gbr");
        datatest::writeFile(path, c.text);
        EXPECT_EQ(opnSniffDialect(path.c_str()), c.dialect) << c.text;
    }
    // -1 is kept apart from 0: a file that opens but holds no marker counts as RS-274D, while a
    // path that cannot be read has no dialect at all.
    EXPECT_EQ(opnSniffDialect(dir.file("missing.gbr").c_str()), -1);
    EXPECT_EQ(opnSniffDialect(dir.path().c_str()), -1) << "a directory is no file";
}

// The rules as they read: the file's graphic characters (0x21-0x7E) in upper case, then a
// search for the markers and the format statement in that text.
std::string graphicText(const std::string &bytes)
{
    // Dropping blanks, line ends, control bytes and bytes above 0x7E joins markers that are broken
    // up in the file: "G04 %F\nS in" becomes "G04%FSIN", which holds "%FS".
    std::string out;
    // The loop variable is unsigned char on purpose: with a signed char, bytes such as 0x80 would
    // be negative, and std::toupper is undefined for negative values other than EOF.
    for (unsigned char c : bytes)
        if (c >= 0x21 && c <= 0x7e) out.push_back((char)std::toupper(c));
    return out;
}

int ruleDialect(const std::string &bytes)
{
    std::string t = graphicText(bytes);
    // The MDA markers are tested first, so a text with both kinds gives 2. "G04 %UN IT = INCH*" is
    // reduced to "G04%UNIT=INCH*" and matches, while "G04 FORM=1*" lacks the percent sign and
    // falls through to 0.
    if (t.find("G04%FORM=") != std::string::npos || t.find("G04%UNIT=") != std::string::npos) return 2;
    return t.find("%FS") != std::string::npos || t.find("*FS") != std::string::npos ? 1 : 0;
}

int ruleRewrite(const std::string &bytes)
{
    std::string t = graphicText(bytes);
    // "%FS" is searched through the whole text before "*FS" is tried, so a "*FS" that stands
    // earlier in the file loses to a later "%FS". The order matters when the two statements carry
    // different formats.
    size_t at = t.find("%FS");
    if (at == std::string::npos) at = t.find("*FS");
    if (at == std::string::npos) return 0;
    // The statement is what lies between the marker and the next asterisk: "%FSLAX24Y24*%" yields
    // "LAX24Y24". If no asterisk follows, it runs to the end of the text.
    size_t end = t.find('*', at + 3);
    std::string st = t.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
    // Answers 1 when the axis has a format that must change, 0 when it can stay, and -1 when the
    // axis is absent or not followed by two digits. The -1 must not count as true, hence the
    // comparisons with 1 at the end.
    auto needs = [&](char axis) {
        size_t p = st.find(axis);
        if (p == std::string::npos || p + 2 >= st.size() || !isdigit((unsigned char)st[p + 1]) ||
            !isdigit((unsigned char)st[p + 2]))
            return -1;
        int i = st[p + 1] - '0', d = st[p + 2] - '0';
        // The decimals must lie in 1 to 6, and any other digit becomes 6. The whole digits are
        // then cut so that both together do not exceed 8. 37 turns into 26 (7 becomes 6, then 3 +
        // 6 > 8), 60 also into 26, and 36 into 26, while 24 and 26 stay.
        int d2 = d >= 1 && d <= 6 ? d : 6;
        int i2 = i + d2 <= 8 ? i : 8 - d2;
        return i2 != i || d2 != d ? 1 : 0;
    };
    // One axis that needs a change is enough, as in X24Y37, where X may stay and Y may not.
    return needs('X') == 1 || needs('Y') == 1 ? 1 : 0;
}

// Compares the two file-reading functions with the plain in-memory rules above, first on many
// short texts and then on a few very long ones. The rules hold the whole text at once, so they
// cannot miss a marker that falls between two reads.
TEST_F(OpenTest, SnifferAndFormatTestFollowTheGraphicTextRules)
{
    // Texts made of marker pieces, blanks, control and high bytes in a seeded random order,
    // some far longer than a read block's worth of padding between the pieces.
    const std::vector<std::string> pieces = {"%",
                                             "*",
                                             "F",
                                             "f",
                                             "S",
                                             "s",
                                             "G04",
                                             "g0",
                                             "4",
                                             "FORM=",
                                             "unit=",
                                             "UN",
                                             "IT",
                                             "=",
                                             "X",
                                             "Y",
                                             "2",
                                             "4",
                                             "3",
                                             "7",
                                             "6",
                                             "LA",
                                             " ",
                                             "\n",
                                             "\r\n",
                                             "\t",
                                             "\x01",
                                             "\x80",
                                             "\xff",
                                             "%FS",
                                             "*FS",
                                             "%FSLAX",
                                             "M02*",
                                             "A",
                                             "D",
                                             "ADD1",
                                             "0",
                                             "X37",
                                             "X60",
                                             "Y26",
                                             "Y24",
                                             "G04%",
                                             "%FORM",
                                             "%UNIT=",
                                             "%FSLAX37Y37*",
                                             "%FSLAX24Y24*",
                                             "*FSLAX6"};
    // A fixed seed gives the same sequence of numbers in each run, so a failing text can be met
    // again by its k. Adding or removing a call of next shifts every text that follows.
    unsigned seed = 4242;
    auto next = [&seed](unsigned n) {
        // The multiplication wraps modulo 2^32, which is well defined for unsigned. The low 8 bits
        // are shifted out because they repeat after short periods in this kind of generator. n
        // must not be 0.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    int dialects[3] = {0, 0, 0}, rewrites[2] = {0, 0}, bigDialects[3] = {0, 0, 0};
    for (int k = 0; k < 1500; k++) {
        std::string text;
        int n = 1 + int(next(24));
        for (int p = 0; p < n; p++) {
            // The pieces range from single characters to whole statements, so markers also arise
            // by chance from neighbours, for example "%" followed by "F" and "S".
            text += pieces[next(unsigned(pieces.size()))];
            // About one piece in forty is followed by 70000 to 74999 blanks or line ends. The
            // rules drop them all, so a marker may have its halves that far apart in the file and
            // must still be found.
            if (next(40) == 0) text += std::string(70000 + next(5000), next(2) ? ' ' : '\n');
        }
        std::string path = dir.file("r" + std::to_string(k) + ".gbr");
        datatest::writeFile(path, text);
        // ASSERT ends the test at the first disagreement, and the message shows k with the first
        // 200 bytes, which may include unprintable ones.
        ASSERT_EQ(opnSniffDialect(path.c_str()), ruleDialect(text)) << k << ": " << text.substr(0, 200);
        ASSERT_EQ(opnFormatNeedsRewrite(path.c_str()), ruleRewrite(text)) << k << ": " << text.substr(0, 200);
        // The tallies are indexed by the rule's answer, which is 0, 1 or 2 for the dialect and 0
        // or 1 for the rewrite. They are checked after the loops.
        dialects[ruleDialect(text)]++;
        rewrites[ruleRewrite(text)]++;
    }
    // Texts of megabytes, read in windows of a megabyte: draw data with a few groups of pieces,
    // some placed across the places where one window's bytes end and the next one's begin,
    // some with blanks between them longer than what a window keeps around a marker.
    const std::string filler = "X123456Y654321D03*\n";
    for (int k = 0; k < 24; k++) {
        std::vector<size_t> at;
        // Gives two positions, each from 24 bytes before to 23 bytes after w * 1048576 + 4096, so
        // for w = 1 around byte 1052672. A marker of 11 bytes that starts 5 bytes before that
        // point is cut by it.
        for (size_t w = 1; w <= 2; w++) at.push_back(w * 1048576 + 4096 - 24 + next(48));
        // Four more groups go anywhere below 2400000, which may be in the first, second or third
        // megabyte of the text.
        for (int g = 0; g < 4; g++) at.push_back(next(2400000));
        std::string text;
        // Sorting moves the entries of at, so the two positions near the window ends are copied
        // out beforehand; afterwards their indexes would no longer identify them.
        const size_t boundaries[2] = {at[0], at[1]};  // before sorting: the two window ends
        // A marker cut where a window ends; in the last two, by more blanks than a margin holds.
        const std::string split[] = {"G04 % FORM=",
                                     "G04%UN IT=",
                                     "%F S LAX37Y37*",
                                     "*F\nSLAX24Y24*",
                                     "X1Y1D01*",
                                     "%F" + std::string(6000, ' ') + "SLAX37Y37*",
                                     "G04%" + std::string(5000, '\n') + "UNIT="};
        // The text is only ever appended to, so the positions have to be visited in rising order.
        std::sort(at.begin(), at.end());
        // The filler holds no marker, but it can complete one. After a bare "%FS" the statement
        // runs into "X123456Y654321D03*", where X12 may stay and Y65 needs a rewrite (6 + 5 > 8),
        // so the random texts also test statements closed by draw data.
        for (size_t a : at) {
            while (text.size() + filler.size() <= a) text += filler;
            text += std::string(a - text.size(), ' ');
            if (a == boundaries[0] || a == boundaries[1]) {
                // The bound 7 is the number of entries in split and must be changed together with
                // that list. One entry is plain draw data without a marker, so a window end is
                // also passed with nothing to find.
                text += split[next(7)];
                continue;
            }
            // One to three pieces make a group, and the gaps after them decide whether they can
            // join into a marker.
            for (int p = 0, n = 1 + int(next(3)); p < n; p++) {
                text += pieces[next(unsigned(pieces.size()))];
                // One gap in ten is 4000 to 5999 bytes long, the others 0 to 5. The six fill
                // characters all lie below 0x21, so the rules drop them and a gap never changes
                // the expected answer.
                text += std::string(next(10) == 0 ? 4000 + next(2000) : next(6), "  \n\r\t\x02"[next(6)]);
            }
        }
        std::string path = dir.file("big" + std::to_string(k) + ".gbr");
        datatest::writeFile(path, text);
        ASSERT_EQ(opnSniffDialect(path.c_str()), ruleDialect(text)) << "big " << k;
        ASSERT_EQ(opnFormatNeedsRewrite(path.c_str()), ruleRewrite(text)) << "big " << k;
        bigDialects[ruleDialect(text)]++;
    }
    // Of the long texts just the two dialects that have markers are required, since those show
    // that a marker was really found in a text read in parts.
    EXPECT_GT(bigDialects[1], 0) << "RS-274X among the long texts";
    EXPECT_GT(bigDialects[2], 0) << "MDA among the long texts";
    // Guards the test itself: if the piece list or the generator changed so that one answer hardly
    // occurred, the comparisons would still pass while proving little.
    for (int n : dialects) EXPECT_GT(n, 10) << "every dialect among the texts";
    for (int n : rewrites) EXPECT_GT(n, 10) << "both answers of the format test among the texts";
}

TEST_F(OpenTest, FormatStatementsThatNeedARewrite)
{
    // The cases include both edges of the limits: 26 has exactly 8 digits and stays, 36 has 9 and
    // does not. In "X2Y2" neither axis has two digits and in "%FSLA" no axis is named, so there is
    // no format to change.
    struct Case {
        const char *text;
        int rewrite;
    } cases[] = {
        {"%FSLAX24Y24*%", 0},         {"%FSLAX60Y60*%", 1}, {"%FSLAX37Y37*%", 1}, {"%FSLAX36Y36*%", 1},
        {"%FSLAX26Y26*%", 0},         {"%FSLAX24Y37*%", 1}, {"%FSLA*%", 0},       {"G04 none*", 0},
        {"%FSTAX16Y16*%X0Y0D02*", 0}, {"%FSLAX2Y2*%", 0},
    };
    int k = 0;
    for (const Case &c : cases) {
        std::string path = dir.file("f" + std::to_string(k++) + ".gbr");
        datatest::writeFile(path, std::string(c.text) + "\nM02*\n");
        EXPECT_EQ(opnFormatNeedsRewrite(path.c_str()), c.rewrite) << c.text;
    }
    // Unlike the sniffer, this function answers 0 for a missing file, so its result cannot tell an
    // unreadable file from one that needs no rewrite.
    EXPECT_EQ(opnFormatNeedsRewrite(dir.file("missing.gbr").c_str()), 0);
}

TEST_F(OpenTest, Rs274dSetMakesAJobThatTheLayerDialogLoads)
{
    std::vector<std::string> files;
    // Seven files are one more than the six colours and patterns in the cycle, so the last one
    // shows the wrap.
    for (int k = 0; k < 7; k++)
        files.push_back(put(k % 2 ? "d_bottom.gbr" : "d_top.gbr", "l" + std::to_string(k) + ".gbr"));
    choose(files, OPN_FILTER_AUTO);
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(gCmdLineFormat, APP_FORMAT_274D);
    EXPECT_EQ(gOpenFileCount, 7);
    // The job and the aperture file both take their base name from the first file of the set.
    EXPECT_EQ(std::string(gJobPath), inWork("l0.job"));
    EXPECT_EQ(std::string(gAptPath), inWork("l0.apt"));
    ASSERT_TRUE(datatest::exists(gJobPath)) << "the job is written at once";
    const COLORREF red = gColorTable[2], green = gColorTable[3];
    // Colours and patterns run from index 2 to 7 and then repeat: k = 5 gives 7, and k = 6 gives 2
    // again. Job sections count from 1, hence k + 1.
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(std::string(gLayerTable[k].path), files[k]);
        EXPECT_EQ(gLayerTable[k].color, gColorTable[2 + k % 6]) << k;
        EXPECT_EQ(gLayerTable[k].fillPattern, 2 + k % 6) << k;
        EXPECT_EQ(gLayerTable[k].polarity, POLARITY_PAINT);
        EXPECT_EQ(jobLayerPath(gJobPath, k + 1), files[k]);
    }
    EXPECT_EQ(gLayerTable[6].color, red) << "the seventh file is red again";
    EXPECT_EQ(gLayerTable[1].color, green);
    char lastDir[260] = "";
    GetPrivateProfileStringA("velto", "LastWorkDir", "", lastDir, sizeof lastDir, gSettingsIniPath);
    EXPECT_STRNE(lastDir, "") << "the directory is remembered";

    // What the frame does next: open the job and show the layer dialog; its OK loads the layers.
    ASSERT_EQ(jobOpen(instance, HWND(), gJobPath), 1);
    // The answer has to be set up before the dialog is shown, because the show call returns only
    // once the dialog has been closed.
    tdAnswerNextDialog([](HWND dialog) { pressOk(dialog); });
    EXPECT_EQ(lyrShowGbrOpnDlgBox(HWND()), IDOK);
    for (int k = 0; k < 7; k++) EXPECT_TRUE(gLayerTable[k].library) << "layer " << k + 1 << " loaded";
    // The entry after the seventh has an empty path, so loading added no layer beyond the set.
    EXPECT_FALSE(gLayerTable[7].path[0]);
}

TEST_F(OpenTest, MaskFileWithTheMaskFilterIsRs274d)
{
    std::string mask = put("d_pads.msk");
    choose({mask}, OPN_FILTER_MASK);
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(gCmdLineFormat, APP_FORMAT_274D);
    EXPECT_EQ(std::string(gJobPath), inWork("d_pads.job"));
    EXPECT_EQ(std::string(gLayerTable[0].path), mask);
}

TEST_F(OpenTest, MixedDialectsAreRefusedWhenSniffed)
{
    std::string d = put("d_top.gbr"), x = put("x_fine.gbr");
    choose({d, x}, OPN_FILTER_AUTO);
    // The expected box is announced before open(), as the box comes up during that call.
    expectBox();
    EXPECT_EQ(open(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    // The message names the RS-274X file first although the RS-274D file was chosen first, so the
    // order of the text does not follow the order of the selection.
    EXPECT_EQ(boxes[0].text, x + " is a RS274X file.\n" + d +
                                 " is a RS274D file.\nOnly files with the same format is allowed.");
    EXPECT_FALSE(datatest::exists(inWork("d_top.job"))) << "no job for a refused set";
}

TEST_F(OpenTest, ExplicitFilterTakesEveryFileInItsDialect)
{
    std::string d = put("d_top.gbr"), x = put("x_fine.gbr");
    choose({d, x}, OPN_FILTER_274X);
    ASSERT_EQ(open(), 1);
    EXPECT_TRUE(boxes.empty()) << "the RS-274D file defines no D-code twice: no duplicate test runs";
    // The absent _scn.apt file is the trace to look for: the duplicate test leaves one behind when
    // it does scan a file.
    EXPECT_FALSE(datatest::exists(inWork("d_top_scn.apt")));
    EXPECT_EQ(gCmdLineFormat, APP_FORMAT_274X);
    EXPECT_TRUE(datatest::exists(inWork("d_top.job")));
    EXPECT_TRUE(datatest::exists(inWork("d_top.apt")));
    EXPECT_EQ(lastJobBuffer, inWork("d_top.job"));
}

TEST_F(OpenTest, UnreadableFileStopsTheSet)
{
    std::string d = put("d_top.gbr");
    // The good file comes first, so the refusal shows that one unreadable file anywhere in the set
    // stops all of it.
    choose({d, data + "/gone.gbr"}, OPN_FILTER_ALL);
    expectBox();
    EXPECT_EQ(open(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error occurred when opening file\n'" + data + "/gone.gbr'.");
}

TEST_F(OpenTest, Rs274xSetIsRewrittenWithUniqueNamesAndScanned)
{
    // pad.gbr and pad.pho both need a new format; fine.gbr needs nothing; redef.gbr defines
    // D10 twice and is rewritten by the duplicate test.
    std::string fine = put("x_fine.gbr", "fine.gbr");
    std::string padG = put("x_fmt37.gbr", "pad.gbr");
    std::string padP = put("x_fmt37.gbr", "pad.pho");
    std::string redef = put("x_redef.gbr", "redef.gbr");
    choose({fine, padG, padP, redef}, OPN_FILTER_AUTO);
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(gCmdLineFormat, APP_FORMAT_274X);
    std::string job = inWork("fine.job");
    EXPECT_EQ(std::string(gJobPath), job);
    EXPECT_EQ(lastJobBuffer, job);
    ASSERT_TRUE(datatest::exists(job));
    ASSERT_TRUE(datatest::exists(inWork("fine.apt")));
    EXPECT_FALSE(datatest::exists(inWork("fine.lst"))) << "the list is deleted after the scan";
    EXPECT_NE(std::string(gCommandLine).find(" -lst "), std::string::npos);
    // The numbers are the default arc settings 9.0 and 0.0 printed with six decimals. The
    // comparison is on text, so a change of the print format breaks it as much as a change of the
    // value.
    EXPECT_NE(std::string(gCommandLine).find(" -arcres 9.000000 -arcsag 0.000000"), std::string::npos)
        << gCommandLine;

    EXPECT_EQ(jobLayerPath(job, 1), fine) << "a file that needs nothing is used as it is";
    // The rewrites of pad.gbr and pad.pho have another format than fine.gbr, whose format the
    // loader reads every layer with: the scanner lists its copies of them in that format.
    EXPECT_EQ(jobLayerPath(job, 2), inWork("fine_f2.gbr"));
    EXPECT_EQ(jobLayerPath(job, 3), inWork("fine_f3.gbr"));
    EXPECT_EQ(jobLayerPath(job, 4), inWork("redef_gbr_multiaptmod.hvx"));
    // The extension becomes part of the copy's name, pad_gbr against pad_pho. Without it the
    // copies of pad.gbr and pad.pho would share one name and the later would overwrite the
    // earlier.
    for (const char *name : {"pad_gbr_fmtmod.hvx", "pad_pho_fmtmod.hvx", "redef_gbr_multiaptmod.hvx"})
        ASSERT_TRUE(datatest::exists(inWork(name))) << name;
    EXPECT_NE(datatest::readFile(inWork("pad_gbr_fmtmod.hvx")), datatest::readFile(padG))
        << "the copy has another format";
    const std::string copy = datatest::readFile(inWork("fine_f2.gbr"));
    // The copy must agree in header and coordinates: with four decimals X5000 means 0.5, so a new
    // header over unconverted numbers would change the size of the picture.
    EXPECT_NE(copy.find("%FSLAX24Y24*%"), std::string::npos) << copy;
    EXPECT_NE(copy.find("X5000Y5000D01*"), std::string::npos) << copy;
    EXPECT_TRUE(datatest::exists(inWork("redef_scn.apt"))) << "the duplicate test's scan stays";

    ASSERT_EQ(jobOpen(instance, HWND(), gJobPath), 1);
    tdAnswerNextDialog([](HWND dialog) { pressOk(dialog); });
    EXPECT_EQ(lyrShowGbrOpnDlgBox(HWND()), IDOK);
    for (int k = 0; k < 4; k++) EXPECT_TRUE(gLayerTable[k].library) << "layer " << k + 1 << " loaded";
}

TEST_F(OpenTest, SameNamesFromTwoDirectoriesNeverShareACopy)
{
    std::string d1 = dir.path() + "/one", d2 = dir.path() + "/two";
    std::filesystem::create_directories(d1);
    std::filesystem::create_directories(d2);
    std::string a = put("x_fmt37.gbr", "top.gbr", d1);
    std::string b = put("x_fmt37.gbr", "top.gbr", d2);
    // Another picture in the second file, so that the copies can be told apart.
    std::string text = datatest::readFile(b);
    // The extra draw goes in front of the end-of-file command, since data after M02 is not part of
    // the picture. The fixture has to contain "M02*": otherwise find gives npos and insert throws.
    text.insert(text.find("M02*"), "X1000000Y0D01*\n");
    datatest::writeFile(b, text);
    // The set is handed over through the command-line globals and not through the dialog, which
    // lets two files with the same name come from different directories. Format, count and list
    // must all be set before open().
    gCmdLineFiles = 1;
    gCmdLineFormat = APP_FORMAT_274X;
    gGerberFileCount = 2;
    opentest::copyText(gGerberFileList[0], APP_GERBER_NAME_MAX, a);
    opentest::copyText(gGerberFileList[1], APP_GERBER_NAME_MAX, b);
    ASSERT_EQ(open(), 1);
    std::string job = inWork("top.job");
    ASSERT_TRUE(datatest::exists(job));
    std::string first = jobLayerPath(job, 1), second = jobLayerPath(job, 2);
    EXPECT_EQ(first, inWork("top_gbr_fmtmod.hvx"));
    // The extension cannot separate these two, so the second copy gets the suffix _2 while the
    // first keeps the plain name.
    EXPECT_EQ(second, inWork("top_gbr_fmtmod_2.hvx"));
    ASSERT_TRUE(datatest::exists(first) && datatest::exists(second));
    EXPECT_NE(datatest::readFile(first), datatest::readFile(second)) << "each layer keeps its own data";
}

TEST_F(OpenTest, DuplicateTestRunsOnlyWhereADcodeIsDefinedTwice)
{
    // x_fine.gbr defines each D-code once: the scanner could report no duplicate, so its
    // scan for the test is left out; x_redef.gbr defines D10 twice and is scanned for it.
    std::string fine = put("x_fine.gbr"), redef = put("x_redef.gbr");
    // Both files go through the same work directory one after the other. Their different base
    // names keep the outputs apart, so each check below belongs to one run.
    for (const std::string &f : {fine, redef}) {
        choose({f}, OPN_FILTER_274X);
        ASSERT_EQ(open(), 1) << f;
    }
    EXPECT_FALSE(datatest::exists(inWork("x_fine_scn.apt")));
    EXPECT_TRUE(datatest::exists(inWork("x_redef_scn.apt")));
    EXPECT_TRUE(datatest::exists(inWork("x_redef_gbr_multiaptmod.hvx")));
}

TEST_F(OpenTest, OneFileSetGivesNoListOption)
{
    std::string fine = put("x_fine.gbr");
    choose({fine}, OPN_FILTER_274X);
    ASSERT_EQ(open(), 1);
    // The list option appears with several files and is left out for one, so this is the
    // counterpart of the " -lst " check in the four-file set.
    EXPECT_EQ(std::string(gCommandLine).find("-lst"), std::string::npos) << gCommandLine;
    EXPECT_FALSE(datatest::exists(inWork("x_fine.lst")));
    EXPECT_TRUE(datatest::exists(inWork("x_fine.job")));
}

TEST_F(OpenTest, ScannerThatWritesNothingIsAnError)
{
    // A scanner that ends at once with code 0 and writes no outputs.
    std::string fake = dir.path() + "/fakebin";
    std::filesystem::create_directories(fake);
    // The link carries the scanner's name, so the launch itself succeeds and the failure can be
    // noticed only by the outputs that are missing.
    std::filesystem::create_symlink("/bin/true", fake + "/zentrap");
    gProgramDir = "";
    // gProgramDir holds just a pointer to characters. The static string keeps them alive after the
    // test body ends, where a local one would leave the global dangling.
    static std::string fakeDir;
    fakeDir = fake;
    gProgramDir = fakeDir.c_str();
    std::string redef = put("x_redef.gbr");  // defines D10 twice: the duplicate test runs
    choose({redef}, OPN_FILTER_274X);
    expectBox();  // the duplicate test finds no scan either
    expectBox();
    EXPECT_EQ(open(), 0) << "an empty view must not follow";
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "MultiAptDefIn1Lyr");
    // rfind with position 0 can match at the start only, so this checks that the text begins with
    // the user's file and not with the name of a missing output.
    EXPECT_EQ(boxes[1].text.rfind(redef + " could not be read as RS-274X.\n", 0), 0u)
        << "the user's file first";
    EXPECT_NE(boxes[1].text.find(inWork("x_redef.job")), std::string::npos) << boxes[1].text;
    EXPECT_NE(boxes[1].text.find("was not written"), std::string::npos) << boxes[1].text;
}

TEST_F(OpenTest, MissingScannerIsReported)
{
    // The work directory exists but holds no zentrap, so here the launch itself fails, in contrast
    // to the scanner that runs and writes nothing.
    gProgramDir = gWorkDir;                  // no zentrap there
    std::string redef = put("x_redef.gbr");  // defines D10 twice: the duplicate test runs
    choose({redef}, OPN_FILTER_274X);
    // The launcher's box with the system's text, then ours: once for the duplicate test
    // (with its own caption), once for the scan of the set.
    for (int k = 0; k < 4; k++) expectBox();
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(boxes.size(), 4u);
    // Two flags are collected over all four boxes, so the order of the boxes is left open. The
    // caption tells the launch for the duplicate test from the launch for the set.
    bool executing = false, duplicate = false;
    for (const TdMessageBox &b : boxes) {
        if (b.text.find("Error occurred in executing " + inWork("zentrap")) != std::string::npos) {
            if (b.caption == "MultiAptDefIn1Lyr") duplicate = true;
            else executing = true;
        }
    }
    EXPECT_TRUE(duplicate);
    EXPECT_TRUE(executing);
}

TEST_F(OpenTest, SeveralJobFilesTakeTheFirst)
{
    std::vector<std::string> jobs;
    for (const char *n : {"a.job", "b.job", "c.job"}) {
        jobs.push_back(data + "/" + n);
        datatest::writeFile(jobs.back(), "[General]\n");
    }
    choose(jobs, OPN_FILTER_JOB);
    expectBox();
    // The box is a warning and not a refusal: open() still returns 1 and goes on with the first
    // job.
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(std::string(gJobPath), jobs[0]);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Warning");
    EXPECT_EQ(boxes[0].text,
              "Only one job file can be selected at a time.\r\n" + jobs[0] + " has been selected.");
}

TEST_F(OpenTest, CancelledDialogChangesNothing)
{
    // A recognizable old path is put in first, so that a cancelled dialog that cleared or replaced
    // it would show.
    opentest::copyText(gJobPath, sizeof gJobPath, "/somewhere/old.job");
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
    EXPECT_EQ(open(), 0);
    EXPECT_STREQ(gJobPath, "/somewhere/old.job");
}

TEST_F(OpenTest, MdaSetIsRefusedByTheImportLibrary)
{
    std::string m = put("m_form.gbr");
    choose({m}, OPN_FILTER_AUTO);
    expectBox();  // the library's own word
    expectBox();  // and the Open command's
    EXPECT_EQ(open(), 0);
    // The format stays set to MDA even though the set is refused, so after a 0 from open() the
    // global does not describe an opened job.
    EXPECT_EQ(gCmdLineFormat, APP_FORMAT_MDA);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("MDA format is not supported"), std::string::npos);
    EXPECT_EQ(boxes[1].text, "Error occurred when importing gerber files.");
}

TEST_F(OpenTest, ImportSettingsKeepValuesBelowTheirLimits)
{
    // The test opens the template directly with DialogBoxParamA, so the templates must be
    // registered first.
    opnRegisterTemplates(instance);
    struct Case {
        const char *arcres;
        const char *arcsag;
        bool boolean;
        double expectRes, expectSag;
    } cases[] = {
        {"0.4", "-1", true, 9.0, 0.0},
        {"0.5", "0.25", false, 0.5, 0.25},
        {"12", "0", true, 12.0, 0.0},
    };
    // 0.4 is rejected and 0.5 accepted for the arc resolution, and -1 is rejected for the sag. A
    // rejected field keeps its old value without holding back the others: in the first case the
    // check box is still stored.
    for (const Case &c : cases) {
        // The globals outlive each case, so they are reset here. Otherwise 0.5 from the second
        // case would be the value shown in the third.
        gImportArcRes = 9.0;
        gImportArcSag = 0.0;
        gImportBoolCustApts = 0;
        std::string shownRes;
        tdAnswerNextDialog([&](HWND d) {
            char text[64];
            // The field is read before it is overwritten, which captures what the dialog showed on
            // opening: the current 9.0 with six decimals.
            GetDlgItemTextA(d, OPN_IMPORT_ARCRES_ID, text, sizeof text);
            shownRes = text;
            SetDlgItemTextA(d, OPN_IMPORT_ARCRES_ID, c.arcres);
            SetDlgItemTextA(d, OPN_IMPORT_ARCSAG_ID, c.arcsag);
            CheckDlgButton(d, OPN_IMPORT_BOOL_ID, c.boolean ? BST_CHECKED : BST_UNCHECKED);
            pressOk(d);
        });
        DialogBoxParamA(instance, OPN_IMPORT_TEMPLATE, HWND(), opnImportSettingsProc, 0);
        EXPECT_EQ(shownRes, "9.000000");
        EXPECT_DOUBLE_EQ(gImportArcRes, c.expectRes) << c.arcres;
        EXPECT_DOUBLE_EQ(gImportArcSag, c.expectSag) << c.arcsag;
        EXPECT_EQ(gImportBoolCustApts, c.boolean ? 1 : 0);
    }
}

TEST_F(OpenTest, ExtensionDialogFillsEmptiedFields)
{
    // Both start values differ from the defaults, so a default seen afterwards must come from the
    // emptied field and not from what was there before.
    opentest::copyText(gExtGbr, sizeof gExtGbr, "*.a");
    opentest::copyText(gExt274D, sizeof gExt274D, "*.b");
    tdAnswerNextDialog([](HWND d) {
        // All four fields are emptied and one is then refilled, which shows that defaults go in
        // field by field and leave a typed value alone.
        for (int id : {OPN_EXT_GBR_ID, OPN_EXT_274D_ID, OPN_EXT_274X_ID, OPN_EXT_MDA_ID})
            SetDlgItemTextA(d, id, "");
        SetDlgItemTextA(d, OPN_EXT_274D_ID, "*.art");
        pressOk(d);
    });
    opnShowExtDlg(HWND());
    EXPECT_STREQ(gExtGbr, "*.gbr;*.hvx;*.mda;*.pho");
    EXPECT_STREQ(gExt274D, "*.art");
    EXPECT_STREQ(gExt274X, "*.gbr;*.hvx;*.pho;");
    EXPECT_STREQ(gExtMda, "*.gbr;*.mda;*.pho");
    // The second round types a new value and cancels, so the text must be dropped and the result
    // of the first round must remain.
    tdAnswerNextDialog([](HWND d) {
        SetDlgItemTextA(d, OPN_EXT_GBR_ID, "*.zzz");
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    opnShowExtDlg(HWND());
    EXPECT_STREQ(gExtGbr, "*.gbr;*.hvx;*.mda;*.pho") << "Cancel changes nothing";
}

TEST_F(OpenTest, FileFormatDialogSetsTheDialect)
{
    struct Case {
        int radio;
        int press;
        int format;
    } cases[] = {{OPN_FORMAT_274X_ID, IDOK, 1},
                 {OPN_FORMAT_MDA_ID, IDOK, 2},
                 {0, IDOK, 0},
                 {OPN_FORMAT_MDA_ID, IDCANCEL, -1}};
    // With no radio button chosen, OK gives 0, the RS-274D answer. Cancel gives -1 and does not
    // restore the earlier value, so a caller has to test for it.
    for (const Case &c : cases) {
        // 5 is none of the expected results, so a dialog that left the global untouched would fail
        // in every case.
        gCmdLineFormat = 5;
        tdAnswerNextDialog([&](HWND d) {
            // CheckRadioButton clears the other buttons between the two given ids and sets one, so
            // the three ids must form a single range with 274D lowest and MDA highest.
            if (c.radio) CheckRadioButton(d, OPN_FORMAT_274D_ID, OPN_FORMAT_MDA_ID, c.radio);
            SendMessageA(d, WM_COMMAND, c.press, 0);
        });
        opnShowGbrFileFormat(HWND());
        EXPECT_EQ(gCmdLineFormat, c.format) << c.radio;
    }
}
