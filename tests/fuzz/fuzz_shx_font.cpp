// Fuzz target of the shape font reader and the stroke interpreter: each input is loaded as a
// font file; a font that loads runs every character into a small list, so that a list that
// runs full is exercised too. The sanitizers report what goes wrong; the list must stay
// within its room and end with its end marker.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "viewer/display/shx_font.h"
#include "viewer/display/shx_strokes.h"

namespace {

void checkList(const std::vector<int32_t> &list, int capacity)
{
    for (int i = 0; i <= capacity + 2; ++i)
        if (list[i] == SHX_STROKES_END) return;
    std::abort();  // no end marker within the room
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = vtfuzz::writeInput("input.shx", data, size);
    if (path.empty()) return 0;
    ShxFont font{};
    long pos = 0;
    gShxQuiet = 1;
    if (shxLoadFont(path.c_str(), &font, &pos) == SHX_LOAD_OK) {
        constexpr int capacity = 600;
        std::vector<int32_t> list(capacity + 3, 0x5A5A5A5A);
        int32_t mx, my;
        if (shxIsCharIndexed(&font)) {
            std::string text;
            for (int c = 1; c < 256; ++c) text += static_cast<char>(c);
            for (int c = 1; c < 256; ++c) {
                const char one[2] = {static_cast<char>(c), 0};
                shxTextToStrokes(one, font.code, font.index, list.data(), capacity, &mx, &my);
                checkList(list, capacity);
            }
            shxTextToStrokes(text.c_str(), font.code, font.index, list.data(), capacity, &mx, &my);
            checkList(list, capacity);
        } else {
            std::vector<uint16_t> text;
            for (int i = 0; i < font.bigCount; ++i) text.push_back(font.bigCodes[i]);
            text.push_back(0);
            for (int extended = 0; extended < 2; ++extended) {
                shxBigTextToStrokes(text.data(), &font, nullptr, list.data(), capacity, &mx, &my, extended);
                checkList(list, capacity);
            }
        }
    }
    shxFreeFont(&font);
    unlink(path.c_str());
    return 0;
}
