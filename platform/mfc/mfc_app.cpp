// The application object of the class layer: the one global application, its start from the
// program's main(), the message loop and the exit code, and the message boxes that carry the
// application's name.
#include "platform/mfc/afxwin.h"

#include <string>

#include "platform/sys/dynlib.h"
#include "platform/sys/process.h"

namespace {

// Keeps one application pointer, set by the CWinApp constructor, and runs the program through it.
// AfxWinMain fetches that pointer, fills in the instance, arguments and name, calls
// InitApplication and InitInstance, then enters Run, whose loop ends when GetMessageA returns 0.
// The application object must therefore be constructed before AfxWinMain is called. The message
// boxes go through the same pointer for their owner window and caption.
CWinApp *gAfxApp = nullptr;
HINSTANCE gAfxResource;
bool gAfxResourceSet = false;
std::string gAfxAppName;
// The application's m_lpCmdLine points into this string, so changing it later would leave that
// pointer stale.
std::string gAfxCmdLine;

// The command line without its first item (always quoted by the platform, but a plain first
// word is accepted as well).
std::string afxArgumentsOf(const char *line)
{
    if (!line) return std::string();
    const char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    // A quoted first item may hold blanks: "/opt/my app" -x file gives -x file.
    if (*p == '"') {
        p++;
        while (*p && *p != '"') p++;
        if (*p) p++;
    } else {
        while (*p && *p != ' ' && *p != '\t') p++;
    }
    while (*p == ' ' || *p == '\t') p++;
    return std::string(p);
}

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char *appName) : m_pszAppName(appName) { gAfxApp = this; }

CWinApp::~CWinApp()
{
    // Destroying one application object must not clear the pointer once another has registered
    // itself.
    if (gAfxApp == this) gAfxApp = nullptr;
}

int CWinApp::ExitInstance() { return m_quitCode; }

BOOL CWinApp::PreTranslateMessage(MSG *msg)
{
    // Offers the message to the target window's wrapper, then to each parent's, ending at the
    // first window without WS_CHILD. This is how a modeless dialog gets to see keys typed in its
    // controls.
    for (HWND h = msg->hwnd; h; h = GetParent(h)) {
        CWnd *w = CWnd::FromHandlePermanent(h);
        if (w && w->PreTranslateMessage(msg)) return TRUE;
        if (!(GetWindowLongA(h, GWL_STYLE) & WS_CHILD)) break;
    }
    return FALSE;
}

int CWinApp::Run()
{
    MSG msg{};
    while (GetMessageA(&msg, HWND(), 0, 0)) {
        if (PreTranslateMessage(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // WM_QUIT carries the exit code in wParam.
    m_quitCode = (int)msg.wParam;
    return ExitInstance();
}

CWinApp *AfxGetApp() { return gAfxApp; }

CWnd *AfxGetMainWnd() { return gAfxApp ? gAfxApp->m_pMainWnd : nullptr; }

HINSTANCE AfxGetInstanceHandle() { return GetModuleHandleA(nullptr); }

HINSTANCE AfxGetResourceHandle() { return gAfxResourceSet ? gAfxResource : GetModuleHandleA(nullptr); }

void AfxSetResourceHandle(HINSTANCE instance)
{
    gAfxResource = instance;
    // The flag is separate from the handle, so an empty handle set on purpose still counts as set.
    gAfxResourceSet = true;
}

int AfxWinMain()
{
    CWinApp *app = AfxGetApp();
    if (!app) return -1;
    app->m_hInstance = GetModuleHandleA(nullptr);
    gAfxCmdLine = afxArgumentsOf(GetCommandLineA());
    app->m_lpCmdLine = gAfxCmdLine.c_str();
    if (!app->m_pszAppName) {
        char path[260];
        DWORD n = GetModuleFileNameA(HMODULE(), path, sizeof path);
        // A result that fills the whole buffer means a cut-off path, so the name is left empty.
        std::string name = n > 0 && n < sizeof path ? std::string(path, n) : std::string();
        size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) name.erase(0, slash + 1);
        size_t dot = name.find_last_of('.');
        // Drops the last extension but keeps a leading dot: tool.bin becomes tool, while .tool
        // stays whole.
        if (dot != std::string::npos && dot > 0) name.erase(dot);
        gAfxAppName = name;
        app->m_pszAppName = gAfxAppName.c_str();
    }
    if (!app->InitApplication() || !app->InitInstance()) {
        // A failed start never reaches Run, so a main window that was already created is destroyed
        // here.
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}

int AfxMessageBox(const char *text, UINT type, UINT)
{
    CWnd *main = AfxGetMainWnd();
    HWND owner = main && main->m_hWnd && IsWindowVisible(main->m_hWnd) ? main->m_hWnd : HWND();
    CWinApp *app = AfxGetApp();
    const char *caption = app && app->m_pszAppName ? app->m_pszAppName : nullptr;
    return MessageBoxA(owner, text ? text : "", caption, type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT)
{
    CString text;
    text.LoadString(promptId);
    return AfxMessageBox(text, type, promptId);
}
