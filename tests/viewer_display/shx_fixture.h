// Shape font files written byte by byte in the tests (normal fonts, unifonts, big fonts), so
// that the reader is checked against the file layout itself rather than against the
// project's own font compiler.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "viewer/display/shx_font.h"

namespace shxtest {

inline std::string u16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
inline std::string u32(uint32_t v)
{
    return u16(static_cast<int>(v & 0xFFFF)) + u16(static_cast<int>(v >> 16));
}

// Bytes from a list of values (negative ones as signed bytes).
inline std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s += static_cast<char>(v & 0xFF);
    return s;
}

// A character definition with an empty name.
inline std::string def(std::initializer_list<int> values) { return std::string(1, '\0') + bytes(values); }

struct Shape {
    int number;
    std::string definition;  // name and shape bytes as the file holds them
};

// Normal font: header text, first and last shape number and count, index, definitions.
struct NormalFont {
    std::string header = "test shapes 1.0\r\n\x1a";
    int first = 0;
    int last = -1;   // -1: the largest shape number
    int count = -1;  // -1: the shapes and the font information
    std::string name = "test";
    int above = 21, below = 7;
    std::vector<Shape> shapes;

    std::string file() const
    {
        std::string info = name + '\0' + bytes({above, below, 0, 0});
        int largest = 0;
        for (const Shape &s : shapes) largest = std::max(largest, s.number);
        std::string out = header + u16(first) + u16(last < 0 ? largest : last) +
                          u16(count < 0 ? static_cast<int>(shapes.size()) + 1 : count);
        out += u16(0) + u16(static_cast<int>(info.size()));
        for (const Shape &s : shapes) out += u16(s.number) + u16(static_cast<int>(s.definition.size()));
        out += info;
        for (const Shape &s : shapes) out += s.definition;
        return out;
    }
};

// Unifont: header text, shape count, font information, then number, length and definition.
struct Unifont {
    std::string header = "test UNIFONT 1.0\r\n\x1a";
    int64_t count = -1;  // -1: the number of shapes
    int above = 10, below = 2;
    std::vector<Shape> shapes;

    std::string file() const
    {
        const std::string info = std::string("uni") + '\0' + bytes({above, below, 0, 0, 0, 0});
        std::string out = header + u32(static_cast<uint32_t>(count < 0 ? shapes.size() : count)) +
                          u16(static_cast<int>(info.size())) + info;
        for (const Shape &s : shapes)
            out += u16(s.number) + u16(static_cast<int>(s.definition.size())) + s.definition;
        return out;
    }
};

// Big font: header text, entry and range counts, ranges, index with file offsets, definitions.
struct BigFont {
    std::string header = "test BIGFONT 1.0\r\n\x1a";
    std::vector<std::pair<int, int>> ranges;
    std::string info = std::string("big") + '\0' + bytes({8, 0, 0, 0});  // name, parameters
    int infoCode = 0;
    std::vector<Shape> shapes;  // number is the code

    std::string file() const
    {
        std::string out =
            header + u16(0) + u16(static_cast<int>(shapes.size()) + 1) + u16(static_cast<int>(ranges.size()));
        for (const auto &r : ranges) out += u16(r.first) + u16(r.second);
        uint32_t offset = static_cast<uint32_t>(out.size() + 8 * (shapes.size() + 1));
        out += u16(infoCode) + u16(static_cast<int>(info.size())) + u32(offset);
        offset += static_cast<uint32_t>(info.size());
        for (const Shape &s : shapes) {
            out += u16(s.number) + u16(static_cast<int>(s.definition.size())) + u32(offset);
            offset += static_cast<uint32_t>(s.definition.size());
        }
        out += info;
        for (const Shape &s : shapes) out += s.definition;
        return out;
    }
};

// A font file in a temporary folder of the test.
class FontFiles {
public:
    std::string write(const std::string &name, const std::string &contents)
    {
        return dir_.write(name, contents);
    }
    // Loads the bytes as a font; the result of shxLoadFont.
    int load(const std::string &contents, ShxFont *font, long *errorPos = nullptr)
    {
        long pos = 0;
        return shxLoadFont(write("font.shx", contents).c_str(), font, errorPos ? errorPos : &pos);
    }
    const std::string &dir() const { return dir_.path(); }

private:
    vtsupport::TempDir dir_{"shx"};
};

// The code words of character c up to and including its first end instruction, read
// instruction by instruction so that an operand of 0 is not taken for the end.
inline std::vector<int> codeOf(const ShxFont &font, int c)
{
    std::vector<int> words;
    if (!font.index || font.index[c] < 0) return words;
    const int16_t *w = font.code + font.index[c];
    auto take = [&](int n) {
        for (int i = 0; i < n; ++i) words.push_back(*w++);
    };
    for (;;) {
        const int word = *w;
        take(1);
        if (word == 0) break;
        if (word >= 16 || word == -1 || word == -2 || word == -5 || word == -6) continue;
        if (word == -3 || word == -4) take(1);
        else if (word == -7) {
            take(1);
            if (words.back() == 0) take(6);
        } else if (word == -8) take(2);
        else if (word == -9) take(1), take(2 * words.back());
        else if (word == -12) take(3);
        else if (word == -13) take(1), take(3 * words.back());
        else break;  // not an instruction: the reader never stores one
    }
    return words;
}

// A loaded font freed at the end of the test.
struct LoadedFont {
    ShxFont font{};
    ~LoadedFont() { shxFreeFont(&font); }
};

}  // namespace shxtest
