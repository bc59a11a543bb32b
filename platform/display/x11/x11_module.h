// The X11 backend lives in a library of its own (libplatform_x11.so, beside libplatform.so),
// opened only when a program or test asks for an X display: headless processes never load Xlib
// and its dependencies. The library hands over one table of its entry points.
#pragma once

#include "platform/display/backend.h"

#include <string>

struct DispX11Module {
    DisplayBackend *(*create)(const char *displayName);
    bool (*capture)(HWND hwnd, GdiSurface **out);
    bool (*sendMouse)(int x, int y, int button, int action);
    bool (*sendKey)(UINT vk, bool down);
    bool (*captureScreen)(GdiSurface **out);
    bool (*externalMove)(HWND hwnd, int x, int y);
    bool (*externalResize)(HWND hwnd, int w, int h);
    bool (*externalClose)(HWND hwnd);
    HWND (*grabWindow)();
    bool (*cursorShape)(HWND hwnd, DisplayCursorShape *out);
    bool (*otherClientCanGrab)();
    bool (*fakeWmStart)(int left, int top, int right, int bottom);
    void (*fakeWmPump)();
    bool (*fakeWmMoveFrame)(HWND hwnd, int x, int y);
    bool (*windowOrigin)(HWND hwnd, POINT *out);
    bool (*selectionRequest)(const char *target);
    int (*selectionResult)(std::string &data);
};

#define DISP_X11_MODULE_FILE "libplatform_x11.so"
#define DISP_X11_MODULE_ENTRY "dispX11ModuleTable"
extern "C" const DispX11Module *dispX11ModuleTable();
