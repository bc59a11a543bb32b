// The scan's readerClean lets zentrap leave out the shared reader's pass over a file: it must
// only be set where that pass finds nothing. Checked against the pass itself on hand-made
// files, on every corpus file and on thousands of damaged copies of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "siblings/zentrap/zentrap.h"
#include "tests/support/test_support.h"

namespace {

struct Verdict {
    bool scanned = false;
    bool clean = false;  // readerClean (and not a mask file)
    std::string fault;   // the reader's pass
};

class ReaderClean : public ::testing::Test {
protected:
    Verdict judge(const std::string &bytes, const std::string &name = "t.gbr")
    {
        const std::string path = dir.file(name);
        vtsupport::writeFile(path, bytes);
        Verdict v;
        ZtFileScan scan;
        scan.path = path;
        std::string err;
        v.scanned = ztScanData(bytes, &scan, &err);
        v.clean = v.scanned && ztReaderPassNeedless(scan);
        EXPECT_TRUE(ztReaderFault(path, nullptr, &v.fault));
        return v;
    }
    vtsupport::TempDir dir;
};

const std::string HEAD = "%FSLAX24Y24*%\r\n%MOIN*%\r\n%ADD10C,0.010*%\r\n%ADD11R,0.02X0.03*%\r\n";
const std::string BODY =
    "G04 pads and a track, 50% done*\r\nD10*\r\nX1000Y1000D03*\r\nG01X-2000Y+3000D01*\r\n"
    "D11*\r\nX0Y0D03*\r\nG36*\r\nX0Y0D02*\r\nX100Y0D01*\r\nY100D01*\r\nG37*\r\n";
const std::string CLEAN = HEAD + BODY + "M02*\r\n";

std::string replaced(std::string s, const std::string &from, const std::string &to)
{
    size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    return p == std::string::npos ? s : s.replace(p, from.size(), to);
}

TEST_F(ReaderClean, PlainFilesAreCertifiedAndTheReaderAgrees)
{
    const std::string files[] = {
        CLEAN,
        CLEAN + "\r\n\r\n",                                 // blanks after the end
        replaced(CLEAN, "M02*", "M30*"),                    // another end code
        replaced(CLEAN, "%ADD10C", "%ABD12*%\r\n%ADD10C"),  // a D-code the reader marks from %AB
        "%FSLAX24Y24*%%MOMM*%X100Y100D02*M02*",             // no definition: no D-code checked
        "%FSLAX24Y24*%\n%AMBOX*21,1,$1,$2,0,0,0*%\n%ADD20BOX,1X2*%\nD20*\nX1Y1D03*\nM02*\n",
    };
    for (const std::string &f : files) {
        Verdict v = judge(f);
        EXPECT_TRUE(v.clean) << f;
        EXPECT_EQ(v.fault, "") << f;
    }
}

TEST_F(ReaderClean, WhatTheRuleDoesNotKnowIsLeftToTheReader)
{
    // Each is either a fault of the reader or a form the rule does not take.
    const std::string files[] = {
        HEAD + BODY,                                         // no end code
        replaced(CLEAN, "M02*\r\n", "M02"),                  // ends inside a block
        HEAD + BODY + "%LPC*",                               // ends inside a parameter block
        replaced(CLEAN, "D11*\r\nX0Y0", "D12*\r\nX0Y0"),     // an undefined D-code
        replaced(CLEAN, "D11*\r\nX0Y0", "D10000*\r\nX0Y0"),  // out of range
        replaced(CLEAN, "D10*\r\nX1000",
                 "D12*\r\n%ADD12C,1*%\r\nD10*\r\nX1000"),      // used before its definition
        replaced(CLEAN, "%ADD10C", "%ADD 10C"),                // a space the reader keeps
        replaced(CLEAN, "X1000Y1000D03", "X10.00Y1000D03"),    // a decimal point
        replaced(CLEAN, "X1000Y1000D03", "N10X1000Y1000D03"),  // a letter the rule does not read
        replaced(CLEAN, "X1000Y1000D03*", "X1000Y1000D03 *"),  // a blank inside a block
        replaced(CLEAN, "X1000Y1000D03*", "X1000Y1000D03%"),   // a block ended by '%'
        replaced(CLEAN, "G04 pads", "G0 4 pads"),              // not a comment to the reader
        replaced(CLEAN, "G01X-2000", "G01G04X-2000"),          // a comment inside a block
        CLEAN + "D12*\r\n",                                    // data after the end
        replaced(CLEAN, "M02*", "X5Y5M02*"),                   // an end code after coordinates
        replaced(CLEAN, "M02*", "M01*"),                       // an end code the scan reads on past
        "\x1a\x1a" + CLEAN,                                    // the bytes of a binary leader
        replaced(CLEAN, "D11*",
                 "D\x01"
                 "11*"),  // a byte the reader ignores
    };
    for (const std::string &f : files) EXPECT_FALSE(judge(f).clean) << f;
    EXPECT_FALSE(judge(CLEAN, "t.msk").clean);  // a mask file takes the reader's other road
    EXPECT_NE(judge(HEAD + BODY).fault, "");
    EXPECT_NE(judge(replaced(CLEAN, "D11*\r\nX0Y0", "D12*\r\nX0Y0")).fault, "");
}

// Deterministic damage: cuts, byte flips, deleted '*' or '%', changed or undefined D-codes,
// removed end codes, inserted blocks.
struct Mutator {
    uint64_t state;
    uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    size_t below(size_t n) { return n ? (size_t)(next() % n) : 0; }
    // The position of a random occurrence of c, npos when none.
    size_t anyOf(const std::string &s, char c)
    {
        std::vector<size_t> at;
        for (size_t k = 0; k < s.size(); ++k)
            if (s[k] == c) at.push_back(k);
        return at.empty() ? std::string::npos : at[below(at.size())];
    }
    std::string mutate(std::string s)
    {
        if (s.empty()) return s;
        size_t p;
        switch (next() % 9) {
        case 0:  // cut
            s.resize(below(s.size()));
            break;
        case 1:  // flip a byte
            p = below(s.size());
            s[p] = (char)(s[p] ^ (1 << below(8)));
            break;
        case 2:
            if ((p = anyOf(s, '*')) != std::string::npos) s.erase(p, 1);
            break;
        case 3:
            if ((p = anyOf(s, '%')) != std::string::npos) s.erase(p, 1);
            break;
        case 4:  // a D-code's digit changed
            if ((p = anyOf(s, 'D')) != std::string::npos && p + 1 < s.size() &&
                isdigit((unsigned char)s[p + 1]))
                s[p + 1] = (char)('0' + below(10));
            break;
        case 5:  // the end code removed
            if ((p = s.rfind("M02")) != std::string::npos || (p = s.rfind("M30")) != std::string::npos)
                s.erase(p, 3);
            break;
        case 6: {  // an undefined or odd D-code selected somewhere between blocks
            const char *codes[] = {"D9999*", "D123*", "D10001*", "D0010*", "D17000*", "D5*", "D10*"};
            if ((p = anyOf(s, '*')) != std::string::npos) s.insert(p + 1, codes[below(7)]);
            break;
        }
        case 7: {  // an odd byte or block inserted
            const char *bits[] = {" ", "\t", "%", "*", "M02*", "G04 x*", "%ADD99C,1*%", "\x7f", "G36*"};
            s.insert(below(s.size() + 1), bits[below(9)]);
            break;
        }
        default:  // a duplicated stretch
            p = below(s.size());
            s.insert(below(s.size() + 1), s.substr(p, below(64)));
            break;
        }
        return s;
    }
};

// Files of the corpus that the scan takes (small enough to damage by the thousand).
std::vector<std::string> corpusFiles(const std::string &root)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto &e : std::filesystem::recursive_directory_iterator(root, ec))
        if (e.is_regular_file(ec)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(ReaderClean, EveryCorpusFileAndDamagedCopiesAgreeWithTheReader)
{
    const std::string root = vtsupport::corpusDir();
    if (root.empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    int scanned = 0, readerClean = 0, certified = 0;
    std::vector<std::string> bases{CLEAN};
    for (const std::string &path : corpusFiles(root)) {
        const std::string bytes = vtsupport::readFile(path);
        ZtFileScan scan;
        scan.path = path;
        std::string err, fault;
        if (!ztScanData(bytes, &scan, &err)) continue;
        ++scanned;
        ASSERT_TRUE(ztReaderFault(path, nullptr, &fault));
        readerClean += fault.empty();
        if (ztReaderPassNeedless(scan)) {
            ++certified;
            EXPECT_EQ(fault, "") << path;
        }
        if (bytes.size() < 200000) bases.push_back(bytes);
    }
    printf("corpus: %d files scanned, %d clean to the reader, %d of them certified\n", scanned, readerClean,
           certified);
    // Most clean files are in the plain form; else leaving the pass out would gain little.
    EXPECT_GE(certified * 10, readerClean * 7);

    Mutator m{0x9E3779B97F4A7C15ull};
    int mutants = 0, mutantsCertified = 0, mutantsFaulty = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string bytes = bases[m.below(bases.size())];
        for (int k = 1 + (int)m.below(3); k > 0; --k) bytes = m.mutate(bytes);
        Verdict v = judge(bytes);
        if (!v.scanned) continue;
        ++mutants;
        mutantsFaulty += !v.fault.empty();
        if (v.clean) {
            ++mutantsCertified;
            ASSERT_EQ(v.fault, "") << "mutant " << round << ":\n" << bytes.substr(0, 2000);
        }
    }
    printf("mutants: %d scanned, %d faulty to the reader, %d certified\n", mutants, mutantsFaulty,
           mutantsCertified);
    // Both sides are met: the check is not vacuous.
    EXPECT_GT(mutantsCertified, 100);
    EXPECT_GT(mutantsFaulty, 100);
}

}  // namespace
