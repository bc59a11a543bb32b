// shxcomp: the build's font compiler, run on the build machine.
//
//   shxcomp <source.shp> <font.shx>        compiles shape source text into a normal font
//   shxcomp -hershey <glyphs.jhf> <source.shp>
//                                          writes the shape source of a Hershey glyph file
//
// Shape source: a line "*number,length[,name]" opens a shape; its bytes follow on one or more
// lines, separated by commas, in decimal (with a sign) or in hexadecimal after a leading 0
// ("012" is 18); parentheses round a "(dx,dy)" pair are only for the eye; ';' starts a
// comment. length counts the bytes, the final 0 included. Shape 0 is the font information:
// above, below, modes and 0.
//
// Hershey glyphs: glyph i of the file is character 32 + i. Coordinates are letters less 'R'
// with y down; the first pair of a glyph is its left and right margin, " R" lifts the pen.
// A glyph is drawn from the left margin on the baseline (the common foot of the capitals),
// each stroke reached by a pen-up move, and ends with a pen-up move to its advance.
//
// The output depends on the input only, so the font is the same on every build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char FONT_HEADER[] = "velto stroke font 1.0\r\n\x1a";

struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string &where, int line, const std::string &message)
{
    throw Failure{where + (line > 0 ? ":" + std::to_string(line) : "") + ": " + message};
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path, 0, "cannot be read");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) fail(path, 0, "cannot be written");
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string trim(const std::string &s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// A number of the source: decimal, or hexadecimal after a leading 0; a sign may lead.
bool parseNumber(std::string s, long *out)
{
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s = trim(s.substr(1));
    }
    if (s.empty()) return false;
    const int base = s.size() > 1 && s[0] == '0' ? 16 : 10;
    long v = 0;
    for (char c : s) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        v = v * base + digit;
        if (v > 0xFFFFF) return false;
    }
    *out = negative ? -v : v;
    return true;
}

struct Shape {
    long number;
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Shape> parseSource(const std::string &path, const std::string &text)
{
    std::vector<Shape> shapes;
    std::set<long> numbers;
    size_t declared = 0;
    int shapeLine = 0;
    const std::vector<std::string> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        std::string line = lines[i];
        const size_t comment = line.find(';');
        if (comment != std::string::npos) line.erase(comment);
        line = trim(line);
        if (line.empty()) continue;
        const bool open = !shapes.empty() && shapes.back().bytes.size() < declared;
        if (line[0] == '*') {
            if (open) fail(path, shapeLine, "shape has fewer bytes than its length");
            const size_t c1 = line.find(',');
            if (c1 == std::string::npos) fail(path, lineNo, "shape line needs a number and a length");
            const size_t c2 = line.find(',', c1 + 1);
            Shape s;
            long length;
            if (!parseNumber(line.substr(1, c1 - 1), &s.number) || s.number < 0 || s.number > 0xFFFF)
                fail(path, lineNo, "bad shape number");
            if (!parseNumber(line.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1),
                             &length) ||
                length < 1 || length > 0xFFFF - 256)
                fail(path, lineNo, "bad shape length");
            if (c2 != std::string::npos) s.name = trim(line.substr(c2 + 1));
            if (!numbers.insert(s.number).second) fail(path, lineNo, "shape number defined twice");
            declared = static_cast<size_t>(length);
            shapeLine = lineNo;
            shapes.push_back(s);
            continue;
        }
        if (!open)
            fail(path, lineNo,
                 shapes.empty() ? "bytes before the first shape line" : "bytes beyond the shape's length");
        std::string item;
        std::vector<std::string> items;
        std::istringstream in(line);
        while (std::getline(in, item, ',')) items.push_back(item);
        for (std::string &it : items) {
            std::string bare;
            for (char c : it)
                if (c != '(' && c != ')') bare += c;
            long v;
            if (!parseNumber(bare, &v) || v < -128 || v > 255)
                fail(path, lineNo, "bad byte \"" + trim(it) + "\"");
            Shape &s = shapes.back();
            if (s.bytes.size() >= declared) fail(path, lineNo, "more bytes than the shape's length");
            s.bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        }
    }
    if (!shapes.empty() && shapes.back().bytes.size() < declared)
        fail(path, shapeLine, "shape has fewer bytes than its length");
    for (const Shape &s : shapes)
        if (s.bytes.empty() || s.bytes.back() != 0)
            fail(path, 0, "shape " + std::to_string(s.number) + " does not end with 0");
    return shapes;
}

void putU16(std::string &out, long v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// The normal-font layout: header text, first and last shape number and the shape count, the
// index (number, definition length), then the definitions in index order, the font
// information first. A character's name would be read as its first instructions, so only the
// font information keeps its name.
std::string compileFont(const std::string &path, const std::vector<Shape> &shapes)
{
    const Shape *info = nullptr;
    long last = 0;
    for (const Shape &s : shapes) {
        if (s.number == 0) info = &s;
        last = std::max(last, s.number);
    }
    if (!info) fail(path, 0, "the font information (shape 0) is missing");
    if (info->bytes.size() != 4) fail(path, 0, "the font information holds above, below, modes and 0");
    std::vector<const Shape *> order{info};
    for (const Shape &s : shapes)
        if (&s != info) order.push_back(&s);

    std::string out(FONT_HEADER, sizeof FONT_HEADER - 1);
    putU16(out, 0);
    putU16(out, last);
    putU16(out, static_cast<long>(order.size()));
    std::string definitions;
    for (const Shape *s : order) {
        std::string def = s == info ? s->name : "";
        def += '\0';
        def.append(s->bytes.begin(), s->bytes.end());
        if (def.size() > 0xFFFF) fail(path, 0, "shape " + std::to_string(s->number) + " is too long");
        putU16(out, s->number);
        putU16(out, static_cast<long>(def.size()));
        definitions += def;
    }
    return out + definitions;
}

// ---- Hershey glyphs ------------------------------------------------------------------------

struct Glyph {
    int number;
    int left, right;
    std::vector<std::vector<std::pair<int, int>>> strokes;  // Hershey coordinates, y down
};

std::vector<Glyph> parseHershey(const std::string &path, const std::string &text)
{
    std::vector<Glyph> glyphs;
    const std::vector<std::string> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        if (trim(lines[i]).empty()) continue;
        if (lines[i].size() < 10) fail(path, lineNo, "glyph line too short");
        // Both numbers are decimal, right-aligned in their columns.
        auto decimal = [&](size_t at, size_t width, const char *what) {
            const std::string t = trim(lines[i].substr(at, width));
            char *end = nullptr;
            const long v = std::strtol(t.c_str(), &end, 10);
            if (t.empty() || *end || v < 0) fail(path, lineNo, std::string("bad ") + what);
            return v;
        };
        const long number = decimal(0, 5, "glyph number");
        const long count = decimal(5, 3, "vertex count");
        if (count < 1) fail(path, lineNo, "a glyph needs its margins");
        std::string data = lines[i].substr(8);
        while (data.size() < static_cast<size_t>(2 * count) && i + 1 < lines.size()) data += lines[++i];
        if (data.size() != static_cast<size_t>(2 * count))
            fail(path, lineNo, "glyph data does not match its vertex count");
        Glyph g;
        g.number = static_cast<int>(number);
        g.left = data[0] - 'R';
        g.right = data[1] - 'R';
        g.strokes.emplace_back();
        for (size_t k = 2; k < data.size(); k += 2) {
            if (data[k] == ' ' && data[k + 1] == 'R') {
                g.strokes.emplace_back();
                continue;
            }
            g.strokes.back().push_back({data[k] - 'R', data[k + 1] - 'R'});
        }
        glyphs.push_back(g);
    }
    if (glyphs.empty()) fail(path, 0, "no glyphs");
    if (glyphs.size() > 256 - 32) fail(path, 0, "more glyphs than characters 32 to 255");
    return glyphs;
}

// Writes the bytes of a glyph's shape in source form, a few items a line.
struct SourceLine {
    std::string text;
    std::string line;
    size_t bytes = 0;
    void item(const std::string &s, size_t n)
    {
        if (!line.empty() && line.size() + s.size() > 100) {
            text += line + ",\n";
            line.clear();
        } else if (!line.empty()) {
            line += ",";
        }
        line += s;
        bytes += n;
    }
    void byte(int v) { item(std::to_string(v), 1); }
    void pair(const std::string &where, int dx, int dy)
    {
        if (dx < -128 || dx > 127 || dy < -128 || dy > 127) fail(where, 0, "a step does not fit a byte");
        item("(" + std::to_string(dx) + "," + std::to_string(dy) + ")", 2);
    }
};

std::string hersheySource(const std::string &path, const std::vector<Glyph> &glyphs)
{
    // The baseline is where most capitals end; above reaches their top, below the lowest
    // descender of the small letters.
    std::map<int, int> feet;
    int capTop = 1 << 20, descender = -(1 << 20);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const int c = static_cast<int>(i) + 32;
        int top = 1 << 20, foot = -(1 << 20);
        for (const auto &s : glyphs[i].strokes)
            for (const auto &p : s) {
                top = std::min(top, p.second);
                foot = std::max(foot, p.second);
            }
        if (top > foot) continue;
        if (c >= 'A' && c <= 'Z') {
            feet[foot]++;
            capTop = std::min(capTop, top);
        }
        if (c >= 'a' && c <= 'z') descender = std::max(descender, foot);
    }
    if (feet.empty()) fail(path, 0, "no capitals to find the baseline by");
    int baseline = feet.begin()->first;
    for (const auto &f : feet)
        if (f.second > feet[baseline]) baseline = f.first;
    const int above = baseline - capTop;
    const int below = std::max(0, descender - baseline);
    if (above < 1 || above > 255 || below > 255) fail(path, 0, "font extents do not fit a byte");

    std::string stem = path.substr(path.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find('.'));
    std::string out = "; Shape source of the Hershey glyphs of " + stem +
                      ", made by shxcomp -hershey.\n; Character c is glyph c - 32 of the file.\n";
    out += "*0,4,Hershey " + stem + "\n" + std::to_string(above) + "," + std::to_string(below) + ",0,0\n";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph &g = glyphs[i];
        const std::string where = path + ": glyph " + std::to_string(g.number);
        SourceLine src;
        int px = 0, py = 0;
        auto at = [&](const std::pair<int, int> &p) {
            return std::pair<int, int>{p.first - g.left, baseline - p.second};
        };
        for (const auto &stroke : g.strokes) {
            if (stroke.empty()) continue;
            const auto start = at(stroke[0]);
            src.byte(2);
            src.byte(8);
            src.pair(where, start.first - px, start.second - py);
            src.byte(1);
            px = start.first;
            py = start.second;
            std::vector<std::pair<int, int>> steps;
            for (size_t k = 1; k < stroke.size(); ++k) {
                const auto q = at(stroke[k]);
                if (q.first == px && q.second == py) continue;  // a repeated point draws nothing
                steps.push_back({q.first - px, q.second - py});
                px = q.first;
                py = q.second;
            }
            if (steps.size() == 1) {
                src.byte(8);
                src.pair(where, steps[0].first, steps[0].second);
            } else if (steps.size() > 1) {
                src.byte(9);
                for (const auto &s : steps) src.pair(where, s.first, s.second);
                src.pair(where, 0, 0);
            }
        }
        src.byte(2);
        src.byte(8);
        src.pair(where, g.right - g.left - px, -py);
        src.byte(0);
        out += "*" + std::to_string(i + 32) + "," + std::to_string(src.bytes) + ",h" +
               std::to_string(g.number) + "\n";
        out += src.text + src.line + "\n";
    }
    return out;
}

int usage()
{
    std::fputs("usage: shxcomp <source.shp> <font.shx>\n       shxcomp -hershey <glyphs.jhf> <source.shp>\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        if (argc == 4 && std::strcmp(argv[1], "-hershey") == 0) {
            const std::string text = readAll(argv[2]);
            writeAll(argv[3], hersheySource(argv[2], parseHershey(argv[2], text)));
            return 0;
        }
        if (argc == 3 && argv[1][0] != '-') {
            const std::string text = readAll(argv[1]);
            writeAll(argv[2], compileFont(argv[1], parseSource(argv[1], text)));
            return 0;
        }
        return usage();
    } catch (const Failure &f) {
        std::fprintf(stderr, "shxcomp: %s\n", f.message.c_str());
        return 1;
    }
}
