// The about box base class of the film merge tool: fills the placeholder texts of its
// template from the program's version block and the memory status, and plays a short
// bitmap effect when clicked.
#pragma once

#include "platform/mfc/afxwin.h"

#include <map>
#include <string>

// A module's version block: the product version words and the string table of one language
// and code page (the platform's files carry none, so a program registers its own).
struct FlmVersionBlock {
    DWORD productHigh = 0;  // major << 16 | minor
    DWORD productLow = 0;   // (month * 100 + day) << 16 | year, or 0 for the file's date
    DWORD language = 0x040904B0;
    std::map<std::string, std::string> strings;  // "ProductName", "CompanyName", ...
};
void flmRegisterVersionBlock(HINSTANCE module, const FlmVersionBlock &block);
// The block of the module; false when it has none.
bool flmGetVersionBlock(HINSTANCE module, FlmVersionBlock *block);

// The placeholder texts, as their own functions for the tests.
// "@$Key Key ...": the values joined by single blanks (empty for a missing key).
std::string flmAboutJoinKeys(const FlmVersionBlock &block, const char *keys);
// "%s v%d.%02d (%d/%02d/%d)" of the product name, version words and packed date.
std::string flmAboutVersionLine(const std::string &productName, DWORD high, DWORD low);

class CAboutBox : public CDialog {
public:
    explicit CAboutBox(UINT templateId, CWnd *parent = nullptr);
    explicit CAboutBox(const char *templateName, CWnd *parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    // Advances the effect by one step.
    virtual void StepAnimation();

    void OnPaint();
    void OnLButtonUp(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);

    void FillVersionText();
    void FillMemoryText();
    // The module file's modification date packed as the second product-version word.
    DWORD GetFileDate() const;
    void DrawBitmapStep(HBITMAP bitmap);
    // Exclusive-or drawing of step a of b (see the effect).
    static void DrawZoomStep(HWND window, HBITMAP bitmap, int width, int height, int step, int lastStep);

    HINSTANCE m_module;
    const DWORD *m_minVersion = nullptr;  // two words, or none
    DWORD m_language = 0x040904B0;
    UINT m_bitmapId = 0;
    int m_bitmapWidth = 0, m_bitmapHeight = 0;
    BOOL m_effectRunning = FALSE;
    UINT_PTR m_timerId = 0;
    int m_step = 0;

protected:
    DECLARE_MESSAGE_MAP()
};
