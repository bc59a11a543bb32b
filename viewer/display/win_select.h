// The selection windows' operations that the window-mode tool bar of the application calls:
// the window kind being drawn, how a finished window combines with the others, clearing them,
// the instructions hint, and the polygon-window file they end in.
#pragma once

extern int gWinSelMode;      // 0 off, 1 rectangle, 2 polygon
extern int gWinSelBoolMode;  // 0 Select, 1 Positive, 2 Negative
extern int gWinSelShowHint;  // 1 shows the instructions when a mode is switched on

void winSelSetMode(int mode);
// 0 Select (windows never combine), 1 Positive, 2 Negative.
void winSelSetBooleanMode(int mode);
// Removes every window.
void winSelClearAll();
// The instructions flag (setting DispWnSelInstr): 1 shows the hint when a mode is switched on.
void winSelSetHideHint(int flag);
int winSelGetHideHint();

// Writes the polygon windows to a polygon-window file (a failure is reported to the user).
void winWriteFile(const char *path);
