// The registry store in registry.ini: keys as sections, string and DWORD values, the size
// protocol of queries, deletion and missing keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/sys/profile.h"
#include "platform/sys/registry.h"
#include "settings_test_dir.h"

namespace {

// Runs the registry calls against a store kept as INI text in registry.ini, and in two tests reads
// that file through the profile functions to pin its layout. The fixture creates keys under
// HKEY_CURRENT_USER and sets string values; the tests pass the resulting handles to the set, query
// and delete calls and close them themselves. A key's section is named by its full path with the
// root's name in front. Failures are checked through the returned error codes.
class RegistryTest : public SettingsDirTest {
protected:
    // Opens the key if it exists and creates it otherwise; disposition reports which. The check is
    // an EXPECT because ASSERT macros need a function returning void.
    HKEY create(const char *sub, DWORD *disposition = nullptr)
    {
        HKEY k;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, sub, 0,
                                  const_cast<char *>("Application Initialization Data"),
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k, disposition),
                  ERROR_SUCCESS);
        return k;
    }
    // The size passed counts the terminating NUL, so "1" is stored with a size of 2. A null name
    // addresses the key's default value.
    static LONG setString(HKEY k, const char *name, const char *text)
    {
        return RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                              static_cast<DWORD>(std::strlen(text) + 1));
    }
};

TEST_F(RegistryTest, CreateSetQueryAndReopen)
{
    DWORD disp = 0;
    HKEY k = create("Software\\Halvorin\\pellix", &disp);
    ASSERT_TRUE(k);
    EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(setString(k, "GBREXT", "  *.gbr;*.pho  "), ERROR_SUCCESS);
    DWORD v = 42;
    EXPECT_EQ(RegSetValueExA(k, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);

    // The path differs only in case, so it must find the existing key and not create a second one.
    HKEY again = create("SOFTWARE\\halvorin\\Pellix", &disp);
    EXPECT_EQ(disp, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(again);

    HKEY r;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Halvorin\\pellix", 0, KEY_READ, &r), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // Null data: the size needed, with the terminating NUL.
    EXPECT_EQ(RegQueryValueExA(r, "gbrext", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, std::strlen("  *.gbr;*.pho  ") + 1);
    char small[4] = {'#', '#', '#', '#'};
    DWORD smallSize = sizeof small;
    // The text has 15 characters and needs 16 bytes with its NUL, so 4 bytes are too few. The call
    // still reports the full 16, which lets a caller allocate and retry.
    EXPECT_EQ(RegQueryValueExA(r, "GBREXT", nullptr, nullptr, reinterpret_cast<BYTE *>(small), &smallSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(smallSize, size);
    char buf[64];
    // On input this is the buffer's capacity, 64; on return it is the number of bytes the value
    // takes, 16.
    DWORD bufSize = sizeof buf;
    ASSERT_EQ(RegQueryValueExA(r, "GBREXT", nullptr, &type, reinterpret_cast<BYTE *>(buf), &bufSize),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, "  *.gbr;*.pho  ");  // blanks survive the INI text
    EXPECT_EQ(bufSize, size);

    DWORD got = 0, gotSize = sizeof got;
    ASSERT_EQ(RegQueryValueExA(r, "Count", nullptr, &type, reinterpret_cast<BYTE *>(&got), &gotSize),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(got, 42u);
    EXPECT_EQ(gotSize, 4u);
    EXPECT_EQ(RegCloseKey(r), ERROR_SUCCESS);

    // The store is the documented INI text.
    char raw[64];
    GetPrivateProfileStringA("HKEY_CURRENT_USER\\Software\\Halvorin\\pellix", "Count", "", raw, sizeof raw,
                             path("registry.ini").c_str());
    // 42 is hex 2a, padded to eight lower-case digits after the dword: prefix.
    EXPECT_STREQ(raw, "dword:0000002a");
}

TEST_F(RegistryTest, MissingKeysAndValues)
{
    HKEY k;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // The handle was not initialised above, so a failed open has to set it to null itself.
    EXPECT_FALSE(k);
    HKEY made = create("Software\\Halvorin\\x");
    // Parents of a created key exist and open.
    HKEY parent;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Halvorin", 0, KEY_READ, &parent), ERROR_SUCCESS);
    DWORD size = 0;
    // A missing value gives an error even when only the size is asked for, so it can't be mistaken
    // for an empty one.
    EXPECT_EQ(RegQueryValueExA(made, "none", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(made, "none"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(parent);
    RegCloseKey(made);
}

TEST_F(RegistryTest, DeleteValueAndKey)
{
    HKEY k = create("Software\\Halvorin\\gone");
    ASSERT_EQ(setString(k, "v", "1"), ERROR_SUCCESS);
    // Value names ignore case: deleting V removes the value stored as v.
    EXPECT_EQ(RegDeleteValueA(k, "V"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(k, "v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);

    HKEY parent;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Halvorin", 0, KEY_ALL_ACCESS, &parent),
              ERROR_SUCCESS);
    // A key with subkeys stays; a leaf goes.
    HKEY top;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &top), ERROR_SUCCESS);
    // Halvorin still holds the subkey gone here, so this check has to come before the leaf is
    // deleted.
    EXPECT_EQ(RegDeleteKeyA(top, "Halvorin"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(parent, "gone"), ERROR_SUCCESS);
    // Unlike deleting an absent profile key, which succeeds, deleting an absent registry key is an
    // error.
    EXPECT_EQ(RegDeleteKeyA(parent, "gone"), ERROR_FILE_NOT_FOUND);
    HKEY reopened;
    EXPECT_EQ(RegOpenKeyExA(parent, "gone", 0, KEY_READ, &reopened), ERROR_FILE_NOT_FOUND);
    RegCloseKey(top);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, TwoKeysKeepTheirValuesApart)
{
    HKEY a = create("Software\\Halvorin\\one");
    HKEY b = create("Software\\Halvorin\\two");
    ASSERT_EQ(setString(a, "name", "first"), ERROR_SUCCESS);
    ASSERT_EQ(setString(b, "name", "second"), ERROR_SUCCESS);
    ASSERT_EQ(setString(a, nullptr, "default of one"), ERROR_SUCCESS);
    char buf[32];
    DWORD size = sizeof buf;
    ASSERT_EQ(RegQueryValueExA(a, "name", nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, "first");
    // The query above overwrote size with 6, the length of "first" and its NUL. Without the reset,
    // "second" would need 7 bytes and fail with ERROR_MORE_DATA.
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueExA(b, "name", nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, "second");
    size = sizeof buf;
    // The default value was set with a null name and is read here with an empty one; both mean the
    // same value.
    ASSERT_EQ(RegQueryValueExA(a, "", nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "default of one");
    size = sizeof buf;
    // Only the first key was given a default value, so finding one here would mean the two keys
    // share storage.
    EXPECT_EQ(RegQueryValueExA(b, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(a);
    RegCloseKey(b);

    char names[512];
    GetPrivateProfileSectionNamesA(names, sizeof names, path("registry.ini").c_str());
    // The names are separated by NULs, so the string is built with an explicit length; built from
    // the pointer alone it would end after the first section.
    std::string list(names, sizeof names);
    EXPECT_NE(list.find("HKEY_CURRENT_USER\\Software\\Halvorin\\one"), std::string::npos);
    EXPECT_NE(list.find("HKEY_CURRENT_USER\\Software\\Halvorin\\two"), std::string::npos);
}

TEST_F(RegistryTest, ClosedAndBadHandlesAreRefused)
{
    HKEY k = create("Software\\Halvorin\\h");
    ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    // Closing ends the handle's life at once: a second close and any later use report an invalid
    // handle.
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(setString(k, "v", "1"), ERROR_INVALID_HANDLE);
    // A new key reusing the slot does not answer to the stale handle.
    HKEY fresh = create("Software\\Halvorin\\h2");
    EXPECT_FALSE(fresh == k);
    // This repeats the earlier refusal while another key is open, when a reused slot could
    // otherwise send the write to h2.
    EXPECT_EQ(setString(k, "v", "1"), ERROR_INVALID_HANDLE);
    DWORD v = 1;
    // A REG_DWORD takes exactly 4 bytes, as in the Count value above; a size of 2 is refused.
    EXPECT_EQ(RegSetValueExA(fresh, "d", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 2),
              ERROR_INVALID_PARAMETER);
    // Each value is one line of INI text, so a line break inside it would split the entry.
    EXPECT_EQ(setString(fresh, "v", "line\r\nbreak"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegFlushKey(fresh), ERROR_SUCCESS);
    RegCloseKey(fresh);
}

}  // namespace
