// The VAPE library's stand-in: ordinal 1 copies the layer file to its -out path and returns
// the result a test asks for, so that the viewer's walk over the layers can be checked.
//
//   CRENNIK_INIT_RESULT  the result of ordinal 411 (default 0)
//   CRENNIK_RESULT       the results of ordinal 1, comma-separated, one a call since ordinal
//                        411 (the last one repeats; default 0)
//   CRENNIK_RECORD       a file to which each call of ordinal 1 appends its count and then
//                        each item of its array, one a line, and an empty line
#include "siblings/crennik/crennik.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int gCalls = 0;

int32_t resultOfCall(int call)
{
    const char *list = std::getenv("CRENNIK_RESULT");
    if (!list || !*list) return 0;
    long value = 0;
    const char *p = list;
    for (int i = 0; i <= call; ++i) {
        char *end = nullptr;
        value = std::strtol(p, &end, 10);
        if (*end != ',') break;
        p = end + 1;
    }
    return int32_t(value);
}

bool copyFile(const char *from, const char *to)
{
    FILE *in = std::fopen(from, "rb");
    if (!in) return false;
    FILE *out = std::fopen(to, "wb");
    bool ok = out != nullptr;
    char buf[8192];
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
    std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    return ok;
}

}  // namespace

extern "C" int32_t crennik_ordinal_411(int32_t *first, int32_t *second)
{
    if (first) *first = 714;
    if (second) *second = 0;
    gCalls = 0;
    const char *r = std::getenv("CRENNIK_INIT_RESULT");
    return r && *r ? int32_t(std::strtol(r, nullptr, 10)) : 0;
}

extern "C" int32_t crennik_ordinal_1(int32_t count, const char **argv)
{
    if (const char *record = std::getenv("CRENNIK_RECORD"); record && *record) {
        if (FILE *f = std::fopen(record, "ab")) {
            std::fprintf(f, "%d\n", int(count));
            for (int i = 0; argv && argv[i]; ++i) std::fprintf(f, "%s\n", argv[i]);
            std::fputc('\n', f);
            std::fclose(f);
        }
    }
    const char *layer = nullptr, *out = nullptr;
    for (int i = 0; argv && i < count && argv[i]; ++i) {
        if (std::strcmp(argv[i], "-out") == 0 && i + 1 < count) out = argv[i + 1];
        else if (i == 2) layer = argv[i];
    }
    int32_t result = resultOfCall(gCalls++);
    if (!layer || !out || !copyFile(layer, out)) return result == 0 ? 1 : result;
    return result;
}
