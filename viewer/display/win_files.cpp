// The pieces the polygon-window and step-and-repeat window editors share: their files' line
// reader and coordinate conversions, the write-failure report, the dialog placement and the
// outline drawing.
#include "viewer/display/win_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/app_services.h"
#include "common/filestream.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/files.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/display/poly_windows.h"
#include "viewer/display/view_window.h"

namespace {

// Bytes asked for per read (65536). This does not limit line length, because next() joins the
// pieces of a line that spans several chunks.
constexpr DWORD WIN_READ_CHUNK = 1 << 16;

}  // namespace

// A null path acts like a file that did not open: ok() is false and next() returns false at once.
WinLineReader::WinLineReader(const char *path) : fs_(path ? fsOpen(path, "rb") : nullptr) {}

WinLineReader::~WinLineReader()
{
    if (fs_) fsClose(fs_);
}

// Serves lines out of buffer_ from pos_ and refills it when no LF is left. A tail without an LF is
// moved into line before the refill, so a line cut by a chunk boundary comes out whole.
bool WinLineReader::next(std::string &line)
{
    line.clear();
    if (!fs_) return false;
    for (;;) {
        const size_t lf = buffer_.find('\n', pos_);
        if (lf != std::string::npos) {
            line.append(buffer_, pos_, lf - pos_);
            pos_ = lf + 1;
            return true;
        }
        line.append(buffer_, pos_, std::string::npos);
        buffer_.clear();
        pos_ = 0;
        // A last line without an LF is still delivered: "a\nb" gives "a", then "b", then false. An
        // empty remainder after a final LF is not a line.
        if (eof_) return !line.empty();
        buffer_.resize(WIN_READ_CHUNK);
        const DWORD n = fsRead(fs_, buffer_.data(), WIN_READ_CHUNK);
        buffer_.resize(n);
        if (n == 0) eof_ = true;
    }
}

bool winLineBlank(const std::string &line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || (c >= 9 && c <= 13); });
}

// Null or a word without leading digits gives 0. strtoll saturates at the 64-bit limits and the
// clamp narrows that, so "99999999999" gives 2147483647.
int winParseInt(const char *word)
{
    if (!word) return 0;
    errno = 0;
    const long long v = std::strtoll(word, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Leaves *out untouched on failure, so a caller must test the result before using the value.
bool winUserToDb(const char *word, int32_t *out)
{
    if (!word || !*word) return false;
    char *end = nullptr;
    const double v = std::strtod(word, &end);
    // The last word of a split runs to the end of the line: the number may be followed by
    // white space and more words, but not by other characters.
    if (end == word || (*end && *end != ' ' && !(*end >= 9 && *end <= 13))) return false;
    const double db = v * gDbPerUserUnit;
    // strtod also accepts "inf" and "nan", and a large number can overflow in the product. NaN
    // would pass the range test below, since both comparisons are false for it.
    if (!std::isfinite(db)) return false;
    // Rounding the magnitude keeps the two signs symmetric: 2.5 becomes 3 and -2.5 becomes -3,
    // where floor(db + 0.5) alone would give -2.
    const double r = db < 0 ? -std::floor(-db + 0.5) : std::floor(db + 0.5);
    // Tested while still a double, because converting an out-of-range double to an integer is
    // undefined.
    if (r < INT32_MIN || r > INT32_MAX) return false;
    *out = static_cast<int32_t>(r);
    return true;
}

// A zero scale returns the database value unscaled instead of dividing by zero.
double winDbToUser(int32_t value) { return gDbPerUserUnit ? double(value) / gDbPerUserUnit : double(value); }

void winReportWriteFailure(const char *path)
{
    DeleteFileA(path);
    char text[APP_PATH_MAX + 64];
    std::snprintf(text, sizeof text, "Error: Failure to write\r\n\r\n%s", path);
    MessageBoxA(gMainWnd, text, "Velto", MB_OK | MB_ICONSTOP);
}

void winPlaceAtView(HWND dialog)
{
    RECT d{}, v{};
    if (!GetWindowRect(dialog, &d) || !gViewHwnd || !GetWindowRect(gViewHwnd, &v)) return;
    const int dw = d.right - d.left, dh = d.bottom - d.top;
    const int vw = v.right - v.left;
    // With a view from 100 to 900 and a dialog 300 wide, x is 100 + 800 - 300 = 600. A view
    // narrower than the dialog aligns the left edges instead.
    int x = vw < dw ? v.left : v.left + vw - dw;
    int y = v.top;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (x >= sw) x = sw - dw;
    if (y >= sh) y = sh - dh;
    SetWindowPos(dialog, HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The coordinates are read as signed, since a captured mouse can report positions left of or above
// the client area. Without any device context the client pixels are returned unconverted.
POINT winClickPoint(HDC viewDc, LPARAM position)
{
    POINT p{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    if (viewDc) {
        DPtoLP(viewDc, &p, 1);
    } else if (gViewHwnd) {
        HDC dc = viewGetDC(gViewHwnd, HDC{}, nullptr);
        if (dc) {
            DPtoLP(dc, &p, 1);
            ReleaseDC(gViewHwnd, dc);
        }
    }
    return p;
}

bool winDefineDeleteBoxes(HWND dialog, int id, int defineId, int deleteId, int *state)
{
    if (!IsDlgButtonChecked(dialog, id)) return false;
    const int other = id == defineId ? deleteId : defineId;
    // The other box is unchecked before its command is sent, so a handler that calls this function
    // again for it returns at the first test. *state is written afterwards, so the box just
    // checked has the last word.
    if (IsDlgButtonChecked(dialog, other)) {
        CheckDlgButton(dialog, other, BST_UNCHECKED);
        SendMessageA(dialog, WM_COMMAND, WPARAM(other), 0);
    }
    *state = id == defineId ? 1 : 2;
    return id == defineId;
}

// xorBand takes no arguments, so it must draw from the same variables that anchor and current
// refer to. The first call has to repeat the band exactly as last drawn, which is why current
// changes only between the two calls.
void winRubberMove(POINT &anchor, POINT &current, int state, HDC viewDc, LPARAM position, void (*xorBand)())
{
    if (state != 1) return;
    if (anchor.x == WIN_NO_ANCHOR && anchor.y == WIN_NO_ANCHOR) anchor = current;
    xorBand();
    current = winClickPoint(viewDc, position);
    xorBand();
}
