// The labels found in a picture of the viewer on the board fixture, through label_marks.py
// beside this file (Debian's python3 with its imaging library).
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/viewer_app_net/python_peer.h"

namespace nettest {

struct LabelMarks {
    std::vector<int> black;               // black pixels around each point
    std::vector<std::pair<int, int>> at;  // the pixel of each point
    int left = 0, right = 0, width = 0;   // the outline's edges, the picture's width
    bool read = false;                    // false: no picture, or it could not be read
};

inline bool imagingInstalled()
{
    return pythonInstalled() && vtsupport::runTool({PYTHON, "-c", "import PIL.Image"}, "/dev/null") == 0;
}

// points: "x,y" in inches; scratch: a file for the script's output.
inline LabelMarks labelMarks(const std::string &picture, const std::vector<std::string> &points,
                             const std::string &scratch)
{
    LabelMarks m;
    std::vector<std::string> argv = {
        PYTHON, std::string(VELTO_TEST_SOURCE_DIR) + "/tests/viewer_app_net/label_marks.py", picture};
    argv.insert(argv.end(), points.begin(), points.end());
    if (vtsupport::runTool(argv, scratch) != 0) return m;
    std::istringstream in(vtsupport::readFile(scratch));
    for (size_t i = 0; i < points.size(); ++i) {
        int n = 0, x = 0, y = 0;
        if (!(in >> n >> x >> y)) return m;
        m.black.push_back(n);
        m.at.push_back({x, y});
    }
    m.read = bool(in >> m.left >> m.right >> m.width);
    return m;
}

}  // namespace nettest
