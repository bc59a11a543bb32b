// The union run that follows an accepted Corvane dialog: the chain of children from the job
// to the union result, and the settings put back when it fails.
#pragma once

#include "common/app_services.h"
#include "platform/sys/wintypes.h"

// The union window in database units, written by the dialog when it checks the window
// text; the run's clip-window file carries it.
extern XtrRect gSizUnionWindow;
// Use Window (1) or the polygon windows (0), as the dialog's choice was.
extern int gSizUseWindow;

// Runs the union of the shown layers with the settings of gSizing. 1 when the output was
// generated, 0 when a stage failed (its box said why). Ends with sizRestoreSettings.
int sizRunUnion();

// Ends a union dialog's run: closes the run log; 0 (a failed run) puts the snapshot taken when
// the dialog opened back into gSizing; -1 (the dialog cancelled) and 1 (success) keep it.
void sizRestoreSettings(int result);

// What the viewer serves while a union child runs: the window's (and its children's)
// paints. Commands, input and closing are refused, since they could pull the layer table or
// the work directory from under the run; other messages wait for the run's end.
void sizPumpPaintOnly(HWND window);
