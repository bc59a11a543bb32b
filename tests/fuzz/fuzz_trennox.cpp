// Fuzz target of trennox's rewrite and split: each input is a file that trennox rewrites or
// splits, with options picked by its first byte. The same bytes must give the same result
// and the same output files twice, and a rewrite's output must read back: trennox takes it
// as input again without refusing it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/gerber_reader.h"
#include "common/trennox.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// trennox in the scratch directory, where -silent writes its log (taken into *log, removed).
int runTrx(std::vector<std::string> args, std::string *log = nullptr)
{
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || chdir(vtfuzz::scratchDir().c_str()) != 0) return -2;
    int rc = trxMain(int(args.size()), argv.data());
    if (log) *log = vtsupport::readFile("plot.log");
    unlink("plot.log");
    if (chdir(cwd) != 0) vtfuzz::fail("cannot return to the working directory");
    return rc;
}

// The bytes of the outputs a run left (rewrite: out.gbr; split: part_1.hvx, ...), removed.
std::string takeOutputs(bool split)
{
    std::string all;
    std::vector<std::string> names;
    if (split) {
        for (int k = 1;; k++) {
            std::string p = vtfuzz::scratchFile("part_" + std::to_string(k) + ".hvx");
            if (!vtsupport::exists(p)) break;
            names.push_back(p);
        }
    } else if (vtsupport::exists(vtfuzz::scratchFile("out.gbr"))) {
        names.push_back(vtfuzz::scratchFile("out.gbr"));
    }
    for (const std::string &p : names) {
        all += vtsupport::readFile(p) + '\0';
        unlink(p.c_str());
    }
    return all;
}

// Every %...% block of the bytes holds a '*' (a block such as "%AMX%" is damaged), and the
// Gerber reader reads the file to its end without noting a fault.
bool readsCleanly(const std::string &path, const uint8_t *data, size_t size)
{
    // A NUL before the padding at the end makes a binary file, which the programs refuse
    // before trennox sees it: its output is not held to reading back.
    size_t end = size;
    while (end > 0 && (data[end - 1] == 0 || data[end - 1] == 0x1A)) end--;
    if (std::memchr(data, 0, end)) return false;
    bool inBlock = false, star = false;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '%') {
            if (inBlock && !star) return false;
            inBlock = !inBlock;
            star = false;
        } else if (data[i] == '*') {
            star = true;
        }
    }
    gbrResetSettings();
    gbrSetSectionStart(0);
    gbrSetSectionEnd(-1);
    if (gbrOpen(path.c_str(), 0) != GBR_OPEN_OK) return false;
    gbrScanPreamble();
    int rc;
    while ((rc = gbrNextCommand()) == GBR_COMMAND || rc == GBR_NEW_LAYER) {}
    bool clean = gbrGetError() == GBR_ERROR_NONE;
    gbrClose();
    return clean;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const FORMATS[] = {"-fmt:24", "-fmt:25", "-fmt:34", "-fmt:35",
                                          "-fmt:44", "-fmt:46", "-fmt:55", "-fmt:66"};
    std::string in = vtfuzz::writeInput("input.gbr", data, size);
    if (in.empty()) return 0;
    uint8_t flags = size > 0 ? data[0] : 0;
    bool split = flags & 1;
    std::vector<std::string> args = {"velto", in, "-silent"};
    args.push_back(split ? "-split:" + vtfuzz::scratchFile("part")
                         : "-rewrite:" + vtfuzz::scratchFile("out.gbr"));
    if (flags & 2) args.push_back("-fmt:auto");
    if (flags & 4) args.push_back("-maxpts:8");
    if (flags & 8) args.push_back("-macro_draws_ok");
    if (flags & 16) args.push_back(FORMATS[(flags >> 5) & 7]);

    int first = runTrx(args);
    std::string outFirst = takeOutputs(split);
    int second = runTrx(args);
    std::string outSecond = takeOutputs(split);
    if (first != second || outFirst != outSecond) vtfuzz::fail("two runs over the same bytes differ");

    // The output of a file the Gerber reader reads without a fault, read again: a refusal
    // (-1 without output) that is not "nothing to rewrite" means trennox wrote what it cannot
    // take itself (-1 is also one zero-area use). Damaged input may give damaged output.
    if (!split && !outFirst.empty() && readsCleanly(in, data, size)) {
        std::string again = vtfuzz::scratchFile("again.gbr"), log;
        vtsupport::writeFile(again, outFirst.substr(0, outFirst.size() - 1));
        int rc = runTrx(
            {"velto", again, "-silent", "-rewrite:" + vtfuzz::scratchFile("out.gbr"), "-macro_draws_ok"},
            &log);
        bool written = !takeOutputs(false).empty();
        unlink(again.c_str());
        if (rc == -1 && !written && log.find("does not require to be rewritten") == std::string::npos) {
            std::fprintf(stderr, "%s\nits output:\n%s\n", log.c_str(), outFirst.c_str());
            vtfuzz::fail("trennox refuses its own output");
        }
    }
    unlink(in.c_str());
    return 0;
}
