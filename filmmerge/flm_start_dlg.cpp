// The start dialog: a job file is taken as it is; Gerber files are scanned and made into a
// job, written here for RS-274D and MDA (with an aperture file the user picks) or imported
// through the scanner program for RS-274X.
#include "filmmerge/flm_start_dlg.h"

#include <cstring>
#include <string>

#include "common/helpers.h"
#include "filmmerge/flm_app.h"
#include "filmmerge/flm_file_dialogs.h"
#include "filmmerge/flm_scan.h"
#include "filmmerge/flm_settings.h"

// Constructing the start dialog loads the extension list into m_extensions; the file filter uses
// it, and a system-menu command edits and stores it. OnOK does the main work: it puts the first
// selected file into theApp.m_jobPath, then either accepts it as a job or scans the selection into
// gFilmInputs and makes a job from that. The scan comes first because the format it finds decides
// between writing the job here and importing it. After a failed step OnOK returns without
// EndDialog, so the user can try again. The templates and the picture must be registered before
// the dialogs are shown.
BEGIN_MESSAGE_MAP(CStartDlg, CAboutBox)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CStartDlg::CStartDlg(CWnd *parent) : CAboutBox(IDD_FLM_START, parent)
{
    CSettingsKey key;
    if (key.Open("pellix")) {
        // The size goes in as the whole buffer's size; a missing value leaves an empty list, and
        // the forced end below keeps a stored text without a terminator from running past the
        // array.
        DWORD size = FLM_EXT_LIST_MAX;
        if (!key.GetString("GBREXT", m_extensions, &size)) m_extensions[0] = '\0';
        m_extensions[FLM_EXT_LIST_MAX - 1] = '\0';
        key.Close();
    }
    // Covers a store that did not open (the member starts zeroed), a missing value and a list
    // stored empty.
    if (!m_extensions[0]) std::snprintf(m_extensions, sizeof m_extensions, "%s", FLM_DEFAULT_EXTENSIONS);
    // These must agree with what flmRegisterStartResources registers: the same bitmap id and 256 x
    // 128 pixels.
    m_bitmapId = IDB_FLM_ABOUT;
    m_bitmapWidth = 256;
    m_bitmapHeight = 128;
}

BOOL CStartDlg::OnInitDialog()
{
    CString text;
    text.LoadString(IDS_FLM_FILE_EXTENSIONS);
    // Without the string resource there is no menu entry, and the extension list cannot be edited
    // from this dialog.
    if (!text.IsEmpty()) {
        if (CMenu *menu = GetSystemMenu(FALSE)) {
            menu->AppendMenu(MF_SEPARATOR);
            menu->AppendMenu(MF_STRING, IDM_FLM_EXTENSIONS, text);
        }
    }
    return CAboutBox::OnInitDialog();
}

void CStartDlg::OnSysCommand(UINT id, LPARAM lParam)
{
    // The system may use the low four bits of a system command itself, so they are masked off:
    // 0x25 still counts as 0x20 (32), while SC_CLOSE (0xF060) goes to the base class.
    if ((id & 0xFFF0) != IDM_FLM_EXTENSIONS) {
        CAboutBox::OnSysCommand(id, lParam);
        return;
    }
    // The dialog edits m_extensions in place, so after OK the new list is in force for the next
    // file selection even if the store cannot be opened.
    CGerberExtDlg dlg(m_extensions, this);
    if (dlg.DoModal() != IDOK) return;
    CSettingsKey key;
    if (key.Open("pellix")) {
        key.SetString("GBREXT", m_extensions, (int)std::strlen(m_extensions));
        key.Close();
    }
}

namespace {

// The NUL-separated selection up to its empty end item, the end included.
std::string selectionText(const char *buf, size_t size)
{
    // Steps from item to item, each time past its NUL. For "d", "a" and the empty end item, end
    // goes 0, 2, 4 and the result has 5 characters: both items with their NULs and the closing
    // NUL.
    size_t end = 0;
    while (end < size && buf[end]) {
        end += strnlen(buf + end, size - end) + 1;
    }
    // Without an empty end item inside the buffer the last character is given up for the
    // terminator; size must not be 0.
    if (end >= size) end = size - 1;
    return std::string(buf, end) + '\0';
}

void showBox(const char *text) { MessageBoxA(HWND(), text, "", MB_OK); }

// The application's job path; false (path unchanged) when the text does not fit.
bool setJobPath(const char *path)
{
    // The length is checked before copying, since a cut path would name another file; n equal to
    // the array size is refused because the NUL needs a place too.
    size_t n = std::strlen(path);
    if (n >= sizeof theApp.m_jobPath) return false;
    std::memcpy(theApp.m_jobPath, path, n + 1);
    return true;
}

}  // namespace

void CStartDlg::OnOK()
{
    int kind = gFlmOsKind();
    DWORD explorer = (kind == FLM_OS_WIN95 || kind == FLM_OS_NT4) ? OFN_EXPLORER : 0;

    CString gerberDesc, jobDesc;
    gerberDesc.LoadString(IDS_FLM_GERBER_FILES);
    CString formatted;
    formatted.Format(gerberDesc, m_extensions);
    jobDesc.LoadString(IDS_FLM_JOB_FILE);
    // The array holds pointers into the two CStrings, so neither may change before flmBuildFilter
    // has run.
    const char *descriptions[] = {formatted, jobDesc, nullptr};
    const char *patterns[] = {m_extensions, "*.job", nullptr};
    // The extension list can go in twice, within the description and as the pattern: 2 * 1024 +
    // 256 = 2304 characters.
    std::string filter(FLM_EXT_LIST_MAX * 2 + 256, '\0');
    flmBuildFilter(filter.data(), (int)filter.size(), descriptions, patterns);

    std::string selection(FLM_SELECTION_MAX, '\0');
    std::snprintf(selection.data(), selection.size(), "%s", theApp.m_jobPath);
    CMultiFileDialog files(TRUE, nullptr, theApp.m_jobPath,
                           OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | explorer,
                           filter.data(), this);
    // A multiple selection can be far longer than one path, so the dialog gets this buffer of
    // 16384 characters, which must live until the result has been read.
    files.m_ofn.lpstrFile = selection.data();
    files.m_ofn.nMaxFile = FLM_SELECTION_MAX;
    CString title;
    title.LoadString(IDS_FLM_SELECT_FILES);
    if (files.DoModalMulti(title) != IDOK) {
        // Cancelling here closes the start dialog as well, unlike cancelling the aperture
        // selection further down.
        EndDialog(IDCANCEL);
        return;
    }

    const char *first = selection.c_str();
    size_t firstLen = strnlen(first, FLM_SELECTION_MAX);
    // One file is a single string followed by an empty one. With several files the first string is
    // the directory and the names follow, so a character right after the first NUL tells the two
    // apart.
    bool several = firstLen + 1 < FLM_SELECTION_MAX && selection[firstLen + 1] != '\0';
    char job[FLM_APP_PATH_MAX + 8] = {};
    if (several) pathJoin(job, first, selection.c_str() + firstLen + 1);
    else std::snprintf(job, sizeof job, "%s", first);
    // From here m_jobPath names the chosen file, even when that is a Gerber file; the branches
    // below replace it with the job's path.
    if (!setJobPath(job)) {
        showBox("Failed to scan Gerber files.");
        return;
    }

    char stem[FLM_APP_PATH_MAX + 8], ext[FLM_APP_PATH_MAX + 8];
    pathSplitExt(job, stem, ext);
    if (strcasecmp(ext, ".job") == 0) {
        // Not scanned: what an earlier try of this dialog scanned must not stand for its inputs.
        gFilmInputs = FilmInputs();
        EndDialog(IDOK);
        return;
    }

    // Taken from the whole buffer, because the names after the first NUL would be lost in a plain
    // C string.
    std::string chosen = selectionText(selection.data(), selection.size());
    if (flmScanInputFiles(several ? chosen : std::string(job)) != 0) {
        showBox("Failed to scan Gerber files.");
        return;
    }

    if (gFilmInputs.format != FLM_FORMAT_RS274X) {
        std::string table(FLM_FILTER_TABLE_SIZE, '\0');
        flmInitFilterTable(table.data());
        // The filter points into table, which therefore has to outlive the dialog's run.
        CMultiFileDialog apt(TRUE, "apt", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | explorer,
                             table.data() + FLM_FILTER_APT_OFFSET, this);
        CString aptTitle;
        aptTitle.LoadString(IDS_FLM_SELECT_APT);
        if (apt.DoModalMulti(aptTitle) != IDOK) return;
        CString aptPath = apt.GetPathName();
        char jobPath[FLM_APP_PATH_MAX + 8];
        // The job is named after the first Gerber file, so "top.gbr" gives "top.job". A longer
        // extension can make the path outgrow m_jobPath, hence the second check of its length.
        pathReplaceExt(jobPath, theApp.m_jobPath, ".job");
        if (!setJobPath(jobPath)) {
            showBox("Failed to scan Gerber files.");
            return;
        }
        flmWriteNewJob(theApp.m_jobPath, aptPath, several ? chosen : std::string(job));
    } else if (flmImportToJob(theApp.m_jobPath, sizeof theApp.m_jobPath) != 0) {
        showBox("Could not import RS274X Gerber files.");
        return;
    }
    EndDialog(IDOK);
}

// ---- GBREXT dialog ---------------------------------------------------------------------------

CGerberExtDlg::CGerberExtDlg(char *text, CWnd *parent) : CDialog(IDD_FLM_GERBER_EXT, parent), m_text(text) {}

// The present list is shown for editing; m_text must outlive the dialog, as it is the creator's
// buffer and not a copy.
BOOL CGerberExtDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_FLM_EXT_EDIT, m_text);
    return TRUE;
}

void CGerberExtDlg::OnOK()
{
    // The creator's buffer is written only here, so Cancel leaves the list as it was. The limit
    // counts the NUL: at most 1023 characters are kept.
    GetDlgItemText(IDC_FLM_EXT_EDIT, m_text, FLM_EXT_LIST_MAX);
    EndDialog(IDOK);
}

// ---- Resources -------------------------------------------------------------------------------

namespace {

// The button labelled Open carries IDOK, which is how a press reaches CStartDlg::OnOK.
const DlgTemplate gStartTemplate = {
    nullptr,
    (int)IDD_FLM_START,
    "Welcome to ",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
    0,
    0,
    262,
    142,
    {
        {WC_STATIC, 103, nullptr, 9, 9, 20, 20, SS_ICON},
        {WC_STATIC, 1026, "@@VER", 38, 9, 215, 9, SS_LEFT | SS_NOPREFIX},
        {WC_STATIC, 1028, "@$LegalCopyright CompanyName", 38, 20, 215, 9, SS_LEFT | SS_NOPREFIX},
        {WC_STATIC, -1, "Halvorin Photoplot Systems", 38, 36, 215, 9, SS_LEFT},
        {WC_STATIC, -1, "1200 Harbour Road, Suite 4", 38, 46, 215, 9, SS_LEFT},
        {WC_STATIC, -1, "Porthaven, PV 40213", 38, 56, 215, 9, SS_LEFT},
        {WC_STATIC, -1, "Telephone (555) 010-4420", 38, 66, 215, 9, SS_LEFT},
        {WC_STATIC, -1, "support@halvorin.example", 38, 76, 215, 9, SS_LEFT | SS_NOPREFIX},
        {WC_STATIC, -1, "Memory Free (Physical/Virtual):", 9, 94, 124, 9, SS_LEFT},
        {WC_STATIC, 1029, "@@FREE", 135, 94, 118, 9, SS_LEFT | SS_NOPREFIX},
        {WC_STATIC, -1, "Memory Total (Physical/Virtual):", 9, 105, 124, 9, SS_LEFT},
        {WC_STATIC, 1030, "@@MEM", 135, 105, 118, 9, SS_LEFT | SS_NOPREFIX},
        {WC_BUTTON, IDOK, "&Open", 150, 122, 48, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {WC_BUTTON, IDCANCEL, "&Close", 205, 122, 48, 14, BS_PUSHBUTTON | WS_TABSTOP},
    }};

// ES_AUTOHSCROLL lets the user type a list wider than the field.
const DlgTemplate gGerberExtTemplate = {
    nullptr,
    (int)IDD_FLM_GERBER_EXT,
    "Gerber File Extensions",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
    0,
    0,
    200,
    52,
    {
        {WC_STATIC, -1, "Extensions, separated by ';':", 7, 6, 186, 9, SS_LEFT},
        {WC_EDIT, IDC_FLM_EXT_EDIT, "", 7, 17, 186, 12, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
        {WC_BUTTON, IDOK, "OK", 89, 33, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {WC_BUTTON, IDCANCEL, "Cancel", 143, 33, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    }};

// The click effect's picture: a film frame of 256 x 128 pixels with a circuit pattern.
std::string aboutPicture()
{
    const int w = 256, h = 128;
    std::string px((size_t)w * h, 'k');
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            char &c = px[(size_t)y * w + x];
            // The holes are 7 pixels wide and repeat every 16 columns: x 4 to 10, 20 to 26 and so
            // on.
            bool perforation = (y < 12 || y >= h - 12) && (x % 16) >= 4 && (x % 16) < 11 && (y % 128) >= 3 &&
                               (y < 9 || y >= h - 9);
            bool frame = x < 2 || x >= w - 2 || y == 14 || y == h - 15;
            bool trace = (y >= 40 && y < 44 && x >= 30 && x < 226) ||
                         (x >= 124 && x < 128 && y >= 24 && y < 104) ||
                         (y >= 84 && y < 88 && x >= 60 && x < 200);
            int dx = x - 128, dy = y - 64;
            // A disc around (128, 64) with squared radius 144: dx = 11, dy = 0 gives 121 and is
            // inside, dx = 12 gives 144 and is not.
            bool pad = dx * dx + dy * dy < 144;
            // The order matters where shapes overlap: the vertical trace at x 124 to 127 runs
            // through the disc, and testing pad first keeps the disc whole.
            if (perforation) c = 'w';
            else if (frame) c = 'a';
            else if (pad) c = 'y';
            else if (trace) c = 'a';
        }
    return px;
}

}  // namespace

void flmRegisterStartResources(HINSTANCE instance)
{
    winRegisterDialog(instance, &gStartTemplate);
    winRegisterDialog(instance, &gGerberExtTemplate);
    // Built once and kept until the process ends, so the pointer handed over stays valid. Every
    // letter that aboutPicture writes needs its colour in the list below.
    static const std::string picture = aboutPicture();
    afxRegisterBitmap(
        instance, IDB_FLM_ABOUT, 256, 128, picture.c_str(),
        {{'k', RGB(0, 0, 0)}, {'w', RGB(255, 255, 255)}, {'a', RGB(255, 176, 0)}, {'y', RGB(255, 230, 90)}});
}
