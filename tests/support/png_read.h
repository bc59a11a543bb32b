// Reading a PNG file back as 8-bit RGB pixels, for tests that look at pictures our programs
// or outside tools wrote. Needs libpng (link PNG::PNG).
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vtsupport {

struct PngPicture {
    int width = 0, height = 0;
    int colorType = -1, bitDepth = 0;  // as stored in the file
    std::vector<uint32_t> rgb;         // 0xRRGGBB, rows top down
    bool samePixels(const PngPicture &o) const
    {
        return width == o.width && height == o.height && rgb == o.rgb;
    }
};

// Any PNG (palette, grey, alpha and 16-bit ones expanded or stripped); false when it cannot
// be read.
inline bool readPng(const std::string &path, PngPicture *out)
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
    out->colorType = png_get_color_type(png, info);
    out->bitDepth = png_get_bit_depth(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    out->width = int(png_get_image_width(png, info));
    out->height = int(png_get_image_height(png, info));
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    out->rgb.assign(size_t(out->width) * size_t(out->height), 0);
    for (int y = 0; y < out->height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < out->width; ++x)
            out->rgb[size_t(y) * out->width + x] =
                (uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

// An 8-bit RGB picture as the surfaces are saved (false for any other kind): its size and
// 0x00RRGGBB pixels, top row first.
inline bool readPng(const std::string &path, int *w, int *h, std::vector<uint32_t> *out)
{
    PngPicture p;
    if (!readPng(path, &p) || p.colorType != PNG_COLOR_TYPE_RGB || p.bitDepth != 8) return false;
    *w = p.width;
    *h = p.height;
    *out = std::move(p.rgb);
    return true;
}

}  // namespace vtsupport
