// The about box base class of the film merge tool: placeholder texts filled from the
// module's version block (registered by the program, since files here carry no version
// resource) and from the memory status, and the click effect that zooms a bitmap in with
// exclusive-or drawing.
#include "filmmerge/flm_about.h"

#include "platform/gdi/gdi.h"
#include "platform/sys/memory.h"
#include "platform/sys/process.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

namespace {

// Fills an about box from a registered version block and plays a click effect on it. Programs
// register a block per module; when the dialog opens, placeholder texts in its title and child
// controls are replaced from that block, and memory figures are filled in on painting. A click
// blackens the client area and a timer then draws the bitmap by exclusive-or, until another click
// repaints the box. The map sits inside a function so that it exists at its first use, even if a
// block is registered during static initialisation.
std::map<uint32_t, FlmVersionBlock> &versionBlocks()
{
    static std::map<uint32_t, FlmVersionBlock> blocks;
    return blocks;
}

constexpr UINT_PTR EFFECT_TIMER = 1;
constexpr int EFFECT_LAST_STEP = 2;

std::string windowText(HWND hwnd)
{
    int n = GetWindowTextLengthA(hwnd);
    // One character more than the length leaves room for the terminator that GetWindowTextA
    // writes; the resize then cuts the string at that terminator.
    std::string s((size_t)(n > 0 ? n : 0) + 1, '\0');
    GetWindowTextA(hwnd, s.data(), n + 1);
    s.resize(std::strlen(s.c_str()));
    return s;
}

}  // namespace

void flmRegisterVersionBlock(HINSTANCE module, const FlmVersionBlock &block)
{
    // Registering a module again replaces its earlier block.
    versionBlocks()[module.id] = block;
}

bool flmGetVersionBlock(HINSTANCE module, FlmVersionBlock *block)
{
    auto it = versionBlocks().find(module.id);
    if (it == versionBlocks().end()) return false;
    // A null block pointer turns the call into a mere test for registration.
    if (block) *block = it->second;
    return true;
}

// Keys are separated by white space and their values joined by single spaces. An unknown key adds
// an empty value but keeps its separator, so "A B C" without B gives two spaces between the
// values. Null keys give an empty string.
std::string flmAboutJoinKeys(const FlmVersionBlock &block, const char *keys)
{
    std::istringstream in(keys ? keys : "");
    std::string key, joined;
    bool first = true;
    while (in >> key) {
        auto it = block.strings.find(key);
        if (!first) joined += ' ';
        joined += it == block.strings.end() ? std::string() : it->second;
        first = false;
    }
    return joined;
}

// The high number holds major and minor version, the low one month * 100 + day above the year.
// 0x00020005 with 1123 and 1998 gives "v2.05 (11/23/1998)".
std::string flmAboutVersionLine(const std::string &productName, DWORD high, DWORD low)
{
    char line[256];
    int dateWord = HIWORD(low);
    std::snprintf(line, sizeof line, "%s v%d.%02d (%d/%02d/%d)", productName.c_str(), (int)HIWORD(high),
                  (int)LOWORD(high), dateWord / 100, dateWord % 100, (int)LOWORD(low));
    return line;
}

BEGIN_MESSAGE_MAP(CAboutBox, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
END_MESSAGE_MAP()

CAboutBox::CAboutBox(UINT templateId, CWnd *parent)
    : CDialog(templateId, parent), m_module(AfxGetInstanceHandle())
{
}

CAboutBox::CAboutBox(const char *templateName, CWnd *parent)
    : CDialog(templateName, parent), m_module(AfxGetInstanceHandle())
{
}

void CAboutBox::DoDataExchange(CDataExchange *dx) { CDialog::DoDataExchange(dx); }

BOOL CAboutBox::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterWindow();
    // Must run once per window: it appends the product name to the title, so a second run would
    // append it again.
    FillVersionText();
    m_effectRunning = FALSE;
    if (m_timerId) KillTimer(m_timerId);
    m_timerId = 0;
    SetForegroundWindow();
    return TRUE;
}

// Packs the module file's modification date in the layout that flmAboutVersionLine takes apart: 23
// November 1998 becomes 1123 in the high word and 1998 in the low word. Returns 0 when the path or
// the date cannot be had.
DWORD CAboutBox::GetFileDate() const
{
    char path[1024];
    if (!GetModuleFileNameA(HMODULE(m_module.id), path, sizeof path)) return 0;
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    std::tm local{};
    time_t t = st.st_mtime;
    if (!localtime_r(&t, &local)) return 0;
    DWORD monthDay = (DWORD)((local.tm_mon + 1) * 100 + local.tm_mday);
    return (monthDay << 16) | (DWORD)(local.tm_year + 1900);
}

void CAboutBox::FillVersionText()
{
    FlmVersionBlock block;
    // Without a registered block the placeholders stay as they are.
    if (!flmGetVersionBlock(m_module, &block)) return;
    DWORD high = block.productHigh, low = block.productLow;
    // Only the high number is compared, but both are replaced, so version and date come from the
    // same source. The file date steps in only if the minimum did not apply and the block has no
    // low number.
    if (m_minVersion && high < m_minVersion[0]) {
        high = m_minVersion[0];
        low = m_minVersion[1];
    } else if (low == 0) {
        low = GetFileDate();
    }
    // The string table of another language has none of our keys.
    if (block.language != m_language) block.strings.clear();
    auto name = block.strings.find("ProductName");
    std::string productName = name == block.strings.end() ? std::string() : name->second;
    SetWindowText((windowText(m_hWnd) + productName).c_str());
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        std::string text = windowText(child);
        // "@$" is followed by the keys to join, as in "@$ProductName". The text is overwritten, so
        // the placeholder is gone afterwards.
        if (text.compare(0, 2, "@$") == 0)
            ::SetWindowTextA(child, flmAboutJoinKeys(block, text.c_str() + 2).c_str());
        else if (text == "@@VER")
            ::SetWindowTextA(child, flmAboutVersionLine(productName, high, low).c_str());
    }
}

// Once a placeholder has been replaced it no longer matches, so the figures are those of the first
// paint and later paints leave them alone.
void CAboutBox::FillMemoryText()
{
    MEMORYSTATUS status;
    std::memset(&status, 0, sizeof status);
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        std::string text = windowText(child);
        char figures[64];
        if (text == "@@FREE") {
            std::snprintf(figures, sizeof figures, "%ld/%ld", (long)status.dwAvailPhys,
                          (long)status.dwAvailVirtual);
            ::SetWindowTextA(child, figures);
        } else if (text == "@@MEM") {
            std::snprintf(figures, sizeof figures, "%ld/%ld", (long)status.dwTotalPhys,
                          (long)status.dwTotalVirtual);
            ::SetWindowTextA(child, figures);
        }
    }
}

void CAboutBox::OnPaint()
{
    FillMemoryText();
    Default();
}

void CAboutBox::OnLButtonUp(UINT, CPoint)
{
    // The flag stays set after the timer has ended, so the next click comes here and repaints the
    // box with its background erased, which removes the bitmap.
    if (m_effectRunning) {
        Invalidate(TRUE);
        m_effectRunning = FALSE;
        if (m_timerId) KillTimer(m_timerId);
        m_timerId = 0;
    } else if (m_bitmapId) {
        if (m_timerId) KillTimer(m_timerId);
        m_effectRunning = TRUE;
        m_step = 0;
        // The first step runs at once and blackens the window; the timer delivers the following
        // one.
        StepAnimation();
        m_timerId = SetTimer(EFFECT_TIMER, 1, nullptr);
    }
    Default();
}

void CAboutBox::OnTimer(UINT_PTR)
{
    StepAnimation();
    // The timer is stopped as soon as the last step is drawn, but m_effectRunning is left set for
    // the next click.
    if (m_step >= EFFECT_LAST_STEP && m_timerId) {
        KillTimer(m_timerId);
        m_timerId = 0;
    }
}

void CAboutBox::StepAnimation()
{
    m_step++;
    if (m_step == 1) {
        HDC dc = ::GetDC(m_hWnd);
        // Exclusive-or with black leaves the source colours unchanged, so the bitmap shows true
        // only if the area is black beforehand.
        RECT r;
        GetClientRect(&r);
        ::FillRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
        ::ReleaseDC(m_hWnd, dc);
    }
    if (m_step >= 2) {
        HBITMAP bitmap = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_bitmapId));
        if (!bitmap) return;
        // Drawing the previous frame again with exclusive-or erases it before the new one. Step 2
        // has no earlier frame, as step 1 only paints black.
        if (m_step >= 3)
            DrawZoomStep(m_hWnd, bitmap, m_bitmapWidth, m_bitmapHeight, m_step - 1, EFFECT_LAST_STEP);
        DrawBitmapStep(bitmap);
        DeleteObject(bitmap);
    }
}

void CAboutBox::DrawBitmapStep(HBITMAP bitmap)
{
    DrawZoomStep(m_hWnd, bitmap, m_bitmapWidth, m_bitmapHeight, m_step, EFFECT_LAST_STEP);
}

// Before the last step the picture is reduced; at the last step it is centred at full size, or
// stretched to the client area if that is smaller. A width or height of 0 or less means the
// bitmap's own.
void CAboutBox::DrawZoomStep(HWND window, HBITMAP bitmap, int width, int height, int step, int lastStep)
{
    // A negative lastStep is refused, as -1 would make the divisor lastStep + 1 zero.
    if (!window || !bitmap || lastStep < 0) return;
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    if (width <= 0) width = bm.bmWidth;
    if (height <= 0) height = bm.bmHeight;
    RECT client;
    ::GetClientRect(window, &client);
    int cw = client.right - client.left, ch = client.bottom - client.top;
    RECT target;
    if (step < lastStep) {
        // With a client width of 300, an image width of 120, step 1 and lastStep 2, dx is 100 and
        // the reduced area is 100 wide. bw becomes 120 - 2 * 40 = 40, which fits, so the picture
        // runs from 130 to 170.
        int shrink = lastStep - step;
        int dx = cw / (lastStep + 1) * shrink, dy = ch / (lastStep + 1) * shrink;
        RECT shrunk{client.left + dx, client.top + dy, client.right - dx, client.bottom - dy};
        int bw = width - 2 * (width / (lastStep + 1) * shrink);
        int bh = height - 2 * (height / (lastStep + 1) * shrink);
        int sw = shrunk.right - shrunk.left, sh = shrunk.bottom - shrunk.top;
        if (sw < bw || sh < bh) target = shrunk;
        else target = RECT{(cw - bw) / 2, (ch - bh) / 2, (cw - bw) / 2 + bw, (ch - bh) / 2 + bh};
    } else if (cw < width || ch < height) {
        target = client;
    } else {
        target =
            RECT{(cw - width) / 2, (ch - height) / 2, (cw - width) / 2 + width, (ch - height) / 2 + height};
    }
    // A very small window can leave an empty rectangle; a negative size would make StretchBlt
    // mirror the picture.
    if (target.right <= target.left || target.bottom <= target.top) return;
    HDC dc = ::GetDC(window);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    // SRCINVERT combines source and screen by exclusive-or, so the same call with the same
    // rectangle undoes itself.
    StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, mem, 0, 0,
               bm.bmWidth, bm.bmHeight, SRCINVERT);
    // The bitmap must be out of the memory context before the caller deletes it.
    SelectObject(mem, old);
    DeleteDC(mem);
    ::ReleaseDC(window, dc);
}
