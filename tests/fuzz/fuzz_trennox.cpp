// Fuzz target of trennox's rewrite and split: each input is a file that trennox rewrites or
// splits, with options picked by its first byte. The same bytes must give the same result
// and the same output files twice, and a rewrite's output must read back: trennox takes it
// as input again without refusing it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/trennox.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// trennox in the scratch directory, where -silent writes its logs (removed after the run).
int runTrx(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || chdir(vtfuzz::scratchDir().c_str()) != 0) return -2;
    int rc = trxMain(int(args.size()), argv.data());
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

    if (!split && !outFirst.empty()) {
        std::string again = vtfuzz::scratchFile("again.gbr");
        vtsupport::writeFile(again, outFirst.substr(0, outFirst.size() - 1));
        int rc = runTrx(
            {"velto", again, "-silent", "-rewrite:" + vtfuzz::scratchFile("out.gbr"), "-macro_draws_ok"});
        takeOutputs(false);
        unlink(again.c_str());
        if (rc == -1) vtfuzz::fail("trennox refuses its own output");
    }
    unlink(in.c_str());
    return 0;
}
