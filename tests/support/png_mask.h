// A picture of an outside renderer (white on black) read as a mask of lit pixels, for the
// tests that compare two renders of one frame. The test links libpng.
#pragma once

#include <png.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vtsupport {

struct Mask {
    int width = 0, height = 0;
    std::vector<bool> on;  // row by row, lit where the grey is above the middle
    bool at(int x, int y) const { return on[size_t(y) * size_t(width) + size_t(x)]; }
};

inline bool loadMask(const std::string &path, Mask *m)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_GRAY;
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    m->width = static_cast<int>(image.width);
    m->height = static_cast<int>(image.height);
    m->on.resize(px.size());
    for (size_t k = 0; k < px.size(); k++) m->on[k] = px[k] > 127;
    return true;
}

// A picture against the wanted one (`want` at each pixel, of the same frame) on the pixels
// more than `margin` pixels away from every edge of the wanted picture.
struct MaskAgreement {
    long compared = 0, differ = 0, lit = 0;  // lit: wanted lit among the compared
};

inline MaskAgreement maskAgreementAwayFromEdges(const Mask &m, const std::function<bool(int, int)> &want,
                                                int margin = 2)
{
    MaskAgreement a;
    for (int y = margin; y < m.height - margin; ++y)
        for (int x = margin; x < m.width - margin; ++x) {
            const bool w = want(x, y);
            bool edge = false;
            for (int dy = -margin; dy <= margin && !edge; ++dy)
                for (int dx = -margin; dx <= margin && !edge; ++dx) edge = want(x + dx, y + dy) != w;
            if (edge) continue;
            ++a.compared;
            a.lit += w;
            a.differ += m.at(x, y) != w;
        }
    return a;
}

}  // namespace vtsupport
