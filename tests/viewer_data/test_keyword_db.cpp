// Keyword database: reading the aperture file format, storing and deleting items, FILLED_SHX
// lists, iteration, and writing through an exclusive temporary file that never harms the
// original.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "data_test_util.h"
#include "platform/sys/error.h"
#include "viewer/data/keyword_db.h"

using vtsupport::TempDir;

namespace {

// Opens `text` as a file and keeps the slot for the test; closes it at the end.
class KdbFile {
public:
    KdbFile(const TempDir &dir, const std::string &text, const std::string &name = "t.apt")
        : path_(dir.file(name))
    {
        datatest::writeFile(path_, text);
        // No items are requested at opening, so a test gets the slot and the return code and reads
        // the values later through the slot.
        rc_ = kdbOpen(nullptr, 0, path_.c_str(), &slot_);
    }
    ~KdbFile()
    {
        // slot_ starts at -1, so nothing is closed when the open gave no slot.
        if (slot_ >= 0) kdbClose(slot_);
    }
    int slot() const { return slot_; }
    int rc() const { return rc_; }
    const std::string &path() const { return path_; }
    // Writes the slot over the file it was opened from and returns the new bytes. The file on disk
    // changes with each call, and calling it twice shows whether writing is repeatable.
    std::string written()
    {
        EXPECT_EQ(kdbWrite(slot_, path_.c_str()), KDB_WRITE_OK);
        return datatest::readFile(path_);
    }

private:
    std::string path_;
    int slot_ = -1;
    int rc_ = 0;
};

// Looks up one keyword; the 1 after the key marks a keyword, where getDcode passes 0. The value
// starts empty, so a key that is absent gives "" and `found` is the way to be sure. The buffer of
// 1100 bytes holds the longest FILLED_SHX list, 1023 characters and its terminator, without
// cutting it.
std::string getKeyword(int slot, const char *key, bool *found = nullptr)
{
    char k[64];
    snprintf(k, sizeof k, "%s", key);
    char value[1100] = "";
    KeywordItem it = {k, 1, value, sizeof value, 0, nullptr, 0};
    kdbGetItems(slot, &it, 1);
    if (found) *found = (it.flags & KDB_ITEM_FOUND) != 0;
    return value;
}

// Looks up one D-code by number: 10 becomes the key "D10". It works like getKeyword except for the
// kind of item asked for.
std::string getDcode(int slot, int dcode, bool *found = nullptr)
{
    char k[16];
    snprintf(k, sizeof k, "D%d", dcode);
    char value[400] = "";
    KeywordItem it = {k, 0, value, sizeof value, 0, nullptr, 0};
    kdbGetItems(slot, &it, 1);
    if (found) *found = (it.flags & KDB_ITEM_FOUND) != 0;
    return value;
}

// Stores one keyword and expects 0 in return. That holds even for a FILLED_SHX value that is
// refused, so a refusal has to be seen by reading the list back. The 2048-byte copy lets values
// over the 1023-character limit through whole, which leaves the limit to the database and not to
// this helper.
void putKeyword(int slot, const char *key, const char *value)
{
    char k[64], v[2048];
    snprintf(k, sizeof k, "%s", key);
    snprintf(v, sizeof v, "%s", value);
    KeywordItem it = {k, 1, v, sizeof v, 0, nullptr, 0};
    EXPECT_EQ(kdbPutItems(slot, &it, 1), 0);
}

}  // namespace

TEST(KeywordDb, FreeTextLineKeepsTheLastAndIgnoresBareMarker)
{
    TempDir dir;
    // The bare "A:" in the middle neither clears the first text nor counts as a text of its own;
    // the later line replaces the earlier one and a single line is written.
    KdbFile f(dir, "A:first text\nA:\nA:second text\n");
    ASSERT_EQ(f.rc(), KDB_OPEN_READ);
    EXPECT_EQ(getKeyword(f.slot(), "A:"), "second text");
    EXPECT_EQ(f.written(), "A:second text\r\n");
}

TEST(KeywordDb, ClassifiesLinesAsDcodeOrKeyword)
{
    TempDir dir;
    // A D-code needs a number from 10 to 9999. D5 and D10000 lie just outside and DX1 has no
    // number, so these three are keywords. The small d of d11 is accepted, and LONE has no value
    // to store.
    KdbFile f(dir, "D5 five\nD10000 big\nD10 ten\nd11 eleven\nDX1 dx\nLONE\nVENDOR a b  c\n");
    ASSERT_EQ(f.rc(), KDB_OPEN_READ);
    struct Case {
        const char *key;
        bool dcode;
        const char *value;
    } cases[] = {
        {"D5", false, "five"},   {"D10000", false, "big"}, {"D10", true, "ten"},
        {"D11", true, "eleven"}, {"DX1", false, "dx"},     {"VENDOR", false, "a b  c"},
    };
    for (const Case &c : cases) {
        bool found = false;
        std::string v =
            c.dcode ? getDcode(f.slot(), atoi(c.key + 1), &found) : getKeyword(f.slot(), c.key, &found);
        EXPECT_TRUE(found) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
        // The other kind of lookup must not see it.
        bool other = true;
        // Asks for the same key as the other kind. For keys whose number is outside 10 to 9999,
        // such as D5, or DX1 and VENDOR where atoi gives 0, there is no D-code to ask for, so
        // `other` is simply set to false.
        if (c.dcode) getKeyword(f.slot(), c.key, &other);
        else if (atoi(c.key + 1) >= 10 && atoi(c.key + 1) <= 9999)
            getDcode(f.slot(), atoi(c.key + 1), &other);
        else other = false;
        EXPECT_FALSE(other) << c.key;
    }
    bool lone = true;
    getKeyword(f.slot(), "LONE", &lone);
    EXPECT_FALSE(lone) << "a line without a rest is ignored";
    // Keywords are written first in file order, then the D-codes, so D10 moves behind DX1 and
    // VENDOR. Line ends become CR LF, d11 gets a capital D, and the inner blanks of "a b  c" are
    // kept.
    EXPECT_EQ(f.written(), "D5 five\r\nD10000 big\r\nDX1 dx\r\nVENDOR a b  c\r\nD10 ten\r\nD11 eleven\r\n");
}

TEST(KeywordDb, SuppressLinesAreSwitchesWrittenOnlyWhenOn)
{
    TempDir dir;
    // The whole line is the key here, and the blanks after CR are not part of it. The lines carry
    // no value, so "on" comes from the database.
    KdbFile f(dir, "SUPPRESS LEADING\r\nSUPPRESS CR  \r\nFORMAT 3.4\r\n");
    EXPECT_EQ(getKeyword(f.slot(), "SUPPRESS LEADING"), "on");
    EXPECT_EQ(getKeyword(f.slot(), "SUPPRESS CR"), "on");
    // Any line for the switch disappears from the file when it is off; the word "off" is never
    // written.
    putKeyword(f.slot(), "SUPPRESS LEADING", "off");
    EXPECT_EQ(f.written(), "SUPPRESS CR\r\nFORMAT 3.4\r\n");
}

TEST(KeywordDb, SuppressLineWithMoreWordsIsWrittenBackAsItWas)
{
    TempDir dir;
    KdbFile f(dir, "SUPPRESS LEADING on\r\nFORMAT 3.4\r\n");
    // With further words after the switch the whole line becomes the key, "on" included, and its
    // value is again "on".
    EXPECT_EQ(getKeyword(f.slot(), "SUPPRESS LEADING on"), "on");
    // Written twice: the line never gains its value ("SUPPRESS LEADING on on ...").
    EXPECT_EQ(f.written(), "SUPPRESS LEADING on\r\nFORMAT 3.4\r\n");
    EXPECT_EQ(f.written(), "SUPPRESS LEADING on\r\nFORMAT 3.4\r\n");
}

TEST(KeywordDb, FilledShxAccumulatesAndWritesOneLinePerItem)
{
    TempDir dir;
    KdbFile f(dir, "FILLED_SHX =a\nFILLED_SHX +b\nFILLED_SHX +c\n");
    // In the file "=" starts the list and "+" adds to it; in memory the items are joined by
    // commas. Writing turns the commas back into one line per item.
    EXPECT_EQ(getKeyword(f.slot(), "FILLED_SHX"), "a,b,c");
    EXPECT_EQ(f.written(), "FILLED_SHX =a\r\nFILLED_SHX +b\r\nFILLED_SHX +c\r\n");
    // "=x" drops the three names already stored. A value without a sign, such as "y,z" below,
    // replaces the list in the same way.
    putKeyword(f.slot(), "FILLED_SHX", "=x");
    EXPECT_EQ(getKeyword(f.slot(), "FILLED_SHX"), "x");
    putKeyword(f.slot(), "FILLED_SHX", "y,z");
    EXPECT_EQ(getKeyword(f.slot(), "FILLED_SHX"), "y,z");
    // A "+" with no name adds no empty item, which the written file could not hold.
    putKeyword(f.slot(), "FILLED_SHX", "+");
    EXPECT_EQ(getKeyword(f.slot(), "FILLED_SHX"), "y,z");
}

TEST(KeywordDb, FilledShxNeverExceedsItsLimit)
{
    TempDir dir;
    KdbFile f(dir, "");
    std::string item(500, 'n');
    putKeyword(f.slot(), "FILLED_SHX", ("=" + item).c_str());
    // The separating comma counts too: 500 + 1 + 500 = 1001.
    putKeyword(f.slot(), "FILLED_SHX", ("+" + item).c_str());  // 1001 characters
    std::string list = getKeyword(f.slot(), "FILLED_SHX");
    EXPECT_EQ(list.size(), 1001u);
    // An addition that does not fit is refused as a whole: 1001 + 1 + 30 = 1032 is over 1023, so
    // the list stays as it was and is not cut.
    putKeyword(f.slot(), "FILLED_SHX", ("+" + std::string(30, 'q')).c_str());  // would be 1032
    EXPECT_EQ(getKeyword(f.slot(), "FILLED_SHX"), list);
    // The largest addition that fits: 1001 + 1 + 21 = 1023.
    putKeyword(f.slot(), "FILLED_SHX", ("+" + std::string(21, 'r')).c_str());  // exactly 1023
    EXPECT_EQ(getKeyword(f.slot(), "FILLED_SHX").size(), 1023u);
    putKeyword(f.slot(), "FILLED_SHX", std::string(1024, 'w').c_str());  // too long to replace
    EXPECT_EQ(getKeyword(f.slot(), "FILLED_SHX").size(), 1023u);
    // The "=" is not stored and does not count, so 1024 characters passed in leave a list of
    // exactly 1023.
    putKeyword(f.slot(), "FILLED_SHX", ("=" + std::string(1023, 'v')).c_str());
    EXPECT_EQ(getKeyword(f.slot(), "FILLED_SHX"), std::string(1023, 'v'));
}

TEST(KeywordDb, EmptyValueDeletesButKeyKeepsItsPlace)
{
    TempDir dir;
    KdbFile f(dir, "FIRST 1\nSECOND 2\nTHIRD 3\nD12 x d Round\n");
    putKeyword(f.slot(), "FIRST", "");
    // putKeyword stores keywords, so the D-code is deleted with an item of its own: kind 0 and an
    // empty value.
    char k[8] = "D12", v[8] = "";
    KeywordItem d = {k, 0, v, sizeof v, 0, nullptr, 0};
    kdbPutItems(f.slot(), &d, 1);
    EXPECT_EQ(f.written(), "SECOND 2\r\nTHIRD 3\r\n");
    // FIRST comes back ahead of SECOND and not at the end, because deleting the value left the key
    // in its old position.
    putKeyword(f.slot(), "FIRST", "again");
    EXPECT_EQ(f.written(), "FIRST again\r\nSECOND 2\r\nTHIRD 3\r\n");
}

TEST(KeywordDb, DefaultsFixedItemsAndCutValues)
{
    TempDir dir;
    KdbFile f(dir, "FORMAT 2.5\nLONGKEY 0123456789\n");
    char kf[] = "FORMAT", km[] = "MISSING", kl[] = "LONGKEY", kx[] = "FORMAT";
    char vf[16] = "", vm[16] = "", vl[5] = "", vx[16] = "kept";
    // The first two items start with KDB_ITEM_FOUND already set, to show that the lookup clears a
    // stale flag when the key is absent. The third has a buffer of five bytes for ten digits, and
    // the fourth is fixed, with "kept" already in its buffer.
    KeywordItem items[] = {
        {kf, 1, vf, sizeof vf, KDB_ITEM_FOUND, "3.4", 0},
        {km, 1, vm, sizeof vm, KDB_ITEM_FOUND, "dflt", 0},
        {kl, 1, vl, sizeof vl, 0, nullptr, 0},
        {kx, 1, vx, sizeof vx, KDB_ITEM_FIXED, "ignored", 0},
    };
    kdbGetItems(f.slot(), items, 4);
    EXPECT_STREQ(vf, "2.5");
    EXPECT_TRUE(items[0].flags & KDB_ITEM_FOUND);
    EXPECT_STREQ(vm, "dflt");
    EXPECT_FALSE(items[1].flags & KDB_ITEM_FOUND);
    // Four digits and the terminator fill the five bytes; a longer value is cut, not refused.
    EXPECT_STREQ(vl, "0123");
    EXPECT_STREQ(vx, "2.5") << "a fixed item keeps no default, but takes a value found";
}

TEST(KeywordDb, IteratesLinesInOrderAndReturnsBoundedKeys)
{
    TempDir dir;
    KdbFile f(dir, "D12 twelve\nALPHA a\nD10 ten\nEMPTYLATER z\nBETA_WITH_A_LONG_NAME b\nD9999 last\n");
    putKeyword(f.slot(), "EMPTYLATER", "");
    // The key "*" asks for the first item. The buffer is also where each key found is returned,
    // and its eight bytes are too few for BETA_WITH_A_LONG_NAME.
    char key[8] = "*", value[64];
    KeywordItem d = {key, 0, value, sizeof value, KDB_ITEM_RETURN_KEY, nullptr, sizeof key};
    std::vector<std::string> seen;
    // The first call names the slot; the following calls pass -1 to go on from the last item. The
    // loop ends at the first result that is not 0.
    for (int rc = kdbNextItem(f.slot(), &d); rc == 0; rc = kdbNextItem(-1, &d))
        seen.push_back(std::string(key) + "=" + value);
    // D-codes come in order of their numbers: D10 before D12, although the file has them the other
    // way round.
    EXPECT_EQ(seen, (std::vector<std::string>{"D10=ten", "D12=twelve", "D9999=last"}));

    // The loop above left the last key found in the buffer, so "*" must be put back before a new
    // iteration starts.
    snprintf(key, sizeof key, "*");
    KeywordItem k = {key, 1, value, sizeof value, KDB_ITEM_RETURN_KEY, nullptr, sizeof key};
    seen.clear();
    for (int rc = kdbNextItem(f.slot(), &k); rc == 0; rc = kdbNextItem(-1, &k))
        seen.push_back(std::string(key) + "=" + value);
    // Keywords come in file order. The deleted EMPTYLATER is passed over, and the long key is cut
    // to seven characters and a terminator.
    EXPECT_EQ(seen, (std::vector<std::string>{"ALPHA=a", "BETA_WI=b"}));
}

TEST(KeywordDb, ManyKeysSpanBlocksAndKeepTheirOrder)
{
    TempDir dir;
    std::string text, expected;
    for (int i = 0; i < 1500; ++i) {
        std::string line = "KEY_NUMBER_" + std::to_string(i) + " value" + std::to_string(i * 7);
        text += line + "\n";
        expected += line + "\r\n";
    }
    KdbFile f(dir, text);
    ASSERT_EQ(f.rc(), KDB_OPEN_READ);
    EXPECT_EQ(getKeyword(f.slot(), "KEY_NUMBER_0"), "value0");
    EXPECT_EQ(getKeyword(f.slot(), "KEY_NUMBER_1499"), "value10493");
    EXPECT_EQ(getKeyword(f.slot(), "KEY_NUMBER_750"), "value5250");
    // 21 is the value KEY_NUMBER_3 already has (3 * 7), so the expected text stays valid. The
    // write must neither move the key to the end nor add a second line for it.
    putKeyword(f.slot(), "KEY_NUMBER_3", "value21");
    EXPECT_EQ(f.written(), expected);
}

TEST(KeywordDb, MissingFileGivesAnOpenEmptySlotThatWritingCreates)
{
    TempDir dir;
    std::string path = dir.file("new.apt");
    char k[] = "FORMAT", v[16] = "";
    KeywordItem it = {k, 1, v, sizeof v, 0, "3.4", 0};
    int slot = -1;
    // A file that does not exist still yields a usable slot, and the item passed in receives its
    // default at once.
    ASSERT_EQ(kdbOpen(&it, 1, path.c_str(), &slot), KDB_OPEN_NOT_FOUND);
    ASSERT_GE(slot, 0);
    EXPECT_STREQ(v, "3.4");
    // The default was copied into v but is not yet part of the database; storing the item is what
    // brings FORMAT into the written file.
    EXPECT_EQ(kdbPutItems(slot, &it, 1), 0);
    EXPECT_EQ(kdbWrite(slot, path.c_str()), KDB_WRITE_OK);
    EXPECT_EQ(datatest::readFile(path), "FORMAT 3.4\r\n");
    EXPECT_EQ(kdbClose(slot), 0);
    // Closing twice reports -1, and writing through a closed slot is refused with a code of its
    // own.
    EXPECT_EQ(kdbClose(slot), -1);
    EXPECT_EQ(kdbWrite(slot, path.c_str()), KDB_WRITE_NOT_OPEN);
}

TEST(KeywordDb, FourSlotsAtMost)
{
    TempDir dir;
    int slots[KDB_SLOTS];
    // The file "x" never exists, so each open reports NOT_FOUND and still uses up a slot. The same
    // path may be open in several slots at once.
    for (int i = 0; i < KDB_SLOTS; ++i)
        ASSERT_EQ(kdbOpen(nullptr, 0, dir.file("x").c_str(), &slots[i]), KDB_OPEN_NOT_FOUND);
    // Starts at a value other than -1, so the check below proves that the failing open wrote the
    // slot number itself.
    int extra = 7;
    EXPECT_EQ(kdbOpen(nullptr, 0, dir.file("x").c_str(), &extra), KDB_OPEN_NO_SLOT);
    EXPECT_EQ(extra, -1);
    for (int s : slots) EXPECT_EQ(kdbClose(s), 0);
}

TEST(KeywordDb, TemporaryNameSkipsTakenNamesAndLeavesThemAlone)
{
    TempDir dir;
    // The temporary name is the target's name with its extension replaced by a number. With 0 to 9
    // taken, the write has to go on to NAME.10.
    for (int i = 0; i <= 9; ++i)
        datatest::writeFile(dir.file("NAME." + std::to_string(i)), "stranger " + std::to_string(i));
    KdbFile f(dir, "KEY value\n", "NAME.APT");
    ASSERT_EQ(kdbWrite(f.slot(), f.path().c_str()), KDB_WRITE_OK);
    EXPECT_EQ(datatest::readFile(f.path()), "KEY value\r\n");
    for (int i = 0; i <= 9; ++i)
        EXPECT_EQ(datatest::readFile(dir.file("NAME." + std::to_string(i))), "stranger " + std::to_string(i));
    // The temporary took the target's place, so its own name is gone after a successful write.
    EXPECT_FALSE(datatest::exists(dir.file("NAME.10")));
}

namespace {
int gFailWrites = 0;
DWORD gFailError = 0;
// Put in place of the database's write function. While gFailWrites is set it fails with the chosen
// error code, otherwise it passes the data on to kdbDefaultWrite.
BOOL failingWrite(HANDLE file, const void *data, DWORD length)
{
    if (gFailWrites) {
        // The error must be set before returning FALSE, since the result of kdbWrite depends on
        // which error it was.
        SetLastError(gFailError);
        return FALSE;
    }
    return kdbDefaultWrite(file, data, length);
}

class KdbWriteFailure : public ::testing::TestWithParam<std::pair<DWORD, int>> {
protected:
    void TearDown() override
    {
        // The seam is global; left in place, it would stay between the database and the disk in
        // later tests.
        gKdbWriteSeam = kdbDefaultWrite;
        gFailWrites = 0;
    }
};
}  // namespace

TEST_P(KdbWriteFailure, FailedWriteKeepsTheOriginalAndLeavesNoTemporary)
{
    TempDir dir;
    const std::string original = "KEY old value\r\nD10 0.0100000 d Round 0.0100000 0.0100000 \r\n";
    KdbFile f(dir, original, "board.apt");
    // The change makes the new content differ from the old, so a file that was replaced after all
    // would be noticed.
    putKeyword(f.slot(), "KEY", "new value");
    gKdbWriteSeam = failingWrite;
    gFailWrites = 1;
    gFailError = GetParam().first;
    EXPECT_EQ(kdbWrite(f.slot(), f.path().c_str()), GetParam().second);
    EXPECT_EQ(datatest::readFile(f.path()), original);
    // board.0 is the first temporary name tried for board.apt, and nothing else has taken it here.
    EXPECT_FALSE(datatest::exists(dir.file("board.0")));
}

// Both of the system's disk-full codes give the same result; a write fault stands for the
// remaining errors.
INSTANTIATE_TEST_SUITE_P(KdbWriteErrors, KdbWriteFailure,
                         ::testing::Values(std::make_pair((DWORD)ERROR_DISK_FULL, KDB_WRITE_DISK_FULL),
                                           std::make_pair((DWORD)ERROR_HANDLE_DISK_FULL, KDB_WRITE_DISK_FULL),
                                           std::make_pair((DWORD)ERROR_WRITE_FAULT, KDB_WRITE_ERROR)));

TEST(KeywordDb, NoFreeTemporaryNameKeepsTheOriginal)
{
    TempDir dir;
    const std::string original = "KEY old\r\n";
    KdbFile f(dir, original, "full.apt");
    // Every candidate name is taken by a directory, which must not be touched either.
    for (int i = 0; i <= 999; ++i) ASSERT_EQ(mkdir(dir.file("full." + std::to_string(i)).c_str(), 0700), 0);
    putKeyword(f.slot(), "KEY", "new");
    // The search for a name ends after 999. kdbWrite then gives up and does not fall back to
    // writing over the original.
    EXPECT_EQ(kdbWrite(f.slot(), f.path().c_str()), KDB_WRITE_ERROR);
    EXPECT_EQ(datatest::readFile(f.path()), original);
    struct stat st;
    ASSERT_EQ(stat(dir.file("full.999").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(KeywordDb, ReadOnlyDirectoryKeepsTheOriginal)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root; the writer fault table "
                        "(common_test_writer_faults, aperture file) shows each write refused instead";
    TempDir dir;
    std::string sub = dir.file("ro");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    const std::string original = "KEY old\r\n";
    std::string path = sub + "/ro.apt";
    datatest::writeFile(path, original);
    int slot = -1;
    ASSERT_EQ(kdbOpen(nullptr, 0, path.c_str(), &slot), KDB_OPEN_READ);
    putKeyword(slot, "KEY", "new");
    // Mode 0500 still lets the file be found and read, but no new file can be created beside it,
    // so the temporary cannot be made. It is set after the file was written and opened.
    ASSERT_EQ(chmod(sub.c_str(), 0500), 0);
    EXPECT_EQ(kdbWrite(slot, path.c_str()), KDB_WRITE_ERROR);
    // Entries cannot be removed from a directory without write permission, so it is given back for
    // the cleanup.
    chmod(sub.c_str(), 0700);
    EXPECT_EQ(datatest::readFile(path), original);
    kdbClose(slot);
}

TEST(KeywordDb, FailedReplaceReportsAndRemovesTheTemporary)
{
    TempDir dir;
    std::string path = dir.file("busy.apt");
    int slot = -1;
    ASSERT_EQ(kdbOpen(nullptr, 0, path.c_str(), &slot), KDB_OPEN_NOT_FOUND);
    putKeyword(slot, "KEY", "v");
    // A non-empty directory stands where the file should go: the rename cannot replace it.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    datatest::writeFile(path + "/inside", "keep");
    // Here the temporary is written in full and the last step alone fails, which is why the result
    // differs from KDB_WRITE_ERROR.
    EXPECT_EQ(kdbWrite(slot, path.c_str()), KDB_WRITE_NOT_REPLACED);
    EXPECT_EQ(datatest::readFile(path + "/inside"), "keep");
    EXPECT_FALSE(datatest::exists(dir.file("busy.0")));
    kdbClose(slot);
}
