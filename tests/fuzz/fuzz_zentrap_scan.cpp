// Fuzz target of zentrap's scanner: each input is scanned as one file's bytes and every
// aperture it defines is turned into outlines (with the exact Boolean union when the first
// byte is odd, with a sagitta bound when its second bit is set). The same bytes must give
// the same scan twice, and the outlines must be finite.
#include <cmath>
#include <cstdint>
#include <string>

#include "siblings/zentrap/zentrap.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

uint64_t digest(const ZtFileScan &s, bool ok, const std::string &error)
{
    vtfuzz::Digest d;
    d.value(ok);
    d.text(error);
    for (int v :
         {int(s.hasFormat), int(s.hasUnits), s.intDigits, s.decDigits, s.yIntDigits, s.yDecDigits,
          int(s.suppressLeading), int(s.suppressTrailing), int(s.absolute), int(s.metric), int(s.negative)})
        d.value(v);
    for (const ZtApertureDef &a : s.apertures) {
        d.value(a.dcode);
        d.text(a.templateName);
        for (double p : a.params) d.value(p);
        d.value(a.offset);
    }
    for (const ZtMacro &m : s.macros) {
        d.text(m.name);
        for (const std::string &t : m.statements) d.text(t);
    }
    for (const ZtPart &p : s.parts) {
        d.value(p.offset);
        d.value(p.clear);
    }
    for (const std::string &w : s.warnings) d.text(w);
    return d.h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    ZtFileScan first, second;
    std::string e1, e2;
    bool ok1 = ztScanData(bytes, &first, &e1);
    bool ok2 = ztScanData(bytes, &second, &e2);
    if (digest(first, ok1, e1) != digest(second, ok2, e2)) vtfuzz::fail("two scans of the same bytes differ");
    if (!ok1) return 0;
    uint8_t flags = size > 0 ? data[0] : 0;
    ZtArcSettings arc;
    if (flags & 2) arc.arcSag = 0.0001;
    int shapes = 0;
    for (const ZtApertureDef &def : first.apertures) {
        if (++shapes > 64) break;
        std::vector<ZtContour> out;
        std::string error;
        if (!ztShapeOutlines(def, first.macros, arc, flags & 1, &out, &error)) continue;
        for (const ZtContour &c : out)
            for (const auto &[x, y] : c.points)
                if (!std::isfinite(x) || !std::isfinite(y)) vtfuzz::fail("an outline point is not finite");
        ztOutlineText(out, first.decDigits);
    }
    return 0;
}
