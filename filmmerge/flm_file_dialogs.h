// File dialogs, filter texts and small routines of the film merge tool: the multiple-
// selection file dialog that gives the same NUL-separated list on every kind of system, the
// filter texts and their table, the file lister over a list box and a few path helpers.
#pragma once

#include "platform/mfc/afxdlgs.h"
#include "platform/mfc/afxwin.h"

#include <string>

#include "filmmerge/flm_job.h"  // FLM_PATH_MAX, the tool's one path limit

// The filter table: 31 texts at places 128 characters apart (four long texts take two
// places); the APT filter the program uses lies at character 2,048.
constexpr int FLM_FILTER_TABLE_SIZE = 3968;
constexpr int FLM_FILTER_PLACE = 128;
constexpr int FLM_FILTER_APT_OFFSET = 2048;
constexpr const char *FLM_ALL_FILES_FILTER = "All Files (*.*)|*.*||";

// Writes "desc|pattern|" per pair (while both lists, ended by null, have an entry), then
// "All Files (*.*)|*.*||"; unless the system is NT before 4.0 every '|' becomes NUL. out
// holds size characters; the result is the length written (the text is cut to fit).
int flmBuildFilter(char *out, int size, const char *const *descriptions, const char *const *patterns);
// Fills the table (out holds FLM_FILTER_TABLE_SIZE characters).
void flmInitFilterTable(char *out);
// "EXT Files (*.ext)|*.ext|All Files (*.*)|*.*||" for the extension (a leading '.' skipped),
// then flmFilterBarsToNul. out holds size characters.
void flmMakeExtFilter(const char *ext, char *out, int size);
// Turns every '|' of the text into NUL unless the system is NT before 4.0; the text's length
// (before the conversion) is the extent converted.
void flmFilterBarsToNul(char *text, int length);

// The hook that offers each message to the new hook first and, when that does not take it,
// to the earlier one (CMultiFileDialog::DoModalHooked).
UINT_PTR flmChainedHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

int flmPathStringExists(const CString &path);
// Replaces the directory of the path (keeping its file name unless a new one is given).
void flmReplacePathPart(CString &path, const char *newDir, const char *newName = nullptr);
// Replaces the file name of the path, keeping its directory.
void flmReplacePathPartOf(CString &path, const char *newName);
// The main window's title: base, then " - " and the first file's name, "," and the second
// file's name when that file exists, " - [" remark "]"; each part may be null.
CString flmMainTitleText(const char *base, const char *firstFile, const char *secondFile, const char *remark);
void flmSetMainTitle(const char *base, const char *firstFile, const char *secondFile, const char *remark);
// The text, or the application's name for null.
CString flmStringOrAppName(const char *text);

class CMultiFileDialog : public CFileDialog {
public:
    // filter: NUL-separated (flmBuildFilter), or with '|' on NT before 4.0.
    CMultiFileDialog(BOOL openFileDialog, const char *defExt = nullptr, const char *fileName = nullptr,
                     DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char *filter = nullptr,
                     CWnd *parent = nullptr);
    ~CMultiFileDialog() override;

    // Runs the dialog (title may be null): IDOK or IDCANCEL. A multiple selection always
    // comes back as "dir\0name\0...\0\0" (one file: its full path and an empty string).
    INT_PTR DoModalMulti(const char *title);
    INT_PTR DoModalHooked(LPOFNHOOKPROC hook, const char *title);
    // The old-style dialog's answer (directory and names separated by blanks) turned into the
    // list form in place; size is the buffer's.
    static void ListFromOldStyle(char *file, DWORD size);
    // The NUL-separated selection as one text with blanks between the items.
    static CString JoinSelection(const char *selection);

    char m_szInitialDir[FLM_PATH_MAX] = {};
    char m_szFile[FLM_PATH_MAX] = {};

private:
    std::string m_filterCopy;
};

// Lists files through a list box (LB_DIR) and hands them out one by one, joined with the
// pattern's directory.
class CDirLister {
public:
    explicit CDirLister(HWND listBox) : m_list(listBox) {}
    // 0 and the first path; -1 when nothing matches.
    int FindFirst(const char *pattern, CString &path);
    // 0 and the next path; -1 at the end.
    int FindNext(CString &path);

private:
    HWND m_list;
    std::string m_dir;
    int m_next = 0;
};
