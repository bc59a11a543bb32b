// The union run that follows an accepted Corvane dialog: the chain of children from the job
// to the union result, and the settings put back when it fails.
#pragma once

// Runs the union of the shown layers with the settings of gSizing. 1 when the output was
// generated, 0 when a stage failed (its box said why). Ends with sizRestoreSettings.
int sizRunUnion();

// Ends a union dialog's run: closes the run log; 0 (a failed run) puts the snapshot taken when
// the dialog opened back into gSizing; -1 (the dialog cancelled) and 1 (success) keep it.
void sizRestoreSettings(int result);
