// Small text routines on Gerber files shared by the film stand-ins (molvek, quandrel,
// brisnet): whole-file I/O and the split into parameter blocks and data blocks.
#pragma once

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gerbertext {

struct Block {
    bool param;        // a %...% block
    std::string text;  // without the % signs (param) or the '*' (data), blanks dropped
};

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

// Blocks in file order; line ends and blanks between blocks are dropped (inside a G04
// comment blanks are kept).
inline std::vector<Block> split(const std::string &text)
{
    std::vector<Block> blocks;
    std::string cur;
    bool inParam = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') continue;
        if (c == '%') {
            if (inParam) {
                blocks.push_back({true, cur});
                cur.clear();
                inParam = false;
            } else {
                inParam = true;
                cur.clear();
            }
            continue;
        }
        if (!inParam && c == '*') {
            size_t a = cur.find_first_not_of(" \t");
            blocks.push_back({false, a == std::string::npos ? std::string() : cur.substr(a)});
            cur.clear();
            continue;
        }
        if ((c == ' ' || c == '\t') && !inParam && !(cur.size() >= 3 && cur.compare(0, 3, "G04") == 0))
            continue;
        cur += c;
    }
    return blocks;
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
