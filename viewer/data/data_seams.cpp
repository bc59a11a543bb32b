// Defaults of the data model's user-interface seams: no dialog, the text on standard error.
#include "viewer/data/data_seams.h"

#include <cstdio>

namespace {

int dataDefaultOpenFileDialog(HINSTANCE, HWND, UINT titleId, char* path, const char*, const char*, DWORD,
                              const char*) {
    fprintf(stderr, "open-file dialog %u (%s): cancelled, no dialog available\n", titleId, path ? path : "");
    return 0;
}

int dataDefaultLowMemoryWarning(HWND, const char* text) {
    fprintf(stderr, "System is low in memory.\n%s\n", text ? text : DATA_LOW_MEMORY_TEXT);
    return 1;
}

void dataDefaultModelessMsgBox(const char* text) { fprintf(stderr, "%s\n", text ? text : ""); }

} // namespace

DataOpenFileDialogFn gDataOpenFileDialog = dataDefaultOpenFileDialog;
DataLowMemoryWarningFn gDataLowMemoryWarning = dataDefaultLowMemoryWarning;
DataModelessMsgBoxFn gDataModelessMsgBox = dataDefaultModelessMsgBox;
