// The large RS-274X layer of the opening benchmarks and of the abort test: 2,000,000 flashes
// of four apertures in runs of 20,000 and 200,000 draws in chains of ten, inch, 2.4 format,
// about 45 MB.
// Deterministic, so that every run reads the same bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vtbench {

struct BigLayer {
    int64_t bytes = 0;
    int64_t flashes = 0;
    int64_t draws = 0;
};

constexpr int BIG_LAYER_FLASHES = 2000000;
constexpr int BIG_LAYER_FLASH_RUN = 20000;
constexpr int BIG_LAYER_DRAWS = 200000;

// Writes the layer to path; false when it cannot be written.
inline bool writeBigLayer(const std::string &path, BigLayer *out = nullptr)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    BigLayer layer;
    std::string text = "G04 generated large layer*\n%FSLAX24Y24*%\n%MOIN*%\n"
                       "%ADD10C,0.0100*%\n%ADD11R,0.0200X0.0300*%\n%ADD12O,0.0250X0.0150*%\n"
                       "%ADD13C,0.0080*%\n%LPD*%\nG01*\n";
    unsigned seed = 20261227u;
    auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % range);
    };
    char line[64];
    bool ok = true;
    auto flush = [&] {
        ok = ok && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        layer.bytes += int64_t(text.size());
        text.clear();
    };
    // A 20 x 15 inch board 10 inches from the origin: every coordinate has six digits.
    for (int run = 0; run < BIG_LAYER_FLASHES / BIG_LAYER_FLASH_RUN; ++run) {
        std::snprintf(line, sizeof line, "D%d*\n", 10 + run % 4);
        text += line;
        for (int k = 0; k < BIG_LAYER_FLASH_RUN; ++k) {
            std::snprintf(line, sizeof line, "X%dY%dD03*\n", 100000 + next(200000), 100000 + next(150000));
            text += line;
        }
        layer.flashes += BIG_LAYER_FLASH_RUN;
        flush();
    }
    text += "D10*\n";
    constexpr int CHAIN = 10;
    for (int k = 0; k < BIG_LAYER_DRAWS / CHAIN; ++k) {
        int x = 110000 + next(180000), y = 110000 + next(130000);
        std::snprintf(line, sizeof line, "X%dY%dD02*\n", x, y);
        text += line;
        for (int d = 0; d < CHAIN; ++d) {
            x += next(2000) - 1000;
            y += next(2000) - 1000;
            std::snprintf(line, sizeof line, "X%dY%dD01*\n", x, y);
            text += line;
        }
        layer.draws += CHAIN;
        if (text.size() > (1u << 20)) flush();
    }
    text += "M02*\n";
    flush();
    ok = std::fclose(f) == 0 && ok;
    if (out) *out = layer;
    return ok;
}

}  // namespace vtbench
