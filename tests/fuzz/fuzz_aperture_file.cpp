// Fuzz target of the aperture files (.apt): each input is sniffed, read into the keyword
// database and walked over every D-code and keyword line, written back and read again (the
// second reading must give the same lines), and loaded into the viewer's aperture table
// without being written.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "platform/win/messagebox.h"
#include "tests/fuzz/fuzz_support.h"
#include "viewer/data/aperture_sniff.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/data_seams.h"
#include "viewer/data/keyword_db.h"

namespace {

// Every "key=value" of one kind, in the database's order.
std::vector<std::string> lines(int slot, int isKeyword)
{
    std::vector<std::string> out;
    std::vector<char> key(1100), value(8192);
    key[0] = '*';
    key[1] = 0;
    KeywordItem it = {key.data(),          isKeyword, value.data(),       int32_t(value.size()),
                      KDB_ITEM_RETURN_KEY, nullptr,   int32_t(key.size())};
    for (int rc = kdbNextItem(slot, &it); rc == 0; rc = kdbNextItem(-1, &it)) {
        if (out.size() > 200000) vtfuzz::fail("the iteration does not stop");
        if (value[0]) out.push_back(std::string(key.data()) + "=" + value.data());  // empty: no line
    }
    return out;
}

// The database's lines of the file, or nothing when it does not open.
bool readLines(const std::string &path, std::vector<std::string> *all, int *slotOut)
{
    int slot = -1;
    if (kdbOpen(nullptr, 0, path.c_str(), &slot) != KDB_OPEN_READ || slot < 0) return false;
    *all = lines(slot, 0);
    std::vector<std::string> keywords = lines(slot, 1);
    all->insert(all->end(), keywords.begin(), keywords.end());
    *slotOut = slot;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sysSetMessageBoxHook([](HWND, const char *, const char *, UINT) { return IDOK; });
    gDataModelessMsgBox = [](const char *) {};
    std::string path = vtfuzz::writeInput("input.apt", data, size);
    if (path.empty()) return 0;
    aptSniffListFormat(path.c_str());

    std::vector<std::string> first, second;
    int slot = -1;
    if (readLines(path, &first, &slot)) {
        // A keyword read from " A:x y" is written "A:x y", which reads as the title line: no
        // round trip for such files.
        bool titleLike = false;
        for (const std::string &l : first)
            titleLike |= l.compare(0, 2, "A:") == 0 && l.compare(0, 3, "A:=") != 0;
        std::string copy = vtfuzz::scratchFile("copy.apt");
        int rc = kdbWrite(slot, copy.c_str());
        kdbClose(slot);
        if (rc == KDB_WRITE_OK && !titleLike) {
            if (!readLines(copy, &second, &slot)) vtfuzz::fail("a written aperture file does not open");
            kdbClose(slot);
            if (first != second) {
                for (size_t i = 0; i < first.size() || i < second.size(); i++) {
                    std::string a = i < first.size() ? first[i] : "(none)",
                                b = i < second.size() ? second[i] : "(none)";
                    if (a != b) std::fprintf(stderr, "line %zu: [%s] then [%s]\n", i, a.c_str(), b.c_str());
                }
                vtfuzz::fail("a written aperture file reads back otherwise");
            }
        }
        unlink(copy.c_str());
    }

    // The viewer's table, with the file kept as it is.
    std::string settings = vtfuzz::scratchFile("velto.ini");
    snprintf(gSettingsIniPath, sizeof gSettingsIniPath, "%s", settings.c_str());
    snprintf(gWorkDir, sizeof gWorkDir, "%s", vtfuzz::scratchDir().c_str());
    gOptPreserveApt = 1;
    gAptPath[0] = 0;
    gAptFileState = 0;
    if (aptOpenFile(HWND(), settings.c_str(), path.c_str()) == 1) {
        gAptExtendedPending = 1;
        aptLoadTable(HWND(), settings.c_str());
    }
    aptFreeTables();
    aptClearTables();
    if (gAptDb >= 0) kdbClose(gAptDb);
    gAptDb = -1;
    gAptFileState = gAptFileChanged = gAptExtendedPending = 0;
    if (vtsupport::readFile(path) != std::string(reinterpret_cast<const char *>(data), size))
        vtfuzz::fail("loading with the file preserved changed it");
    unlink(path.c_str());
    unlink(settings.c_str());
    return 0;
}
