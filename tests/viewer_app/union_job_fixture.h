// The union tool's job for the viewer's tests: a paint, a scratch and a paint layer of filled
// squares in inches, its aperture file, and the run log's lines.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace uniontest {

// A filled square (x1, y1)-(x2, y2) in 1/10000 inch.
inline std::string square(int x1, int y1, int x2, int y2)
{
    std::ostringstream s;
    s << "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\nG36*\nX" << x1 << "Y" << y1 << "D02*\nX" << x2
      << "Y" << y1 << "D01*\nX" << x2 << "Y" << y2 << "D01*\nX" << x1 << "Y" << y2 << "D01*\nX" << x1 << "Y"
      << y1 << "D01*\nG37*\nM02*\n";
    return s.str();
}

inline const char *const APERTURES =
    "APTUNITS inch\nFORMAT 2.4\nSUPPRESS LEADING on\nABSOLUTE on\nCIRANG 360\n"
    "ARCRES 5.0\nFLASH on\nTUNIT inch\n"
    "D10 0.0100000 d Round 0.0100000 0.0100000\n";

// x.job in dir with x.apt: layer 1 paint a.gbr, layer 2 scratch b.gbr, layer 3 paint c.gbr.
inline void writeJob(const vtsupport::TempDir &dir, const std::string &a, const std::string &b,
                     const std::string &c)
{
    vtsupport::writeFile(dir.file("x.job"), "[General]\nlayers=layer1,layer2,layer3\naptfile=x.apt\n\n"
                                            "[layer1]\nlayer=1,a.gbr\nveltolopt=ON,P,255,0,0\n\n"
                                            "[layer2]\nlayer=2,b.gbr\nveltolopt=ON,S,0,0,255\n\n"
                                            "[layer3]\nlayer=3,c.gbr\nveltolopt=ON,P,0,255,0\n");
    vtsupport::writeFile(dir.file("x.apt"), APERTURES);
    vtsupport::writeFile(dir.file("a.gbr"), a);
    vtsupport::writeFile(dir.file("b.gbr"), b);
    vtsupport::writeFile(dir.file("c.gbr"), c);
}

// A text's lines without their line ends.
inline std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

}  // namespace uniontest
