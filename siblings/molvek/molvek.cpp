// molvek: joins Gerber files in list order into one file, taking the end code (M02) out of
// all but the last so that the result reads as one file.
#include "siblings/molvek/molvek.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "siblings/molvek/gerber_text.h"

namespace {

// Joins the files named in a list file into one output. The list is cut into lines, the first
// naming the output and the rest the inputs in order. The inputs are gathered in memory and the
// output is written only once each has been read, so a failing input leaves it untouched.
std::vector<std::string> listLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool sameFile(const std::string &a, const std::string &b)
{
    // Compares the files themselves, so another spelling of the path or a link to the same file
    // also matches. An output that does not exist yet gives false.
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

}  // namespace

extern "C" int32_t molvek_ordinal_1(int32_t, int32_t argc, char **argv)
{
    if (!argv || argc < 2) return 1;
    const char *list = nullptr;
    for (int k = 1; k <= argc && argv[k]; k++) {
        if (!std::strcmp(argv[k], "-u")) continue;  // accepted; nothing to do for it here
        if (!std::strcmp(argv[k], "-f") && k + 1 <= argc && argv[k + 1]) {
            list = argv[++k];
            continue;
        }
        return 1;
    }
    if (!list) return 1;
    std::string listText;
    if (!gerbertext::readFile(list, &listText)) return 2;
    std::vector<std::string> lines = listLines(listText);
    if (lines.size() < 2) return 2;
    const std::string &output = lines[0];
    std::string joined;
    for (size_t k = 1; k < lines.size(); k++) {
        std::string text;
        if (sameFile(lines[k], output) || !gerbertext::readFile(lines[k], &text)) return 3;
        if (k + 1 < lines.size()) {
            text = gerbertext::withoutEndCode(text);
            // Without a line break here, the first command of the next file would run on in the
            // last line of this one.
            if (!text.empty() && text.back() != '\n') text += "\r\n";
        }
        joined += text;
    }
    return gerbertext::writeFile(output, joined) ? 0 : 4;
}
