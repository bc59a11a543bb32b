// The Gerber reader on RS-274X files written by other tools (the outside corpus): every one
// is read to its end without a reader fault; the corpus's syntax-error cases give a fault.
//
// Which files are taken (by content, not by a list of names):
// - Files whose extension marks an expected picture or note (.png, .svg, .json, .list, .md,
//   LICENSE, README) are passed over.
// - A file is RS-274X when its text holds a format statement "%FS", or when it begins with
//   a parameter block "%AM", "%AD", "%FS" or "%MO". Excellon drill files (an "M48" header and
//   a tool table, no parameter blocks), project files and include fragments have none of
//   these and are passed over.
// - The syntax-error cases are the files whose name holds "syntax_error" (format-examples
//   marks them so) and "eof_truncated" (kicad-qa's file cut off inside a macro).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "common/gerber_reader.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string readHead(const fs::path &p, size_t limit)
{
    std::ifstream in(p, std::ios::binary);
    std::string s(limit, '\0');
    in.read(s.data(), (std::streamsize)limit);
    s.resize((size_t)in.gcount());
    return s;
}

bool isRs274x(const fs::path &p)
{
    static const char *const SKIP_EXT[] = {".png", ".svg", ".json", ".list", ".md"};
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    for (const char *e : SKIP_EXT)
        if (ext == e) return false;
    std::string name = p.filename().string();
    if (name == "LICENSE" || name == "README" || name == "README.md") return false;
    std::string head = readHead(p, 1 << 20);
    if (head.find("%FS") != std::string::npos) return true;
    size_t k = head.find_first_not_of(" \t\r\n");
    if (k == std::string::npos || head[k] != '%') return false;
    std::string code = head.substr(k + 1, 2);
    return code == "AM" || code == "AD" || code == "FS" || code == "MO";
}

bool isSyntaxErrorCase(const fs::path &p)
{
    std::string name = p.filename().string();
    return name.find("syntax_error") != std::string::npos || name.find("eof_truncated") != std::string::npos;
}

std::vector<fs::path> corpusFiles()
{
    std::vector<fs::path> files;
    for (const char *sub : {"features", "boards"}) {
        fs::path root = fs::path(vtsupport::corpusDir()) / sub;
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (ec) break;
            if (it->is_regular_file() && isRs274x(it->path())) files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct ReadResult {
    int open = -1;
    int last = 0;
    int error = 0;
    long commands = 0;
    bool toEnd = false;
};

ReadResult readFile(const fs::path &p)
{
    ReadResult res;
    gbrResetSettings();
    gbrSetOffset(0, 0);
    gbrSetSectionStart(0);
    gbrSetSectionEnd(-1);
    gGbrSelectMoves = 0;
    res.open = gbrOpen(p.string().c_str(), 0);
    if (res.open != 0) return res;
    gbrScanPreamble();
    while ((res.last = gbrNextCommand()) == 0 && res.commands < 50000000) ++res.commands;
    res.error = gbrGetError();
    res.toEnd = gGerberReader.endCodeSeen || gGerberReader.consumed == gGerberReader.fileSize;
    gbrClose();
    return res;
}

TEST(GerberCorpus, EveryRs274xFileReadsToItsEnd)
{
    if (vtsupport::corpusDir().empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    std::vector<fs::path> files = corpusFiles();
    ASSERT_FALSE(files.empty()) << "no RS-274X files under " << vtsupport::corpusDir();
    int good = 0, bad = 0;
    for (const fs::path &p : files) {
        if (isSyntaxErrorCase(p)) continue;
        ReadResult r = readFile(p);
        ASSERT_EQ(r.open, 0) << p;
        EXPECT_EQ(r.last, GBR_END) << p;
        EXPECT_EQ(r.error, GBR_ERROR_NONE) << p;
        EXPECT_TRUE(r.toEnd) << p;
        ++good;
    }
    for (const fs::path &p : files) {
        if (!isSyntaxErrorCase(p)) continue;
        ReadResult r = readFile(p);
        ASSERT_EQ(r.open, 0) << p;
        EXPECT_EQ(r.last, GBR_END) << p;
        EXPECT_NE(r.error, GBR_ERROR_NONE) << p << " should give a fault";
        ++bad;
    }
    EXPECT_GT(good, 0);
    EXPECT_GT(bad, 0) << "the corpus's syntax-error cases were not found";
}

}  // namespace
