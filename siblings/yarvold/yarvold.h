// yarvold: the page set-up library. Its one export shows the page set-up dialog for the plot
// settings (paper size and unit, margins, rotation), kept by the plot library in its file.
#pragma once

#include <cstdint>

// Template name of the page set-up dialog and the ids of its controls.
constexpr const char *YARVOLD_TEMPLATE = "YARVOLD_PAGESETUP";
constexpr int YARVOLD_ID_PGSIZE = 201;
constexpr int YARVOLD_ID_PGUNIT = 202;
constexpr int YARVOLD_ID_LEFT = 203;
constexpr int YARVOLD_ID_BOTTOM = 204;
constexpr int YARVOLD_ID_RIGHT = 205;
constexpr int YARVOLD_ID_TOP = 206;
constexpr int YARVOLD_ID_ROTATE = 207;

// The page set-up dialog's template (for the layout checks of the tests).
struct DlgTemplate;
extern const DlgTemplate gYarvoldPageDialog;

extern "C" {
// The modal page set-up dialog owned by the window; OK writes PGSIZE, PGUNIT, LEFT, BOTTOM,
// RIGHT, TOP and ROTATE into the settings file.
void yarvold_ordinal_1(int32_t owner, const char *cfgPath);
}
