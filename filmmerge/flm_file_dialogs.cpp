// File dialogs, filter texts and small routines of the film merge tool. The multiple-selection
// dialog hands its callers one list form on every kind of system; filter texts are
// NUL-separated except on NT before 4.0, whose dialog converts the bars itself.
#include "filmmerge/flm_file_dialogs.h"

#include "common/helpers.h"
#include "filmmerge/flm_paths.h"
#include "filmmerge/flm_settings.h"
#include "platform/sys/files.h"
#include "platform/win/controls.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Prepares filter texts for file dialogs, runs those dialogs and brings their results into one
// form. This test decides whether the bars of a filter stay or become NULs, and the filter
// builders and the dialog's constructor all ask it, so they must see the same system kind.
// CMultiFileDialog sets up its buffers when constructed, may get a hook from DoModalHooked, and
// then runs through DoModalMulti, which converts old selection lists. CDirLister walks a list box
// instead: FindFirst fills it and FindNext hands out one path per call.
bool barsKept() { return gFlmOsKind() == FLM_OS_NT3; }

// The string keeps its size, so the NULs count as text. Copy the result by length; a copy as a C
// string would stop after the first description.
void barsToNul(std::string &text)
{
    if (barsKept()) return;
    for (char &c : text)
        if (c == '|') c = '\0';
}

// The field must have room for FLM_PATH_MAX characters; a longer text is cut but still terminated.
void copyField(char *field, const std::string &text)
{
    std::snprintf(field, FLM_PATH_MAX, "%s", text.c_str());
}

// Length of a NUL-separated list up to and including its closing empty item.
size_t listLength(const char *list)
{
    // Stops at the first of two NULs in a row: for "a\0b\0\0" n ends at 3 and the length is 5. The
    // list must end with two NULs, or the scan runs past it.
    size_t n = 0;
    while (list[n] || list[n + 1]) n++;
    return n + 2;
}

// The hooks of a chained hook (one file dialog at a time).
LPOFNHOOKPROC gChainNew = nullptr;
LPOFNHOOKPROC gChainOld = nullptr;

// The filter table's texts in place order; the long ones take two places.
struct FilterPlace {
    const char *text;
    // The number of FLM_FILTER_PLACE slots that the text takes up in the caller's table.
    int places;
};
// The order fixes each text's place, so an insertion or a changed width moves all that follow. The
// first 17 entries take places 0 to 16, the long Gerber entry takes 17 and 18, and the RS-274X
// entry starts at 19.
const FilterPlace FILTER_TABLE[] = {
    {"Map Files (*.map)|*.map|All Files (*.*)|*.*||", 1},
    {"SHX Files (*.shx)|*.shx|All Files (*.*)|*.*||", 1},
    {"GDS Files (*.gds)|*.gds|All Files (*.*)|*.*||", 1},
    {"CFG Files (*.cfg)|*.cfg|All Files (*.*)|*.*||", 1},
    {"DXF Files (*.dxf)|*.dxf|All Files (*.*)|*.*||", 1},
    {"CIF Files (*.cif)|*.cif|All Files (*.*)|*.*||", 1},
    {"Log Files (*.log)|*.log|All Files (*.*)|*.*||", 1},
    {"PAT Files (*.pat)|*.pat|All Files (*.*)|*.*||", 1},
    {"PLT Files (*.plt)|*.plt|All Files (*.*)|*.*||", 1},
    {"MI Files (*.mi)|*.mi|All Files (*.*)|*.*||", 1},
    {"IGES Files (*.igs)|*.igs|All Files (*.*)|*.*||", 1},
    {"WF2 Files (*.wf2)|*.wf2|All Files (*.*)|*.*||", 1},
    {"Job Files (*.job)|*.job|All Files (*.*)|*.*||", 1},
    {"EM Files (*.em)|*.em|All Files (*.*)|*.*||", 1},
    {"Programs (*.exe)|*.exe|All Files (*.*)|*.*||", 1},
    {"GBR Files (*.gbr)|*.gbr|All Files (*.*)|*.*||", 1},
    {"APT Files (*.apt)|*.apt|All Files (*.*)|*.*||", 1},
    {"Gerber Files (*.gbr)|*.gbr|Gerber Files (*.pho)|*.pho|Gerber Files (*.art)|*.art|"
     "Gerber Files (*.ger)|*.ger|Drill Files (*.drl)|*.drl|All Files (*.*)|*.*||",
     2},
    {"RS-274X Files (*.gbx)|*.gbx|RS-274X Files (*.274)|*.274|RS-274D Files (*.gbd)|*.gbd|"
     "Mask Files (*.msk)|*.msk|All Files (*.*)|*.*||",
     2},
    {"MDA Files (*.mda)|*.mda|Film Files (*.flm)|*.flm|Plot Files (*.plt)|*.plt|"
     "Photoplot Files (*.pp)|*.pp|All Files (*.*)|*.*||",
     2},
    {"Layout Files (*.lay)|*.lay|Cell Files (*.cel)|*.cel|All Files (*.*)|*.*||", 1},
    {"KDV Files (*.kdv)|*.kdv|Part Files (*.prt)|*.prt|All Files (*.*)|*.*||", 1},
    {"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", 1},
    {"Stream Files (*.gds)|*.gds|Stream Files (*.sf)|*.sf|Stream Files (*.str)|*.str|"
     "Stream Files (*.gds2)|*.gds2|Stream Files (*.strm)|*.strm|All Files (*.*)|*.*||",
     2},
    {"Micronic Files (*.mic)|*.mic|All Files (*.*)|*.*||", 1},
    {"EGS Files (*.egs)|*.egs|All Files (*.*)|*.*||", 1},
    {"All Files (*.*)|*.*||", 1},
};

}  // namespace

// ---- Filter texts -------------------------------------------------------------------------------

int flmBuildFilter(char *out, int size, const char *const *descriptions, const char *const *patterns)
{
    if (!out || size <= 0) return -1;
    std::string text;
    // Both arrays end with a null pointer, and the shorter one ends the loop. With no pairs at all
    // the filter is just the all-files text.
    for (int i = 0; descriptions && patterns && descriptions[i] && patterns[i]; i++)
        text += std::string(descriptions[i]) + "|" + patterns[i] + "|";
    text += FLM_ALL_FILES_FILTER;
    barsToNul(text);
    // The extra 1 is the final NUL: a text of 40 characters needs a size of at least 41. The
    // returned length leaves that NUL out.
    if (text.size() + 1 > (size_t)size) {
        // A cut filter would lose its closing empty item; hand back none instead.
        out[0] = '\0';
        if (size > 1) out[1] = '\0';
        return -1;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return (int)text.size();
}

void flmInitFilterTable(char *out)
{
    if (!out) return;
    // The caller's buffer must hold FLM_FILTER_TABLE_SIZE bytes. Clearing it first supplies the
    // NULs behind each text, as only the text itself is copied below.
    std::memset(out, 0, FLM_FILTER_TABLE_SIZE);
    int place = 0;
    for (const FilterPlace &f : FILTER_TABLE) {
        std::string text = f.text;
        size_t room = (size_t)f.places * FLM_FILTER_PLACE;
        // An entry that does not fit ends the filling rather than being skipped, so no later text
        // lands on a wrong place; the rest stays empty.
        if (place * FLM_FILTER_PLACE + room > (size_t)FLM_FILTER_TABLE_SIZE || text.size() + 1 > room) break;
        barsToNul(text);
        std::memcpy(out + place * FLM_FILTER_PLACE, text.data(), text.size());
        place += f.places;
    }
}

// The length is passed in because the text may already hold NULs, at which strlen would stop.
void flmFilterBarsToNul(char *text, int length)
{
    if (!text || barsKept()) return;
    for (int i = 0; i < length; i++)
        if (text[i] == '|') text[i] = '\0';
}

// Both ".gbr" and "gbr" give "GBR Files (*.gbr)|*.gbr|All Files (*.*)|*.*||" before the bars are
// converted.
void flmMakeExtFilter(const char *ext, char *out, int size)
{
    if (!out || size <= 0) return;
    std::string e = ext ? ext : "";
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    std::string upper = e;
    // The cast matters for characters above 127, which may be negative as char and are not valid
    // arguments of toupper.
    for (char &c : upper) c = (char)std::toupper((unsigned char)c);
    int n = std::snprintf(out, (size_t)size, "%s Files (*.%s)|*.%s|All Files (*.*)|*.*||", upper.c_str(),
                          e.c_str(), e.c_str());
    // n is the length the full text would have, so n >= size means it was cut. An empty list is
    // handed back then, as in flmBuildFilter.
    if (n < 0 || n >= size) {
        out[0] = '\0';
        if (size > 1) out[1] = '\0';
        return;
    }
    flmFilterBarsToNul(out, n);
}

// ---- Hooks --------------------------------------------------------------------------------------

UINT_PTR flmChainedHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The new hook is asked first, and a nonzero answer keeps the message from the older one.
    UINT_PTR r = gChainNew ? gChainNew(dialog, msg, wParam, lParam) : 0;
    if (r) return r;
    return gChainOld ? gChainOld(dialog, msg, wParam, lParam) : 0;
}

// ---- Small routines -----------------------------------------------------------------------------

int flmPathStringExists(const CString &path) { return pathExists(path.GetString()); }

void flmReplacePathPart(CString &path, const char *newDir, const char *newName)
{
    // A null newName keeps the present file name, so the directory can be changed alone.
    std::string name = newName ? newName : flmNameOf(path.GetString());
    path = flmJoinPath(newDir ? newDir : "", name).c_str();
}

void flmReplacePathPartOf(CString &path, const char *newName)
{
    path = flmJoinPath(flmDirOf(path.GetString()), newName ? newName : "").c_str();
}

// With base "Film", files "x.gbr" and "y.gbr" and remark "new" the title is "Film - x.gbr,y.gbr -
// [new]". The second file is shown just when it exists on disk; the first is not checked.
CString flmMainTitleText(const char *base, const char *firstFile, const char *secondFile, const char *remark)
{
    std::string title = base ? base : "";
    bool second = secondFile && *secondFile && pathExists(secondFile);
    bool first = firstFile && *firstFile;
    bool note = remark && *remark;
    if (first || second || note) title += " - ";
    if (first) title += flmNameOf(firstFile);
    if (second) title += "," + flmNameOf(secondFile);
    if (note) title += std::string(" - [") + remark + "]";
    return CString(title.c_str());
}

void flmSetMainTitle(const char *base, const char *firstFile, const char *secondFile, const char *remark)
{
    CWnd *main = AfxGetMainWnd();
    if (main && main->m_hWnd) main->SetWindowText(flmMainTitleText(base, firstFile, secondFile, remark));
}

CString flmStringOrAppName(const char *text)
{
    // Null alone selects the application name; an empty text is returned as it is.
    if (text) return CString(text);
    CWinApp *app = AfxGetApp();
    return CString(app && app->m_pszAppName ? app->m_pszAppName : "");
}

// ---- CMultiFileDialog ---------------------------------------------------------------------------

CMultiFileDialog::CMultiFileDialog(BOOL openFileDialog, const char *defExt, const char *fileName, DWORD flags,
                                   const char *filter, CWnd *parent)
    : CFileDialog(openFileDialog, defExt, nullptr, flags, barsKept() ? filter : nullptr, parent)
{
    // This system has no short path names: the short form of a path is the path.
    if (fileName && *fileName) {
        copyField(m_szInitialDir, flmDirOf(fileName));
        copyField(m_szFile, flmNameOf(fileName));
    } else {
        m_szInitialDir[0] = '\0';
        if ((flags & OFN_ALLOWMULTISELECT) && gFlmOsKind() == FLM_OS_NT3)
            GetCurrentDirectoryA(FLM_PATH_MAX, m_szInitialDir);
        m_szFile[0] = '\0';
    }
    // The structure points into this object's own buffers, so they must stay in place while the
    // dialog runs. A multiple selection has to fit into the same FLM_PATH_MAX characters.
    m_ofn.lpstrFile = m_szFile;
    m_ofn.nMaxFile = FLM_PATH_MAX;
    m_ofn.lpstrInitialDir = m_szInitialDir;
    if (!barsKept() && filter) {
        // Assigned with an explicit length because the list holds NULs inside. The filter must
        // therefore end with two NULs; the copy spares the caller from keeping it alive.
        m_filterCopy.assign(filter, listLength(filter));
        m_ofn.lpstrFilter = m_filterCopy.c_str();
        m_ofn.nFilterIndex = 1;
    }
}

CMultiFileDialog::~CMultiFileDialog() = default;

INT_PTR CMultiFileDialog::DoModalMulti(const char *title)
{
    // The pointer is stored, not the text, so the title must live until DoModal returns.
    if (title) m_ofn.lpstrTitle = title;
    INT_PTR result = DoModal();
    int kind = gFlmOsKind();
    if (result == IDOK && (m_ofn.Flags & OFN_ALLOWMULTISELECT) &&
        (kind == FLM_OS_NT3 || kind == FLM_OS_WIN32S) && m_ofn.lpstrFile && m_ofn.nMaxFile >= 2) {
        ListFromOldStyle(m_ofn.lpstrFile, m_ofn.nMaxFile);
    }
    return result;
}

// Turns "dir a.gbr b.gbr" into "dir", "a.gbr" and "b.gbr", each ended by a NUL, with an empty item
// to close the list. Every blank counts as a separator, so this suits only lists whose names hold
// none.
void CMultiFileDialog::ListFromOldStyle(char *file, DWORD size)
{
    if (!file || size < 2) return;
    size_t n = strnlen(file, size - 1);
    for (size_t i = 0; i < n; i++)
        if (file[i] == ' ') file[i] = '\0';
    file[n] = '\0';
    if (n + 1 < size) file[n + 1] = '\0';
}

INT_PTR CMultiFileDialog::DoModalHooked(LPOFNHOOKPROC hook, const char *title)
{
    // A hook that is already set is kept and chained behind the new one. The pair sits in
    // file-wide variables, which is why two such dialogs must not run at once.
    if (m_ofn.lpfnHook) {
        gChainOld = m_ofn.lpfnHook;
        gChainNew = hook;
        m_ofn.lpfnHook = flmChainedHook;
    } else {
        m_ofn.lpfnHook = hook;
        m_ofn.Flags |= OFN_ENABLEHOOK;
    }
    return DoModalMulti(title);
}

CString CMultiFileDialog::JoinSelection(const char *selection)
{
    std::string joined;
    // An empty item ends the list; a null selection gives an empty text.
    if (selection)
        for (const char *item = selection; *item; item += std::strlen(item) + 1) {
            if (!joined.empty()) joined += ' ';
            joined += item;
        }
    return CString(joined.c_str());
}

// ---- CDirLister ---------------------------------------------------------------------------------

int CDirLister::FindFirst(const char *pattern, CString &path)
{
    m_next = 0;
    m_dir.clear();
    if (!m_list || !pattern) return -1;
    // LB_DIR adds to what the box holds, so the names of an earlier search must go first.
    SendMessageA(m_list, LB_RESETCONTENT, 0, 0);
    m_dir = flmDirOf(pattern);
    std::string name = flmNameOf(pattern);
    if (std::strpbrk(pattern, "*?")) {
        SendMessageA(m_list, LB_DIR, DDL_READWRITE, (LPARAM)pattern);
    } else if (pathExists(pattern)) {
        // A plain name becomes the box's one item, so FindNext serves both cases alike.
        SendMessageA(m_list, LB_ADDSTRING, 0, (LPARAM)name.c_str());
    } else {
        return -1;
    }
    return FindNext(path);
}

int CDirLister::FindNext(CString &path)
{
    if (!m_list) return -1;
    int count = (int)SendMessageA(m_list, LB_GETCOUNT, 0, 0);
    if (m_next >= count) return -1;
    int len = (int)SendMessageA(m_list, LB_GETTEXTLEN, (WPARAM)m_next, 0);
    if (len < 0) return -1;
    // The additional character takes the NUL that LB_GETTEXT writes; the resize below drops it
    // again.
    std::string item((size_t)len + 1, '\0');
    SendMessageA(m_list, LB_GETTEXT, (WPARAM)m_next, (LPARAM)item.data());
    item.resize((size_t)len);
    m_next++;
    // The box holds bare names, so the directory that FindFirst took from the pattern is put in
    // front.
    path = flmJoinPath(m_dir, item).c_str();
    return 0;
}
