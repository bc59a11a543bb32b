// Small text routines on Gerber files shared by the film stand-ins (molvek, quandrel,
// brisnet): whole-file I/O and the end code taken out.
#pragma once

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gerbertext {

inline bool readFile(const std::string &path, std::string *out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return !in.bad();
}

inline bool writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    out.close();
    return static_cast<bool>(out);
}

inline bool isEndCode(const std::string &data, const char *code) { return data == code; }

// The text with its M02 end blocks taken out (the rest byte for byte).
inline std::string withoutEndCode(const std::string &text)
{
    std::string out;
    bool inParam = false;
    size_t blockStart = 0;
    for (size_t k = 0; k < text.size(); k++) {
        char c = text[k];
        out += c;
        if (c == '%') {
            inParam = !inParam;
            blockStart = out.size();
        } else if (!inParam && c == '*') {
            std::string block;
            for (size_t j = blockStart; j + 1 < out.size(); j++)
                if (!std::isspace(static_cast<unsigned char>(out[j]))) block += out[j];
            if (block == "M02") {
                out.resize(blockStart);
                while (k + 1 < text.size() && (text[k + 1] == '\r' || text[k + 1] == '\n')) k++;
            }
            blockStart = out.size();
        }
    }
    return out;
}

}  // namespace gerbertext
