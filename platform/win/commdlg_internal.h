// Shared by the common dialogs: who answers a dialog (the test driver, the real dialog, or
// nobody), the thread's extended error, and small path and list helpers.
#pragma once

#include "platform/testing/testdriver.h"
#include "platform/win/commdlg.h"
#include "platform/win/dialog.h"

#include <string>
#include <vector>

enum class CdlgRoute {
    DRIVER_OK,      // the driver gave the value
    DRIVER_CANCEL,  // the driver answered Cancel (or nobody answered under the driver)
    REAL,           // run our dialog
    UNATTENDED,     // no driver and no window system: cancelled, title on standard error
};

// Decides who answers a dialog of a kind; value gets the driver's answer. The unattended
// route has already written the title to standard error.
CdlgRoute cdlgRoute(TdCommonDialog kind, const char *title, std::string *value);
void cdlgSetError(DWORD code);

// Absolute, lexically normal form of a path (relative paths against base); no trailing '/'
// except for the root.
std::string cdlgNormalPath(const std::string &path, const std::string &base);
std::string cdlgCurrentDir();
bool cdlgIsDir(const std::string &path);
bool cdlgExists(const std::string &path);
// Subdirectory names of dir (hidden ones left out), sorted without regard to case.
std::vector<std::string> cdlgSubdirs(const std::string &dir);
// Directory part ("/" for a root name, "" when there is none) and name of a path.
void cdlgSplit(const std::string &path, std::string *dir, std::string *name);
std::string cdlgJoin(const std::string &dir, const std::string &name);
// Fills a folder list box: "[..]" (unless at the root) and "[name]" for each subdirectory.
void cdlgFillFolderList(HWND list, const std::string &dir);
// The folder a folder-list entry names, relative to dir; "" when the entry is not one.
std::string cdlgFolderOfEntry(const std::string &dir, const std::string &entry);

// The templates of the dialogs, for the template check.
const DlgTemplate &cdlgFileTemplate(bool save);
const DlgTemplate &cdlgColorTemplate();
const DlgTemplate &cdlgFolderTemplate();
