// The scanner's outputs on every file of the outside corpus stay what they were: each run's
// exit code, standard error and every file it leaves in the work directory (work and corpus
// directories written as placeholders) are hashed and compared with the hashes recorded in
// tests/fixtures/zentrap/corpus_golden.txt. Each file is scanned as the viewer and as the
// engine call it, and each board of boards/ as one list. VELTO_ZENTRAP_GOLDEN_RECORD=<path>
// writes the hashes to that file instead, for a new corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "zentrap_test_util.h"

namespace {

uint64_t fnv1a(const std::string &text)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

void replaceAll(std::string *text, const std::string &from, const std::string &to)
{
    if (from.empty()) return;
    for (size_t p = text->find(from); p != std::string::npos; p = text->find(from, p + to.size()))
        text->replace(p, from.size(), to);
}

std::vector<std::string> filesUnder(const std::string &root)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) out.push_back(it->path().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct Case {
    std::string key;  // "<mode> <corpus-relative path>"
    std::vector<std::string> args;
    std::string list;  // text of a list file named by -lst, if any
};

// One run in a fresh work directory, reduced to a hash of everything it produced.
std::string runFingerprint(const Case &c, const std::string &corpus)
{
    vtsupport::TempDir work("velto-zentrap-golden-");
    vtsupport::TempDir side("velto-zentrap-golden-list-");
    std::vector<std::string> args = c.args;
    if (!c.list.empty()) {
        vtsupport::writeFile(side.file("set.lst"), c.list);
        args.push_back("-lst");
        args.push_back(side.file("set.lst"));
    }
    zttest::RunResult r = zttest::runZentrap(work, args);
    std::string all = "code " + std::to_string(r.code) + "\nstderr\n" + r.err;
    std::vector<std::string> names = zttest::listDir(work.path());
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) all += "\nfile " + n + "\n" + zttest::readFile(work.file(n));
    replaceAll(&all, work.path(), "<work>");
    replaceAll(&all, side.path(), "<list>");
    replaceAll(&all, corpus, "<corpus>");
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)fnv1a(all));
    return hex;
}

// The runs of one corpus folder: every file twice, and for boards/ each board as a list.
std::vector<Case> casesOf(const std::string &corpus, const std::string &folder)
{
    std::vector<Case> out;
    std::vector<std::string> files = filesUnder(corpus + "/" + folder);
    for (const std::string &f : files) {
        std::string rel = f.substr(corpus.size() + 1);
        out.push_back({"viewer " + rel,
                       {f, "-job", "v.job", "-apt", "v.apt", "-arcres", "9.000000", "-arcsag", "0.000000"},
                       ""});
        out.push_back(
            {"engine " + rel,
             {f, "-apt", "e.apt", "-job", "e.job", "-arcres", "9", "-arcsag", "0", "-tunit", "inch"},
             ""});
    }
    if (folder != "boards") return out;
    std::map<std::string, std::string> lists;  // board directory -> its RS-274X files
    for (const std::string &f : files) {
        if (zttest::readFile(f).find("%FS") == std::string::npos) continue;
        std::string dir = std::filesystem::path(f).parent_path().string();
        std::string &l = lists[dir];
        l += f + "," + std::to_string(std::count(l.begin(), l.end(), '\n') + 1) + ",0\n";
    }
    for (const auto &[dir, list] : lists)
        out.push_back({"board " + dir.substr(corpus.size() + 1),
                       {"-job", "b.job", "-apt", "b.apt", "-arcres", "9.000000", "-arcsag", "0.000000"},
                       list});
    return out;
}

std::string goldenPath() { return std::string(VELTO_TEST_FIXTURES) + "/zentrap/corpus_golden.txt"; }

// "<hash> <key>" lines of the recorded file.
std::map<std::string, std::string> readGolden()
{
    std::map<std::string, std::string> out;
    std::istringstream in(zttest::readFile(goldenPath()));
    std::string line;
    while (std::getline(in, line)) {
        size_t blank = line.find(' ');
        if (line.empty() || line[0] == '#' || blank == std::string::npos) continue;
        out[line.substr(blank + 1)] = line.substr(0, blank);
    }
    return out;
}

class ZentrapGolden : public ::testing::TestWithParam<const char *> {};

TEST_P(ZentrapGolden, OutputsMatchTheRecordedOnes)
{
    ASSERT_FALSE(zttest::programPath().empty()) << "the zentrap program is not in the program directory";
    const std::string corpus = vtsupport::corpusDir();
    if (corpus.empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    if (!zttest::exists(corpus + "/" + GetParam())) GTEST_SKIP() << "corpus folder absent: " << GetParam();
    std::vector<Case> cases = casesOf(corpus, GetParam());
    ASSERT_FALSE(cases.empty());
    const char *record = std::getenv("VELTO_ZENTRAP_GOLDEN_RECORD");
    if (record && *record) {
        std::string text;
        for (const Case &c : cases) text += runFingerprint(c, corpus) + " " + c.key + "\n";
        std::ofstream(std::string(record) + "." + std::to_string(fnv1a(GetParam())), std::ios::binary)
            << text;
        return;
    }
    std::map<std::string, std::string> golden = readGolden();
    ASSERT_FALSE(golden.empty()) << "no recorded hashes in " << goldenPath();
    for (const Case &c : cases) {
        auto it = golden.find(c.key);
        if (it == golden.end()) {
            ADD_FAILURE() << "no recorded hash for " << c.key;
            continue;
        }
        EXPECT_EQ(runFingerprint(c, corpus), it->second) << c.key;
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, ZentrapGolden, ::testing::Values("boards", "drill", "features", "rs274d"));

}  // namespace
