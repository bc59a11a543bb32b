// The eight basic layer colours, the rule that maps any colour to the nearest of them, and
// the small modal picker WIN_PICKCOLOR (with its grey-level variant).
#pragma once

#include "platform/sys/wintypes.h"

constexpr int CLR_TABLE_SIZE = 9;  // entries 0-7 and the picker's background (8)
constexpr int CLR_BASIC_COUNT = 8;
constexpr int CLR_BACKGROUND_INDEX = 8;

// COLORREF values (0x00BBGGRR): white, black, red, green, yellow, blue, magenta, cyan, background.
extern COLORREF gColorTable[CLR_TABLE_SIZE];
// Grey values of the grey picker, index 0 to 7.
extern const int CLR_GREY_TABLE[CLR_BASIC_COUNT];

void clrInitTable();
// The index 0-7 of the basic colour nearest to c.
int clrNearestIndex(COLORREF c);

// The picker dialog and its ids.
#define CLR_PICK_TEMPLATE "WIN_PICKCOLOR"
constexpr int CLR_PICK_FIRST_ID = 1000;  // buttons 1000-1007 for the colours 0-7
constexpr int CLR_PICK_SET_ID = 1;       // IDOK
constexpr int CLR_PICK_RESET_ID = 2;     // IDCANCEL

// The chosen index 0-7, or the initial one on RESET or close; an initial index outside 0-7
// counts as 1. The template is the instance's WIN_PICKCOLOR, or the library's own when the
// instance has none.
int dlgPickColor(HINSTANCE instance, HWND owner, int initialIndex);
INT_PTR dlgPickColorProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The grey variant: opens at the index of the grey value (0-255) and returns the chosen
// grey value of the grey table.
int dlgPickGrey(HINSTANCE instance, HWND owner, int grey);
INT_PTR dlgPickGreyProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
