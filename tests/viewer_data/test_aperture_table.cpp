// Aperture table: loading fixture aperture files into records, writing them back to golden
// bytes, header completion from the settings file, line parsing rules, checks, the
// "DCPointer" indirection, opening files and drill data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "data_test_util.h"
#include "loader_test_util.h"
#include "platform/sys/error.h"
#include "platform/sys/memory.h"
#include "platform/sys/profile.h"
#include "platform/win/messagebox.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/data_seams.h"

using vtsupport::TempDir;

namespace {

// Filled by recordBox with the text of each box. SetUp empties it, so a size of 1 in a test means
// exactly one box since that test began.
std::vector<std::string> gBoxes;
std::string gModelessText;
// Path the faked file dialog hands back. An empty string plays the user pressing Cancel.
std::string gDialogChoice;

// Stands in for the message box so a test never blocks on a dialog. It answers IDOK at once, and
// the text is kept for comparison.
int recordBox(HWND, const char *text, const char *, UINT)
{
    gBoxes.push_back(text);
    return IDOK;
}
void recordModeless(const char *text) { gModelessText = text; }
// A return of 0 means cancelled and leaves path untouched. Otherwise up to 260 bytes including the
// terminator are written, so the caller's buffer must be at least that large.
int chooseFile(HINSTANCE, HWND, UINT, char *path, const char *, const char *, DWORD, const char *)
{
    if (gDialogChoice.empty()) return 0;
    snprintf(path, 260, "%s", gDialogChoice.c_str());
    return 1;
}

// The aperture code keeps its state in globals, so the fixture points them at a fresh temporary
// directory before each test and resets them afterwards. Tests then go through one chain:
// aptOpenFile sets the path, aptLoadTable turns the file into records, aptStoreTable puts records
// back into the database and kdbWrite brings that to disk. Parse tests skip the file and feed
// single lines through parse().
class AptTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
        work = dir.file("work");
        ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
        // Custom aperture files and the macro file named without a directory are joined to this
        // path, which is why tests expect names such as work + "/pad.gbr".
        snprintf(gWorkDir, sizeof gWorkDir, "%s", work.c_str());
        settings = dir.file("velto.ini");
        snprintf(gSettingsIniPath, sizeof gSettingsIniPath, "%s", settings.c_str());
        gOptPreserveApt = 0;
        gOptDrlInfoFile[0] = 0;
        gAptFileState = 0;
        gAptPath[0] = 0;
        gBoxes.clear();
        gModelessText.clear();
        gDialogChoice.clear();
        // The old hook is kept so TearDown can put it back; otherwise recordBox would stay
        // installed for whatever runs next in the process.
        previousHook = sysSetMessageBoxHook(recordBox);
        gDataModelessMsgBox = recordModeless;
        gDataOpenFileDialog = chooseFile;
    }
    void TearDown() override
    {
        // The temporary directory still exists here, because the fixture's members are destroyed
        // only after TearDown has returned.
        datatest::closeApertureTables();
        gAptOpenFromLayerDialog = 0;
        gOptPreserveApt = 0;
        gWorkDir[0] = 0;
        sysSetMessageBoxHook(previousHook);
        unsetenv("VELTO_CONFIG_DIR");
    }
    // Copies a fixture into the temporary directory, opens and loads it.
    std::string load(const std::string &fixtureName, bool extended = true)
    {
        std::string path = dir.file(fixtureName);
        // Working on a copy matters because loading alone can rewrite the file when its header is
        // incomplete, and that must not change the stored fixture.
        datatest::writeFile(path, datatest::readFile(datatest::fixture("apt/" + fixtureName)));
        loadPath(path, extended);
        return path;
    }
    void loadPath(const std::string &path, bool extended = true)
    {
        EXPECT_EQ(aptOpenFile(HWND(), settings.c_str(), path.c_str()), 1);
        // Has to be set before the load, which is where it takes effect: with 0 the extended lines
        // such as D10005 produce no records and the extended range stays empty.
        gAptExtendedPending = extended ? 1 : 0;
        aptLoadTable(HWND(), settings.c_str());
    }
    std::string storeAndWrite()
    {
        // Order matters: this moves the records into the database, and kdbWrite then saves the
        // database. Writing first would leave the latest record edits out of the file.
        aptStoreTable(HWND());
        EXPECT_EQ(kdbWrite(gAptDb, gAptPath), KDB_WRITE_OK);
        return datatest::readFile(gAptPath);
    }
    ApertureRecord record(int index)
    {
        // Zeroed so that the caller gets defined values to compare even when the lookup fails,
        // since EXPECT_TRUE records the failure but lets the test go on.
        ApertureRecord r{};
        EXPECT_TRUE(aptGetRecord(index, &r)) << "no record at " << index;
        return r;
    }
    // Gives direct access to the stored record, for field values that aptSetRecord cannot produce.
    // The slot must hold a handle, and each call needs a matching unlockRecord.
    ApertureRecord *lockRecord(int index)
    {
        return static_cast<ApertureRecord *>(GlobalLock(gApertureTable[index]));
    }
    void unlockRecord(int index) { GlobalUnlock(gApertureTable[index]); }
    std::string text(const AptStringTable &t, int index)
    {
        char buf[400];
        return aptStringText(&t, index, buf, sizeof buf);
    }
    // aptParseLine takes its input from the two line globals rather than from arguments, so key
    // and value are placed there first.
    void parse(const char *key, const char *value)
    {
        snprintf(gAptLineKey, sizeof gAptLineKey, "%s", key);
        snprintf(gAptLineValue, sizeof gAptLineValue, "%s", value);
        aptParseLine(HWND());
    }
    // The file does not exist yet, so opening creates it. The result is a table with the fixed
    // records and a default header but no D-code slots filled.
    void loadEmpty() { loadPath(dir.file("empty.apt")); }

    TempDir dir;
    std::string work, settings;
    SysMessageBoxHook previousHook;
};

}  // namespace

TEST_F(AptTable, FixtureLoadsIntoTheExpectedRecords)
{
    // Slots are D-code minus 10, so slot 0 is D10. Lengths are stored as integers at 10,000,000
    // per unit: 0.01 becomes 100000 and a drill size of 120000 stands for 0.012.
    load("board.apt");
    struct Expect {
        int slot;
        ApertureType type;
        int32_t x, y, p2;
        double p3;
        int32_t tool, drill;
    } cases[] = {
        {0, APT_ROUND, 100000, 100000, 0, 0, 0, 0},
        {1, APT_RECT, 200000, 400000, 0, 0, 3, 120000},
        {2, APT_OBLONG, 300000, 600000, 0, 0, 0, 0},
        {3, APT_THERMAL, 500000, 325000, 125000, 0, 0, 0},
        {4, APT_THERMAL, 500000, 300000, 100000, 45.0, 0, 0},
        {5, APT_ROUND, 200000, 200000, 0, 0, 0, 0},
    };
    for (const Expect &e : cases) {
        ApertureRecord r = record(e.slot);
        SCOPED_TRACE(e.slot);
        EXPECT_EQ(r.inUse, 1);
        EXPECT_EQ(r.type, e.type);
        EXPECT_EQ(r.sizeX, e.x);
        EXPECT_EQ(r.sizeY, e.y);
        // Both parameters are compared for thermals alone; for the other types this test makes no
        // statement about them.
        if (e.type == APT_THERMAL) {
            EXPECT_EQ(r.param2, e.p2);
            EXPECT_DOUBLE_EQ(r.param3, e.p3);
        }
        EXPECT_EQ(r.tool, e.tool);
        EXPECT_EQ(r.drillSize, e.drill);
    }
    EXPECT_EQ(text(gAptFillNames, record(5).fillIndex), "HATCH1");
    // An index of -1 marks a record without a fill name.
    EXPECT_EQ(record(0).fillIndex, -1);

    // Custom apertures: a file joined to the work directory, and a macro-file reference.
    ApertureRecord file = record(6), macro = record(7);
    EXPECT_EQ(file.type, APT_CUSTOM);
    EXPECT_EQ(text(gAptStrings, file.stringIndex), "pad.gbr");
    ASSERT_EQ(gCustomApertureCount, 2);
    EXPECT_STREQ(gCustomApertureTable[file.sizeY].path, (work + "/pad.gbr").c_str());
    EXPECT_EQ(text(gAptStrings, macro.stringIndex), "@1234");
    EXPECT_NE(macro.stringIndex, 0) << "the fixture puts the macro reference behind another string";
    EXPECT_STREQ(gCustomApertureTable[macro.sizeY].path, "@1234");
    EXPECT_EQ(gCustomApertureTable[macro.sizeY].orientation, 3);
    EXPECT_EQ(gCustomApertureTable[macro.sizeY].needsLoad, 1);
    EXPECT_STREQ(gAptMacFile, (work + "/macros.gbr").c_str());

    // DCPointer list and the extended records it names.
    ApertureRecord dcp = record(8);
    EXPECT_EQ(dcp.type, APT_DCPOINTER);
    // Each pair is layer,D-code, separated by semicolons: layer 1 uses D10005 and layer 2 uses
    // D11.
    EXPECT_EQ(text(gAptStrings, dcp.stringIndex), "1,10005;2,11");
    EXPECT_EQ(aptHasExtended(), 1);
    // The end index is one past the last extended record, so two records occupy APT_EXT_FIRST and
    // the slot after it.
    EXPECT_EQ(gExtApertureEnd, APT_EXT_FIRST + 2);
    // An extended record keeps its id in the tool field, and the records are sorted by it, which
    // puts -10006 ahead of 10005.
    EXPECT_EQ(record(APT_EXT_FIRST).tool, -10006) << "ids ascend";
    ApertureRecord ext = record(APT_EXT_FIRST + 1);
    EXPECT_EQ(ext.tool, 10005);
    EXPECT_EQ(ext.type, APT_SQUARE);
    EXPECT_EQ(ext.sizeX, 100000);
    EXPECT_EQ(ext.drillSize, 5);
    // Results are D-codes minus 10, so layer 1 gives 9995 and layer 2 gives 1. Layer 3 is not in
    // the list and falls back to the slot itself, 8; slot 0 is no pointer and also yields itself.
    EXPECT_EQ(aptResolveLayerDcode(8, 1), 10005 - 10);
    EXPECT_EQ(aptResolveLayerDcode(8, 2), 1);
    EXPECT_EQ(aptResolveLayerDcode(8, 3), 8);
    EXPECT_EQ(aptResolveLayerDcode(0, 1), 0);
    int slot = -1;
    // The search key is again the id minus 10. The handle returned is that of the extended record,
    // while slot receives 8, the DCPointer record whose list names it. An unknown id gives a null
    // handle.
    EXPECT_EQ(aptFindExtended(10005 - 10, &slot), gApertureTable[APT_EXT_FIRST + 1]);
    EXPECT_EQ(slot, 8);
    EXPECT_EQ(aptFindExtended(4711, &slot), HGLOBAL());

    // Fixed records and header.
    EXPECT_EQ(record(GBR_REGION_APERTURE).type, APT_POEX);
    EXPECT_EQ(record(GBR_CLEAR_APERTURE).type, APT_POIN);
    EXPECT_STREQ(gAptFormat, "2.4");
    EXPECT_STREQ(gAptSuppressLeading, "on");
    EXPECT_STREQ(gAptSuppressTrailing, "off");
    EXPECT_EQ(gAptUnitsInch, 1);
}

TEST_F(AptTable, WritesBackToGoldenBytesAndStaysStable)
{
    load("board.apt");
    std::string golden = datatest::readFile(datatest::fixture("apt/board.golden.apt"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(storeAndWrite(), golden);
    // The written file loads to the same table and writes the same bytes again.
    std::string again = gAptPath;
    loadPath(again);
    EXPECT_EQ(storeAndWrite(), golden);
}

TEST_F(AptTable, WithoutPendingExtendedLinesOnlyDcodeSlotsLoad)
{
    load("board.apt", false);
    // End equal to start means an empty extended range. The list in slot 8 can still be resolved,
    // because that needs just its string and not the record it points to.
    EXPECT_EQ(gExtApertureEnd, APT_EXT_FIRST);
    EXPECT_EQ(aptResolveLayerDcode(8, 1), 10005 - 10) << "the list itself is a D-code line";
}

TEST_F(AptTable, IncompleteHeaderIsCompletedFromSettingsAndWritten)
{
    datatest::writeFile(
        settings, "[Aperture]\r\nFORMAT=2.5\r\nARCRES=5.0\r\nABSOLUTE=off\r\nMACFILE=/opt/macros/m.gbr\r\n"
                  "SUPPRESS TRAILING=on\r\nARCSAG=1.0\r\n");
    std::string path = load("partial.apt");
    // No store or write is called here: aptLoadTable itself saves the file once it has filled in
    // the missing header lines.
    EXPECT_EQ(datatest::readFile(path), datatest::readFile(datatest::fixture("apt/partial.golden.apt")));
    EXPECT_EQ(gAptUnitsInch, 0);
    EXPECT_STREQ(gAptFormat, "2.5");
    // The settings say ARCSAG=1.0 and SUPPRESS TRAILING=on, yet 0.0 and off come out, so these two
    // settings do not win here, whereas FORMAT=2.5 is taken over.
    EXPECT_STREQ(gAptArcSag, "0.0");
    EXPECT_STREQ(gAptSuppressTrailing, "off");
    EXPECT_EQ(record(0).sizeX, 2540000);
}

TEST_F(AptTable, PreserveOptionNeverWritesTheFile)
{
    datatest::writeFile(settings, "[Aperture]\r\nFORMAT=2.5\r\n");
    // Must be on before the load, since that is when a completed header would be written. The
    // values are still available in memory, as the check of gAptUnits shows.
    gOptPreserveApt = 1;
    std::string path = load("partial.apt");
    EXPECT_EQ(datatest::readFile(path), datatest::readFile(datatest::fixture("apt/partial.apt")));
    EXPECT_STREQ(gAptUnits, "mm");
}

TEST_F(AptTable, NewFileIsCreatedEmptyAndGetsTheDefaultHeader)
{
    std::string path = dir.file("fresh.apt");
    ASSERT_EQ(aptOpenFile(HWND(), settings.c_str(), path.c_str()), 1);
    // State 2 stands for a file that the open had just created; an existing file gives 1.
    EXPECT_EQ(gAptFileState, 2);
    EXPECT_EQ(datatest::readFile(path), "");
    // The open leaves the new file at zero length. The default header lines appear only with this
    // load.
    aptLoadTable(HWND(), settings.c_str());
    EXPECT_EQ(datatest::readFile(path),
              "APTUNITS inch\r\nFORMAT 3.4\r\nSUPPRESS LEADING\r\nSUPPRESS CR\r\nARCRES 9.0\r\n"
              "ARCSAG 0.0\r\nCIRANG 360\r\nABSOLUTE on\r\nFLASH on\r\nTUNIT inch\r\n");
}

TEST_F(AptTable, SwitchingFilesSavesTheHeaderToTheSettings)
{
    load("board.apt");
    // Opening the second file is what saves the first one's header. board.apt has format 2.4 while
    // the built-in default is 3.4, so the value read back cannot come from the defaults of the new
    // file.
    loadPath(dir.file("other.apt"));
    char value[32];
    GetPrivateProfileStringA("Aperture", "FORMAT", "", value, sizeof value, settings.c_str());
    EXPECT_STREQ(value, "2.4");
    GetPrivateProfileStringA("Aperture", "SUPPRESS LEADING", "", value, sizeof value, settings.c_str());
    EXPECT_STREQ(value, "on");
}

TEST_F(AptTable, ForeignListIsRefusedWithTheHintAndThePathStays)
{
    load("board.apt");
    std::string current = gAptPath;
    std::string foreign = datatest::fixture("apt/sniff/position_wh.txt");
    gDialogChoice = foreign;
    // A null path makes the open ask the file dialog, here answered by chooseFile with a list in
    // another format.
    EXPECT_EQ(aptOpenFile(HWND(), settings.c_str(), nullptr), 0);
    EXPECT_EQ(gAptOpenRefused, 1);
    EXPECT_EQ(std::string(gAptPath), current);
    // rfind with position 0 can match at the very start only, so this is a "begins with" test.
    EXPECT_EQ(gModelessText.rfind(foreign + "\r\nis not an Halvorin aperture file.\r\n", 0), 0u)
        << gModelessText;
    EXPECT_NE(gModelessText.find("Browse for position_wh.txt, convert it"), std::string::npos);
    EXPECT_NE(gModelessText.find("Return to \"File/Open...\""), std::string::npos);

    // Coming from the layer dialog adds a fourth step to the hint. TearDown clears the flag again.
    gAptOpenFromLayerDialog = 1;
    EXPECT_EQ(aptOpenFile(HWND(), settings.c_str(), nullptr), 0);
    EXPECT_NE(gModelessText.find("4. Go to \"File/Layer...\" and hit \"Apt File..\" button again."),
              std::string::npos);

    gDialogChoice.clear();
    EXPECT_EQ(aptOpenFile(HWND(), settings.c_str(), nullptr), 0) << "cancel";
    // Cancelling leaves the flag from the earlier refusal as it was; a successful open is what
    // resets it to 0.
    EXPECT_EQ(gAptOpenRefused, 1);

    gDialogChoice = dir.file("board.apt");
    EXPECT_EQ(aptOpenFile(HWND(), settings.c_str(), nullptr), 1);
    EXPECT_EQ(gAptOpenRefused, 0);
    EXPECT_EQ(gAptFileState, 1);
}

TEST_F(AptTable, FileThatCannotBeCreatedIsReportedAndThePathStays)
{
    load("board.apt");
    std::string current = gAptPath;
    // The parent directories are missing, so the file can be neither opened nor created.
    std::string bad = dir.file("no/such/dir/x.apt");
    EXPECT_EQ(aptOpenFile(HWND(), settings.c_str(), bad.c_str()), 0);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "Cannot open file " + bad + ".");
    EXPECT_EQ(std::string(gAptPath), current);
    EXPECT_EQ(gAptFileState, 1);
}

TEST_F(AptTable, ClearedTableDeletesEveryDcodeLine)
{
    load("board.apt");
    aptClearAll();
    std::string out = storeAndWrite();
    // The leading line break and the trailing space make this match D10 exactly; plain "D10" would
    // also be found in D10005, which is expected to survive.
    EXPECT_EQ(out.find("\r\nD10 "), std::string::npos);
    EXPECT_EQ(out.find("\r\nD18 "), std::string::npos);
    EXPECT_NE(out.find("VENDOR_NOTE keep this line\r\n"), std::string::npos);
    EXPECT_NE(out.find("D10005 "), std::string::npos) << "extended records are keyword lines";
}

// One line to parse and the record it should give. Sizes are the scaled integers, and index is the
// slot, that is the number in the key minus 10.
struct ParseCase {
    const char *key;
    const char *value;
    int index;
    ApertureType type;
    int32_t x, y, p2;
    double p3;
};

// AptTable already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AptParse : public AptTable, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(AptParse, LineFillsTheRecord)
{
    loadEmpty();
    const ParseCase &c = GetParam();
    parse(c.key, c.value);
    ApertureRecord r = record(c.index);
    EXPECT_EQ(r.inUse, 1);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.sizeX, c.x);
    EXPECT_EQ(r.sizeY, c.y);
    EXPECT_EQ(r.param2, c.p2);
    EXPECT_DOUBLE_EQ(r.param3, c.p3);
}

// Without a comma list a thermal takes its values from the first size: 0.05 gives 500000, 65
// percent of it is 325000 and 25 percent is 125000, while the 0.03 is ignored. With "0.03,0.01,45"
// the three parts are used as given. A100 lands in slot 90, and a lower-case d works as a key. A
// missing second size becomes 0. A quoted first word counts as one word even with a space in it,
// and -0.00000006 scales to -0.6, which rounds to -1.
INSTANTIATE_TEST_SUITE_P(
    AptParseLines, AptParse,
    ::testing::Values(
        ParseCase{"D10", "0.05 d Thermal 0.05 0.03", 0, APT_THERMAL, 500000, 325000, 125000, 0},
        ParseCase{"D10", "0.05 d Thermal 0.05 0.03,0.01,45", 0, APT_THERMAL, 500000, 300000, 100000, 45},
        ParseCase{"A100", "0.01 d Round 0.01 0.02", 90, APT_ROUND, 100000, 200000, 0, 0},
        ParseCase{"d20", "0.01 d Donut 0.03 0.01", 10, APT_DONUT, 300000, 100000, 0, 0},
        ParseCase{"D12", "x d Poin", 2, APT_POIN, 0, 0, 0, 0},
        ParseCase{"D13", "0.01 d Rect 0.02", 3, APT_RECT, 200000, 0, 0, 0},
        ParseCase{"D14", "'a b' d Octagon -0.00000006 0.00000004", 4, APT_OCTAGON, -1, 0, 0, 0}));

TEST_F(AptTable, LinesThatChangeNothing)
{
    loadEmpty();
    parse("D12", "0.02 d Rect 0.02 0.03");
    // On an empty slot a three-word line does set the type, as the Poin case of AptParse shows; on
    // a used record of another type it has no effect.
    parse("D12", "x d Round");
    ApertureRecord r = record(2);
    EXPECT_EQ(r.type, APT_RECT) << "three words keep type and sizes";
    EXPECT_EQ(r.sizeY, 300000);
    parse("D12", "0.05 d");
    parse("D12", "0.05 d Hexagon 0.05 0.05");
    parse("D12", "0.05 d round 0.05 0.05");
    EXPECT_EQ(record(2).sizeX, 200000) << "unknown or wrongly cased type names are ignored";
    // A7 would be slot -3, X is not a known key letter, and a bare D has no number. None of them
    // may create a record.
    parse("A7", "0.01 d Round 0.01 0.01");
    parse("X20", "0.01 d Round 0.01 0.01");
    parse("D", "0.01 d Round 0.01 0.01");
    for (int i = 0; i < APT_SLOTS; ++i) {
        if (i == 2) continue;
        EXPECT_EQ(gApertureTable[i], HGLOBAL()) << i;
    }
}

TEST_F(AptTable, EmptyValueFreesTheRecordAndItsFillName)
{
    loadEmpty();
    // The f in second place marks the first word as a fill name, where d marks a plain line.
    parse("D11", "HATCH1 f Round 0.02 0.02");
    int fill = record(1).fillIndex;
    EXPECT_EQ(text(gAptFillNames, fill), "HATCH1");
    parse("D11", "");
    // The slot keeps its record and merely drops the in-use mark, so aptGetRecord still succeeds
    // on it.
    EXPECT_EQ(record(1).inUse, 0);
    EXPECT_EQ(text(gAptFillNames, fill), "");
    // The emptied entry is reused for the next fill name.
    parse("D12", "DOTS f Square 0.01 0.01");
    EXPECT_EQ(record(2).fillIndex, fill);
}

TEST_F(AptTable, ScaledRoundsHalfAwayFromZeroAndClamps)
{
    struct {
        double v;
        int32_t scaled;
    } cases[] = {{0.00000006, 1}, {-0.00000006, -1}, {0.00000004, 0},   {0.0, 0},
                 {0.01, 100000},  {1e10, INT32_MAX}, {-1e10, INT32_MIN}};
    for (auto &c : cases) EXPECT_EQ(aptScaled(c.v), c.scaled) << c.v;
}

TEST_F(AptTable, CheckCodes)
{
    loadEmpty();
    // Code 1 is a negative size, 4 a donut whose second size exceeds the first, and 7 a thermal
    // whose param2 is too large for its sizes. Code 5 comes from a drill size without a tool and
    // from tool 100, code 6 from a negative drill size. Custom records skip the size check, as
    // sizeY is a table index there. Extended slots accept tool 100, because that field holds their
    // id.
    struct Case {
        ApertureType type;
        int32_t x, y, p2, tool, drill;
        int slot;
        int code;
    } cases[] = {
        {APT_ROUND, 100, 100, 0, 0, 0, 0, 0},    {APT_ROUND, 100, 100, 0, 0, 100, 0, 5},
        {APT_ROUND, -1, 100, 0, 0, 0, 0, 1},     {APT_DONUT, 100, 200, 0, 0, 0, 0, 4},
        {APT_THERMAL, 100, 50, 100, 0, 0, 0, 7}, {APT_THERMAL, 100, 50, 20, 0, 0, 0, 0},
        {APT_ROUND, 100, 100, 0, 100, 10, 0, 5}, {APT_ROUND, 100, 100, 0, 3, -1, 0, 6},
        {APT_CUSTOM, -5, -5, 0, 0, 0, 0, 0},     {APT_ROUND, 100, 100, 0, 100, 10, APT_EXT_FIRST, 0},
    };
    for (const Case &c : cases) {
        // Called to make sure the slot has a record; the fields are then overwritten under the
        // lock to reach combinations that no text line would give.
        aptSetRecord(HWND(), c.slot, "Round", 0.01, 0.01, nullptr);
        ASSERT_TRUE(gApertureTable[c.slot]);
        ApertureRecord *r = lockRecord(c.slot);
        r->type = c.type;
        r->sizeX = c.x;
        r->sizeY = c.y;
        r->param2 = c.p2;
        r->tool = c.tool;
        r->drillSize = c.drill;
        unlockRecord(c.slot);
        EXPECT_EQ(aptCheckRecord(HWND(), c.slot), c.code) << "type " << c.type << " tool " << c.tool;
    }
    aptClearRecord(0);
    EXPECT_EQ(aptCheckRecord(HWND(), 0), 0);
    EXPECT_EQ(aptCheckRecord(HWND(), 5), 0) << "empty slot";

    aptSetRecord(HWND(), 7, "Donut", 0.01, 0.02, nullptr);
    int code = -1, slot = -1;
    // Slot 7 is the one faulty record left: slot 0 was cleared and the extended record checks as
    // 0.
    aptCheckAll(HWND(), &code, &slot);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(slot, 7);
}

TEST_F(AptTable, SetRecordDerivesThermalSizes)
{
    loadEmpty();
    aptSetRecord(HWND(), 3, "Thermal", 0.05, 0.0, nullptr);
    ApertureRecord r = record(3);
    EXPECT_EQ(r.sizeX, 500000);
    EXPECT_EQ(r.sizeY, 325000);
    EXPECT_EQ(r.param2, 125000);
    // The third size text replaces the derived values: "0.01,30" sets param2 to 100000 and the
    // angle to 30, and sizeY now follows the 0.03 given.
    aptSetRecord(HWND(), 3, "Thermal", 0.05, 0.03, "0.01,30");
    r = record(3);
    EXPECT_EQ(r.sizeY, 300000);
    EXPECT_EQ(r.param2, 100000);
    EXPECT_DOUBLE_EQ(r.param3, 30.0);
    // "Extended" is accepted as another name for the DCPointer type.
    aptSetRecord(HWND(), 4, "Extended", 0, 0, nullptr);
    EXPECT_EQ(record(4).type, APT_DCPOINTER);
    char type[16], x[64], y[64];
    ASSERT_EQ(aptDescribeRecord(3, type, x, y), 1);
    EXPECT_STREQ(type, "Thermal");
    EXPECT_STREQ(x, "0.0500000");
    EXPECT_STREQ(y, "0.0300000");
    EXPECT_EQ(aptDescribeRecord(5, type, x, y), 0);
}

TEST_F(AptTable, ExtendedListCheckReportsThePosition)
{
    loadEmpty();
    parse("D10", "0.01 d DCPointer 1,10001;2,10002;3,10003");
    gAptExtendedPending = 1;
    parse("D10001", "0.01 d Round 0.01 0.01");
    parse("D10002", "0.01 d Donut 0.01 0.02");
    ApertureRecord list = record(0);
    int position = -1;
    EXPECT_EQ(aptCheckExtendedList(HWND(), &position, gAptStrings.entry[list.stringIndex]), 4);
    // Positions count from 0. The first entry, D10001, passes, and the donut D10002 fails with
    // code 4 because 0.02 exceeds 0.01. D10003 has no record, but the check has already stopped
    // before it.
    EXPECT_EQ(position, 1);
}

TEST_F(AptTable, StoreWritesToolGroupsAndExtendedRecords)
{
    loadEmpty();
    aptSetRecord(HWND(), 0, "Round", 0.01, 0.01, nullptr);
    ApertureRecord *r = lockRecord(0);
    r->tool = 3;
    r->drillSize = 120000;
    unlockRecord(0);
    parse("D10007", "0.01 d Custom @55 0");
    std::string out = storeAndWrite();
    EXPECT_NE(out.find("D10 0.0100000 d Round 0.0100000 0.0100000 ( T3 0.0120000 )\r\n"), std::string::npos)
        << out;
    // The leading 0.01 of the parsed line is not kept for a custom aperture, so zero is written in
    // its place.
    EXPECT_NE(out.find("D10007 0.0000000 d Custom @55 0 \r\n"), std::string::npos) << out;
}

TEST_F(AptTable, DrillDataRoundTrip)
{
    load("board.apt");
    std::string drl = dir.file("drill.txt");
    snprintf(gOptDrlInfoFile, sizeof gOptDrlInfoFile, "%s", drl.c_str());
    aptWriteDrillData();
    // Each line is D-code, tool and drill size. Among the fixture's records D11 is the one with a
    // tool, hence a single line.
    EXPECT_EQ(datatest::readFile(drl), "11 3 0.0120000\n");
    // D10 is updated. 5 is below the first D-code, 19 belongs to slot 9, which is empty and must
    // not be created, and the last line lacks the three fields.
    datatest::writeFile(drl, "10 7 0.0300000\n5 1 0.1\n19 4 0.2\nshort line\n");
    aptReadDrillData();
    EXPECT_EQ(record(0).tool, 7);
    EXPECT_EQ(record(0).drillSize, 300000);
    EXPECT_EQ(gApertureTable[9], HGLOBAL());
    // TearDown does not reset this option, so it is cleared here before the temporary directory
    // goes away.
    gOptDrlInfoFile[0] = 0;
}

TEST_F(AptTable, ReleasedRecordsAreReusedWithTheirFirstByteCleared)
{
    HGLOBAL a = aptAllocRecord(sizeof(ApertureRecord));
    ASSERT_TRUE(a);
    auto *p = static_cast<ApertureRecord *>(GlobalLock(a));
    p->inUse = 0x0101;
    p->sizeX = 77;
    GlobalUnlock(a);
    aptReleaseRecord(a);
    HGLOBAL b = aptAllocRecord(sizeof(ApertureRecord));
    EXPECT_EQ(b, a);
    p = static_cast<ApertureRecord *>(GlobalLock(b));
    // Reuse clears just the lowest byte, turning 0x0101 into 0x0100, and leaves the rest as it
    // was. A caller must therefore set each field it relies on.
    EXPECT_EQ(p->inUse, 0x0100);
    EXPECT_EQ(p->sizeX, 77);
    GlobalUnlock(b);
    // Freed directly instead of through aptReleaseRecord, so that the block does not wait for
    // reuse in a later test.
    GlobalFree(b);
}

namespace {
// Replacement for the database's write routine. The error code is set before returning FALSE, as a
// failing system call would do.
BOOL diskFullWrite(HANDLE, const void *, DWORD)
{
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
}  // namespace

TEST_F(AptTable, FullDiskKeepsTheApertureFileIntact)
{
    std::string path = load("board.apt");
    std::string before = datatest::readFile(path);
    aptSetRecord(HWND(), 0, "Square", 0.5, 0.5, nullptr);
    aptStoreTable(HWND());
    gKdbWriteSeam = diskFullWrite;
    int rc = kdbWrite(gAptDb, gAptPath);
    // Restored at once, because the seam is global and the second kdbWrite below has to reach the
    // disk.
    gKdbWriteSeam = kdbDefaultWrite;
    EXPECT_EQ(rc, KDB_WRITE_DISK_FULL);
    EXPECT_EQ(datatest::readFile(path), before);
    EXPECT_FALSE(datatest::exists(dir.file("board.0")));
    // The edit is still in the database and reaches the file once the disk has room.
    EXPECT_EQ(kdbWrite(gAptDb, gAptPath), KDB_WRITE_OK);
    EXPECT_NE(datatest::readFile(path).find("D10 0.5000000 d Square 0.5000000 0.5000000 \r\n"),
              std::string::npos);
}

TEST_F(AptTable, UnreadableFileReportsADatabaseErrorAndKeepsDefaults)
{
    std::string path = dir.file("adir.apt");
    // A directory in place of the file lets the open succeed while reading it as a database fails,
    // so the error arises in the load.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    loadPath(path);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0],
              "Database error. Default values are used. Any changes cannot be saved to the aperture file.");
    EXPECT_STREQ(gAptFormat, "3.4");
    EXPECT_EQ(gAptDb, -1);
    EXPECT_EQ(record(GBR_REGION_APERTURE).type, APT_POEX) << "the fixed records exist anyway";
}

TEST_F(AptTable, AddFilledTakesTheFirstFreeSlotOncePerFillName)
{
    loadEmpty();
    aptSetRecord(HWND(), 0, "Round", 0.01, 0.01, nullptr);
    aptAddFilled(HWND(), "Square", 0.02, 0.02, "CROSS");
    ApertureRecord r = record(1);
    EXPECT_EQ(r.type, APT_SQUARE);
    EXPECT_EQ(text(gAptFillNames, r.fillIndex), "CROSS");
    // Type and size differ from the first call, which shows that the fill name alone decides
    // whether an entry exists.
    aptAddFilled(HWND(), "Round", 0.03, 0.03, "CROSS");
    EXPECT_EQ(gApertureTable[2], HGLOBAL()) << "a fill name that exists is not added again";
    EXPECT_EQ(aptFirstFreeSlot(0), 2);
    // Starting at the end of the slot range leaves nothing to search.
    EXPECT_EQ(aptFirstFreeSlot(APT_SLOTS), -1);
    aptClearRecord(0);
    // A cleared record counts as free, even though its slot was used before.
    EXPECT_EQ(aptFirstFreeSlot(0), 0);
}
