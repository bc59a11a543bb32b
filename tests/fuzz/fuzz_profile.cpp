// Fuzz target of the profile (INI) functions: each input is an INI file whose section names,
// keys and values are all read (as lists and one by one, as text and as numbers); the same
// bytes must read the same way twice. Then (in a file without NUL bytes) one key is set and
// one deleted: the key set must read back with its new value, the one deleted must be gone,
// and every other key must keep its value.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/sys/profile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Splits a NUL list ("a\0b\0\0").
std::vector<std::string> list(const std::vector<char> &buf, DWORD n)
{
    std::vector<std::string> out;
    for (size_t p = 0; p < n && buf[p];) {
        std::string s(&buf[p]);
        p += s.size() + 1;
        out.push_back(s);
    }
    return out;
}

using Values = std::map<std::pair<std::string, std::string>, std::string>;

// Every section's keys and values as the profile functions give them (the first of
// duplicate keys and sections wins, so the map sees each once).
Values readAll(const std::string &path, vtfuzz::Digest *d)
{
    Values all;
    std::vector<char> buf(1 << 16);
    DWORD n = GetPrivateProfileSectionNamesA(buf.data(), DWORD(buf.size()), path.c_str());
    d->value(n);
    int sections = 0;
    for (const std::string &section : list(buf, n)) {
        if (++sections > 64) break;
        std::vector<char> keys(1 << 16);
        DWORD k = GetPrivateProfileStringA(section.c_str(), nullptr, "", keys.data(), DWORD(keys.size()),
                                           path.c_str());
        d->value(k);
        int count = 0;
        for (const std::string &key : list(keys, k)) {
            if (++count > 64) break;
            char value[512];
            DWORD v =
                GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value, sizeof value, path.c_str());
            d->add(value, v);
            d->value(GetPrivateProfileIntA(section.c_str(), key.c_str(), -7, path.c_str()));
            all.emplace(std::make_pair(section, key), std::string(value, v));
        }
        std::vector<char> entries(1 << 16);
        DWORD e =
            GetPrivateProfileSectionA(section.c_str(), entries.data(), DWORD(entries.size()), path.c_str());
        d->add(entries.data(), e);
    }
    return all;
}

bool sameName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = vtfuzz::writeInput("input.ini", data, size);
    if (path.empty()) return 0;
    vtfuzz::Digest d1, d2;
    Values before = readAll(path, &d1);
    readAll(path, &d2);
    if (d1.h != d2.h) vtfuzz::fail("two readings of the same bytes differ");
    // A NUL byte cuts a name in the lists, and the cut name then names nothing: such files
    // are only read.
    if (before.empty() || std::memchr(data, 0, size)) {
        unlink(path.c_str());
        return 0;
    }
    // Set the first key anew and delete the last one (names with a line break cannot be
    // written: the functions refuse them).
    auto set = before.begin();
    auto del = std::prev(before.end());
    for (const auto &n : {set->first.first, set->first.second, del->first.first, del->first.second})
        if (n.find_first_of("\r\n") != std::string::npos) {
            unlink(path.c_str());
            return 0;
        }
    if (!WritePrivateProfileStringA(set->first.first.c_str(), set->first.second.c_str(), "fuzz value",
                                    path.c_str()))
        vtfuzz::fail("a write in a writable directory failed");
    bool deleting = del != set;
    if (deleting && !WritePrivateProfileStringA(del->first.first.c_str(), del->first.second.c_str(), nullptr,
                                                path.c_str()))
        vtfuzz::fail("a delete in a writable directory failed");
    vtfuzz::Digest d3;
    Values after = readAll(path, &d3);
    for (const auto &[where, value] : before) {
        bool isSet = sameName(where.first, set->first.first) && sameName(where.second, set->first.second);
        bool isDeleted =
            deleting && sameName(where.first, del->first.first) && sameName(where.second, del->first.second);
        auto it = after.find(where);
        if (isSet) {
            if (it == after.end() || it->second != "fuzz value")
                vtfuzz::fail("the key set does not read back");
        } else if (isDeleted) {
            if (it != after.end()) vtfuzz::fail("the key deleted is still there");
        } else if (it == after.end() || it->second != value) {
            vtfuzz::fail("a key that was not written changed");
        }
    }
    unlink(path.c_str());
    return 0;
}
