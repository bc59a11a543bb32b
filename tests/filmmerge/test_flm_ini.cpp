// In-memory INI image: parsing rules, lookups and the rewrite protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "filmmerge/flm_ini.h"
#include "film_test_util.h"

namespace {

// Filter for flmIniRewrite that changes nothing. A call without text asks whether something stays,
// such as a section, and gets 1. A call with text and both names concerns one key line, which 1
// keeps with its value untouched. A call with text but no key offers room for an extra line, and 0
// declines it.
int keepAllKeys(const char *section, const char *key, std::string *text)
{
    if (!text) return 1;
    return section && key ? 1 : 0;
}

}  // namespace

TEST(FlmIni, ParsesSectionsAndKeysAsWritten)
{
    vtsupport::TempDir dir;
    std::string path = dir.file("a.ini");
    // A line is split at its first '=', so k=v=w gives the key k and the value v=w. The line
    // "plain" has no '=' and yields no key.
    vtsupport::writeFile(path,
                         "early=1\r\n[General]\r\nlayers = a\r\n; comment\r\nplain\r\n"
                         "[x=y]\r\nk=v=w\r\n[General]\r\nlayers=second\r\nother=2\r\n  [pad]  \n k2=z \n");
    IniImage *image = flmIniLoad(path.c_str());
    ASSERT_NE(image, nullptr);
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"General", "layers ", " a"},    // no trimming around '='
        {"General", "layers", "dflt"},   // hence no key "layers" in the first [General]
        {"General", "other", "dflt"},    // only the first section of a name is searched
        {"x=y", "k", "v=w"},             // a bracketed line is a section even with '='
        {"pad", "k2", "z"},              // lines trimmed of blanks at both ends
        {"General", "early", "dflt"},    // keys before the first section are not kept
        {"general", "layers ", "dflt"},  // names are case-sensitive
    };
    for (const Case &c : cases) {
        EXPECT_EQ(flmIniGet(c.section, c.key, "dflt", image), c.expected) << c.section << "/" << c.key;
    }
    // Both [General] sections are stored although lookups stop at the first: General, x=y, General
    // and pad make 4.
    EXPECT_EQ(image->sections.size(), 4u);
    char small[3];
    // Three bytes hold two characters and the terminator, so v=w is cut to v=.
    flmIniGet("x=y", "k", nullptr, small, sizeof small, image);
    EXPECT_STREQ(small, "v=");
    // With neither the section nor a default, the buffer must still be overwritten, or the v= of
    // the call before would remain.
    flmIniGet("none", "k", nullptr, small, sizeof small, image);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(flmIniFree(image), 0u);
    EXPECT_EQ(flmIniGet("General", "layers ", "none", nullptr), "none");
}

TEST(FlmIni, LoadFailsForMissingFileAndTooManySections)
{
    vtsupport::TempDir dir;
    EXPECT_EQ(flmIniLoad(dir.file("missing.ini").c_str()), nullptr);
    std::string many;
    // The <= writes one section more than the maximum; the load must then fail as a whole, not
    // return a shortened image.
    for (int i = 0; i <= FLM_INI_MAX_SECTIONS; i++) many += "[s" + std::to_string(i) + "]\n";
    vtsupport::writeFile(dir.file("many.ini"), many);
    EXPECT_EQ(flmIniLoad(dir.file("many.ini").c_str()), nullptr);
    // Cutting at the last '[' removes just the surplus section, so exactly the maximum is left and
    // must load.
    many.erase(many.rfind('['));
    vtsupport::writeFile(dir.file("fits.ini"), many);
    IniImage *image = flmIniLoad(dir.file("fits.ini").c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(static_cast<int>(image->sections.size()), FLM_INI_MAX_SECTIONS);
    flmIniFree(image);
}

TEST(FlmIni, RewriteWritesKeptLinesWithCrLfAndReplacesTheFile)
{
    vtsupport::TempDir dir;
    std::string path = dir.file("plan.job");
    std::string longValue(9000, 'q');  // beyond every fixed line buffer
    vtsupport::writeFile(path, "top\n[a]\nk=1\nnot a key\n[drop]\nz=9\n[b]\nlong=" + longValue + "\n");
    IniImage *image = flmIniLoad(path.c_str());
    ASSERT_NE(image, nullptr);
    // Static, so that the lambda can use it without a capture. It counts the extra lines handed
    // out and is reset below because it outlives a single run of the test.
    static int extra;
    extra = 0;
    auto filter = [](const char *section, const char *key, std::string *text) -> int {
        if (!section && !key && !text) return 1;
        // A section name alone asks whether the section stays; refusing [drop] also removes its
        // z=9.
        if (section && !key && !text) return std::strcmp(section, "drop") != 0;
        if (key) {
            if (!std::strcmp(key, "k")) *text = "changed";
            return 1;
        }
        // Text without a key is the offer to add a line at the end of the section. The counter
        // limits [a] to one added line, and [b] falls through to 0.
        if (section && !std::strcmp(section, "a") && extra == 0) {
            extra = 1;
            *text = "added=yes";
            return 1;
        }
        // Without a section the offer is for a line after the last section, taken once.
        if (!section && extra == 1) {
            extra = 2;
            *text = "tail";
            return 1;
        }
        return 0;
    };
    ASSERT_EQ(flmIniRewrite(path.c_str(), image, filter), FLM_INI_REWRITE_OK);
    // The lines "top" and "not a key" are gone, since the image holds only keys within sections,
    // and each kept section ends with an empty line.
    EXPECT_EQ(vtsupport::readFile(path),
              "[a]\r\nk=changed\r\nadded=yes\r\n\r\n[b]\r\nlong=" + longValue + "\r\n\r\ntail\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("plan.jo~")));
}

TEST(FlmIni, RewriteOfANameEndingInTildeKeepsTheFile)
{
    vtsupport::TempDir dir;
    // Putting '~' in place of the last character gives this same name, so here the new file and
    // the job would collide.
    std::string path = dir.file("plan.jo~");
    vtsupport::writeFile(path, "[a]\nk=1\n");
    IniImage *image = flmIniLoad(path.c_str());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(flmIniRewrite(path.c_str(), image, keepAllKeys), FLM_INI_REWRITE_OK);
    EXPECT_EQ(vtsupport::readFile(path), "[a]\r\nk=1\r\n\r\n");
}

TEST(FlmIni, RewriteLeavesAFileThatHasTheNewFilesName)
{
    vtsupport::TempDir dir;
    std::string path = dir.file("plan.job");
    vtsupport::writeFile(path, "[a]\nk=1\n");
    vtsupport::writeFile(dir.file("plan.jo~"), "the user's backup\n");
    IniImage *image = flmIniLoad(path.c_str());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(flmIniRewrite(path.c_str(), image, keepAllKeys), FLM_INI_REWRITE_OK);
    EXPECT_EQ(vtsupport::readFile(path), "[a]\r\nk=1\r\n\r\n");
    EXPECT_EQ(vtsupport::readFile(dir.file("plan.jo~")), "the user's backup\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("plan.jo~1")));
}

TEST(FlmIni, RewriteThatCannotCreateItsFileLeavesJobAndImage)
{
    vtsupport::TempDir dir;
    std::string path = dir.file("plan.job");
    vtsupport::writeFile(path, "[a]\nk=1\n");
    // Unlike an ordinary file of that name, which the rewrite leaves alone, a directory makes it
    // fail.
    std::filesystem::create_directory(dir.file("plan.jo~"));  // blocks the new file
    IniImage *image = flmIniLoad(path.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(flmIniRewrite(path.c_str(), image, keepAllKeys), FLM_INI_REWRITE_CANNOT_CREATE);
    EXPECT_EQ(vtsupport::readFile(path), "[a]\nk=1\n");
    EXPECT_EQ(flmIniGet("a", "k", "", image), "1");  // the image is still usable
    flmIniFree(image);
    // A null image is reported as OK, not as a failure.
    EXPECT_EQ(flmIniRewrite(path.c_str(), nullptr, keepAllKeys), FLM_INI_REWRITE_OK);
}
