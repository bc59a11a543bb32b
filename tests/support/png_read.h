// Reads an 8-bit RGB PNG (as the surfaces are saved) into 0x00RRGGBB pixels, top row first.
// For tests that link libpng (PNG::PNG).
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vtsupport {

inline bool readPng(const std::string &path, int *w, int *h, std::vector<uint32_t> *out)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    *w = int(png_get_image_width(png, info));
    *h = int(png_get_image_height(png, info));
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    std::vector<png_byte> row(size_t(*w) * 3);
    out->clear();
    for (int y = 0; y < *h; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < *w; ++x)
            out->push_back((uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2]);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

}  // namespace vtsupport
