// The film merge tool's settings store in both of its forms (the registry branch and the
// program's INI file), window placements, and the INI image refusing a file beyond its
// tables with a message.
#include "filmmerge/flm_ini.h"
#include "filmmerge/flm_settings.h"

#include "platform/testing/testdriver_gtest.h"
#include "platform/win/messagebox.h"
#include "tests/filmmerge/film_test_util.h"

#include <cstdlib>
#include <string>

namespace {

// gFlmOsKind is a pointer to a function, so each system kind a test wants needs a small function
// of its own.
int osWin32s() { return FLM_OS_WIN32S; }
int osNt4() { return FLM_OS_NT4; }

// A private settings directory and the store's system kind for each test.
class FlmSettingsTest : public ::testing::TestWithParam<int> {
protected:
    // Destroyed after TearDown() has run, so the directory outlives the environment variable that
    // points to it.
    vtsupport::TempDir dir;
    void SetUp() override
    {
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
        // The test parameter picks the store: the Win32s kind leads to the INI file, the NT 4 kind
        // to the registry branch.
        gFlmOsKind = GetParam() == FLM_OS_WIN32S ? osWin32s : osNt4;
    }
    void TearDown() override
    {
        gFlmOsKind = verGetOsKindDefault;
        unsetenv("VELTO_CONFIG_DIR");
    }
    static FlmOsKindFn verGetOsKindDefault;
};
// Filled during static initialisation, before a test swaps the pointer, so that TearDown() can put
// the program's own function back.
FlmOsKindFn FlmSettingsTest::verGetOsKindDefault = gFlmOsKind;

// Returns the buffer whether or not the read succeeded, so callers look at ok as well. The size
// goes in as the buffer's capacity, and the text put there beforehand shows when a failed read has
// left the buffer alone.
std::string readString(CSettingsKey &key, const char *name, int *ok)
{
    char buf[64] = "unchanged";
    DWORD size = sizeof buf;
    *ok = key.GetString(name, buf, &size);
    return buf;
}

TEST_P(FlmSettingsTest, StringsRoundTripAndAMissingValueFails)
{
    CSettingsKey key;
    ASSERT_EQ(key.Open("pellix"), 1);
    int ok = -1;
    readString(key, "GBREXT", &ok);
    EXPECT_EQ(ok, 0);  // the start dialog then takes its default
    EXPECT_EQ(key.SetString("GBREXT", "gbr,pho,art", 11), 1);
    EXPECT_EQ(readString(key, "GBREXT", &ok), "gbr,pho,art");
    EXPECT_EQ(ok, 1);
    // Only the first 3 of the 11 characters are stored, so the value reads back as "gbr".
    EXPECT_EQ(key.SetString("GBREXT", "gbr,pho,art", 3), 1);  // the length given counts
    EXPECT_EQ(readString(key, "GBREXT", &ok), "gbr");
    key.Close();
    EXPECT_FALSE(key.IsOpen());
    readString(key, "GBREXT", &ok);
    EXPECT_EQ(ok, 0);  // no key, no value

    // A second open (another run) sees what was stored.
    CSettingsKey again;
    ASSERT_EQ(again.Open("pellix"), 1);
    EXPECT_EQ(readString(again, "GBREXT", &ok), "gbr");
    EXPECT_EQ(ok, 1);
}

TEST_P(FlmSettingsTest, TheTextXIsReadAsItStands)
{
    CSettingsKey key;
    ASSERT_EQ(key.Open("pellix"), 1);
    ASSERT_EQ(key.SetString("GBREXT", "x", 1), 1);
    int ok = 0;
    EXPECT_EQ(readString(key, "GBREXT", &ok), "x");
    EXPECT_EQ(ok, 1);
}

TEST_P(FlmSettingsTest, DwordsRoundTrip)
{
    CSettingsKey key;
    ASSERT_EQ(key.Open("pellix"), 1);
    // 0 must be told apart from a missing value, and 4000000000 is above 2147483647, so a store
    // that went through a signed number could not give it back.
    for (DWORD v : {0u, 7u, 4000000000u}) {
        ASSERT_EQ(key.SetDword("Count", v), 1);
        // Both are set anew for each value: 12345 is none of those stored, so a read that left out
        // untouched would show.
        DWORD out = 12345, size = sizeof out;
        EXPECT_EQ(key.GetDword("Count", &out, &size), 1);
        EXPECT_EQ(out, v);
    }
    DWORD out = 0, size = sizeof out;
    EXPECT_EQ(key.GetDword("Missing", &out, &size), 0);
}

// Each kind must write to its own file only, so the other file has to read as empty.
TEST_P(FlmSettingsTest, StoredWhereTheSystemKindSays)
{
    CSettingsKey key;
    ASSERT_EQ(key.Open("pellix"), 1);
    ASSERT_EQ(key.SetString("GBREXT", "gbr", 3), 1);
    std::string ini = vtsupport::readFile(dir.file("pellix.ini"));
    std::string reg = vtsupport::readFile(dir.file("registry.ini"));
    if (GetParam() == FLM_OS_WIN32S) {
        EXPECT_NE(ini.find("[pellix]"), std::string::npos) << ini;
        EXPECT_NE(ini.find("GBREXT=gbr"), std::string::npos) << ini;
        EXPECT_EQ(reg, "");
    } else {
        EXPECT_NE(reg.find("[HKEY_CURRENT_USER\\Software\\Halvorin\\pellix]"), std::string::npos) << reg;
        EXPECT_NE(reg.find("GBREXT"), std::string::npos) << reg;
        EXPECT_EQ(ini, "");
    }
}

TEST_P(FlmSettingsTest, PlacementRoundTripAndUnsetEdges)
{
    // This fixture does not derive from TdTest, so the test starts the window driver itself and
    // shuts it down at the end.
    tdSetFailureHandler(tdGtestFailure);
    tdInit();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "FlmSettingsWnd";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "FlmSettingsWnd", "w", WS_OVERLAPPEDWINDOW, 40, 30, 300, 200, HWND(), HMENU(),
                             HINSTANCE(), nullptr);
    ASSERT_TRUE(w);
    CSettingsKey key;
    ASSERT_EQ(key.Open("pellix"), 1);
    WINDOWPLACEMENT wp{};
    EXPECT_EQ(key.GetPlacement(&wp), 0);  // nothing stored yet
    ASSERT_EQ(key.SavePlacement(w), 1);
    ASSERT_EQ(key.GetPlacement(&wp), 1);
    EXPECT_EQ(wp.rcNormalPosition.left, 40);
    EXPECT_EQ(wp.rcNormalPosition.top, 30);
    // The edges are stored, not the size: 40 + 300 gives 340 for the right and 30 + 200 gives 230
    // for the bottom.
    EXPECT_EQ(wp.rcNormalPosition.right, 340);
    EXPECT_EQ(wp.rcNormalPosition.bottom, 230);
    EXPECT_EQ(wp.showCmd, (UINT)SW_SHOW);
    EXPECT_EQ(wp.flags, 0u);

    // Restored elsewhere, with and without keeping the size.
    MoveWindow(w, 100, 100, 120, 90, FALSE);
    // With TRUE only the position comes from the store, so the window keeps its 120 by 90. The
    // call with FALSE further down brings back the stored right and bottom edges as well.
    key.RestoreWindow(w, TRUE);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.bottom - r.top, 90);
    key.RestoreWindow(w, FALSE);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right, 340);
    EXPECT_EQ(r.bottom, 230);

    // TopX 0 reads as not set and the window stays where it is.
    ASSERT_EQ(key.SetDword("WindowTopX", 0), 1);
    ASSERT_EQ(key.GetPlacement(&wp), 1);
    EXPECT_EQ(wp.rcNormalPosition.left, FLM_COORD_NOT_SET);
    MoveWindow(w, 5, 6, 70, 80, FALSE);
    // The other three edges are still stored, but one unset edge is enough to leave the window at
    // 5, 6.
    key.RestoreWindow(w, FALSE);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(flmRegRestorePlacement(w, HKEY()), 0);
    tdShutdown();
}

INSTANTIATE_TEST_SUITE_P(BothStores, FlmSettingsTest, ::testing::Values(FLM_OS_WIN32S, FLM_OS_NT4));

// Without a backslash the name serves as both file and section. With one, the part before it names
// the INI file and the part after it the section, so "tools\pellix" gives c:\tools.ini and
// [pellix].
TEST(FlmSettingsIni, FileAndSectionFromTheName)
{
    FlmOsKindFn old = gFlmOsKind;
    gFlmOsKind = osWin32s;
    HKEY key;
    struct Case {
        const char *name, *path, *section;
    };
    for (Case c :
         {Case{"pellix", "c:\\pellix.ini", "pellix"}, Case{"tools\\pellix", "c:\\tools.ini", "pellix"}}) {
        ASSERT_EQ(flmRegCreateKey(c.name, &key), 1);
        EXPECT_STREQ(flmRegIniPath(), c.path);
        EXPECT_STREQ(flmRegIniSection(), c.section);
        flmRegClose(key);
    }
    gFlmOsKind = old;
}

TEST(FlmSettingsRegistry, OpenExistingAndDeleteSubKey)
{
    vtsupport::TempDir dir;
    setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
    FlmOsKindFn old = gFlmOsKind;
    gFlmOsKind = osNt4;
    CSettingsKey key;
    // OpenExisting must not create the key: it fails here, and succeeds only after Open has made
    // it. Closing the key leaves it stored.
    EXPECT_EQ(key.OpenExisting("pellix"), 0);
    ASSERT_EQ(key.Open("pellix"), 1);
    key.Close();
    EXPECT_EQ(key.OpenExisting("pellix"), 1);
    key.Close();
    // Called while no key is open, so the name is not taken relative to an open one.
    EXPECT_EQ(key.DeleteSubKey("pellix"), 1);
    EXPECT_EQ(key.OpenExisting("pellix"), 0);
    gFlmOsKind = old;
    unsetenv("VELTO_CONFIG_DIR");
}

class FlmIniLimitTest : public TdTest {};

TEST_F(FlmIniLimitTest, TooManySectionsIsRefusedWithAMessage)
{
    vtsupport::TempDir dir;
    std::string many;
    // The loop runs up to and including the limit, which gives one section more than the table
    // holds.
    for (int i = 0; i <= FLM_INI_MAX_SECTIONS; i++) many += "[s" + std::to_string(i) + "]\n";
    vtsupport::writeFile(dir.file("many.job"), many);
    // The answer is queued before the load, because the message box comes up inside flmIniLoad and
    // waits there for it.
    tdAnswerNextMessageBox(IDOK);
    EXPECT_EQ(flmIniLoad(dir.file("many.job").c_str()), nullptr);
    ASSERT_EQ(tdMessageBoxes().size(), 1u);
    EXPECT_NE(tdMessageBoxes()[0].text.find("many.job"), std::string::npos) << tdMessageBoxes()[0].text;
    EXPECT_NE(tdMessageBoxes()[0].text.find(std::to_string(FLM_INI_MAX_SECTIONS)), std::string::npos);

    // All the keys go into one section, so only the key limit is exceeded.
    std::string keys = "[s]\n";
    for (int i = 0; i <= FLM_INI_MAX_KEYS; i++) keys += "k" + std::to_string(i) + "=1\n";
    vtsupport::writeFile(dir.file("keys.job"), keys);
    tdAnswerNextMessageBox(IDOK);
    EXPECT_EQ(flmIniLoad(dir.file("keys.job").c_str()), nullptr);
    // The recorded boxes add up over the test, so the message about the keys is the second one.
    ASSERT_EQ(tdMessageBoxes().size(), 2u);
    EXPECT_NE(tdMessageBoxes()[1].text.find("keys"), std::string::npos);
}

}  // namespace
