// Defaults of the data model's user-interface seams: the shared low-memory warning; the others
// have no dialog yet and write their text to standard error.
#include "viewer/data/data_seams.h"

#include "common/dialogs.h"

#include <cstdio>

namespace {

int dataDefaultOpenFileDialog(HINSTANCE, HWND, UINT titleId, char *path, const char *, const char *, DWORD,
                              const char *)
{
    fprintf(stderr, "open-file dialog %u (%s): cancelled, no dialog available\n", titleId, path ? path : "");
    return 0;
}

void dataDefaultModelessMsgBox(const char *text) { fprintf(stderr, "%s\n", text ? text : ""); }

}  // namespace

DataOpenFileDialogFn gDataOpenFileDialog = dataDefaultOpenFileDialog;
DataLowMemoryWarningFn gDataLowMemoryWarning = dlgLowMemoryWarning;
DataModelessMsgBoxFn gDataModelessMsgBox = dataDefaultModelessMsgBox;
