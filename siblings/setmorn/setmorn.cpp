#include "siblings/setmorn/setmorn.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool readLines(const char *path, std::vector<std::string> &lines)
{
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    std::string line;
    for (int c; (c = fgetc(f)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += (char)c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

}  // namespace

extern "C" {

int32_t setmorn_ordinal_1(const char *workDir, int32_t mode)
{
    (void)workDir;
    (void)mode;
    return 0;
}

int32_t setmorn_ordinal_2(const OutputLayerEntry *entries, const char *aptList, const char *output,
                          int32_t reserved1, int32_t reserved2, int32_t count)
{
    (void)reserved1;
    (void)reserved2;
    if (!output || !*output || !aptList) return 1;
    std::vector<std::string> apt;
    if (!readLines(aptList, apt)) return 1;
    std::string format = "2.6", units = "inch", apertures;
    for (const std::string &l : apt) {
        char word[64] = "", shape[64] = "";
        double a = 0;
        int d = 0;
        if (sscanf(l.c_str(), "FORMAT %63s", word) == 1) format = word;
        else if (sscanf(l.c_str(), "APTUNITS %63s", word) == 1) units = word;
        else if (sscanf(l.c_str(), "D%d %lf d %63s", &d, &a, shape) == 3 && strcasecmp(shape, "Round") == 0) {
            char def[96];
            snprintf(def, sizeof def, "%%ADD%dC,%.6f*%%\n", d, a);
            apertures += def;
        }
    }
    int integers = atoi(format.c_str());
    size_t dot = format.find('.');
    int decimals = dot == std::string::npos ? 6 : atoi(format.c_str() + dot + 1);
    char head[128];
    snprintf(head, sizeof head, "%%FSLAX%d%dY%d%d*%%\n%%MO%s*%%\n", integers, decimals, integers, decimals,
             strcasecmp(units.c_str(), "mm") == 0 ? "MM" : "IN");
    std::string text = head + apertures;
    for (int i = 0; i < count; ++i) {
        if (!entries[i].path[0]) continue;
        std::vector<std::string> body;
        if (!readLines(entries[i].path, body)) return 1;
        text += entries[i].paint ? "%LPD*%\n" : "%LPC*%\n";
        for (const std::string &l : body)
            if (l.rfind("G04", 0) != 0 && l != "G70*" && l != "G71*" && l != "M02*") text += l + "\n";
    }
    text += "M02*\n";
    std::string temp = std::string(output) + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return 1;
    FILE *f = fdopen(fd, "wb");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = f && fclose(f) == 0 && ok;
    if (ok && rename(name.data(), output) == 0) return 0;
    remove(name.data());
    return 1;
}

int32_t setmorn_ordinal_3() { return 0; }
}
