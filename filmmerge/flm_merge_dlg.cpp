// The film merge dialog: the job's layers and films in the merge-layers table, the output
// settings, and Make Film (films written, job rewritten, unmarked inputs deleted). When the
// dialog opens, the job's existing films fill the merge tables in the order of the job, so
// that each film shows its layers with their Paint/Scratch marks.
#include "filmmerge/flm_merge_dlg.h"

#include <algorithm>
#include <cstring>

#include "common/helpers.h"
#include "filmmerge/flm_app.h"
#include "filmmerge/flm_dir_picker.h"
#include "filmmerge/flm_paths.h"
#include "filmmerge/flm_scan.h"

#ifndef WM_ICONERASEBKGND
// Runs the dialog over three pieces of global state: gFilmJob holds the job, gMergeTables the
// working copy of its films, and gMergeState the input paths and negative flags. OnInitDialog
// copies the job's films into the tables, the click handlers edit the tables, and OnOK builds
// gFilmJob.films anew from them before it calls flmMakeFilms. CMergeLayersDlg does the table
// editing itself; the overrides here call it and then bring the negative flags and the enabled
// controls into line. A film's place in the output list is also its index in the tables and in the
// negative flags, so the three must stay in step. The constructor loads bitmaps by id, so
// flmRegisterFilmMergeResources has to run before a dialog is made.
#define WM_ICONERASEBKGND 0x0027
#endif

// Messages without an entry here pass on to the map of CMergeLayersDlg. The range entry needs the
// three output type ids to be consecutive, and hands the clicked id to one handler.
BEGIN_MESSAGE_MAP(CFilmMergeDlg, CMergeLayersDlg)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_LBN_SELCHANGE(IDC_FLM_INPUT_LIST, OnSelchangeInputList)
ON_LBN_SELCHANGE(IDC_FLM_OUTPUT_LIST, OnSelchangeOutputList)
ON_BN_CLICKED(IDC_FLM_ADD_OUTPUT, OnClickedAdd)
ON_BN_CLICKED(IDC_FLM_DELETE_OUTPUT, OnClickedDelete)
ON_BN_CLICKED(IDC_FLM_NEGATIVE, OnClickedNegativeImage)
ON_WM_SIZE()
ON_BN_CLICKED(IDC_FLM_BROWSE, OnClickedBrowse)
ON_BN_CLICKED(IDC_FLM_KEEP_ALL, OnClickedKeepAll)
ON_BN_CLICKED(IDC_FLM_ADD_ALL, OnClickedAddAll)
ON_BN_CLICKED(IDC_FLM_REMOVE_ALL, OnClickedRemoveAll)
ON_COMMAND_RANGE(IDC_FLM_RS274D, IDC_FLM_MDA, OnClickedOutputType)
END_MESSAGE_MAP()

namespace {

void enableItem(HWND dialog, int id, BOOL on) { ::EnableWindow(::GetDlgItem(dialog, id), on); }

}  // namespace

// m_negativeFlags is a reference to the merge state's vector, so it must be bound in the
// initializer list, and the flags outlive the dialog.
CFilmMergeDlg::CFilmMergeDlg(CWnd *parent)
    : CMergeLayersDlg(IDD_FLM_FILM_MERGE, parent), m_negativeFlags(gMergeState.negative)
{
    m_perInputEnablesOn = 1;
    // The tables are global and may still hold what an earlier dialog left, so the kept text and
    // its count are reset for this one.
    gMergeTables.savedKeepValid = 0;
    gMergeTables.keptText.clear();
    gMergeTables.keptCount = 0;
    m_keepAllState = 1;
    m_hIcon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_FLM_PROGRAM));
    m_defaultExt = ".pho";
    m_defaultName = "film1.pho";
    // These are pointers to the merge state's own lists, not copies, so a change made there is
    // seen by the dialog at once.
    m_inputPaths = &gMergeState.inputPaths;
    m_inputIndexList = &gMergeState.inputIndexList;
    for (CStretchBitmapButton &b : m_deleteButtons)
        b.LoadBitmaps(IDB_FLM_DELETE_UP, IDB_FLM_DELETE_DOWN, IDB_FLM_DELETE_FOCUS, IDB_FLM_DELETE_DISABLED);
}

int CFilmMergeDlg::ReadJobLayers(const char *jobPath) { return flmReadJobLayers(jobPath); }
int CFilmMergeDlg::ReadJobFilms() { return flmReadJobFilms(); }
int CFilmMergeDlg::RewriteJob() { return flmRewriteJob(); }

void CFilmMergeDlg::DoDataExchange(CDataExchange *dx)
{
    CMergeLayersDlg::DoDataExchange(dx);
    DDX_Control(dx, IDC_FLM_ADDR_LABEL, m_addrLabel);
    DDX_Control(dx, IDC_FLM_ADDR_LIST, m_addrList);
    DDX_Control(dx, IDC_FLM_DIRECTORY, m_dirStatic);
    DDX_Control(dx, IDC_FLM_NEGATIVE, m_negative);
    // Ties each row's Delete control to its bitmap button object; the template gives these
    // controls BS_OWNERDRAW, so the object has to draw them.
    for (int r = 0; r < FLM_LAYER_ROWS; r++) DDX_Control(dx, gLayerRowIds[r].del, m_deleteButtons[r]);
}

BOOL CFilmMergeDlg::OnInitDialog()
{
    // The base class goes first because the control members used below are attached during its
    // data exchange.
    CMergeLayersDlg::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    m_layout.Attach(m_hWnd, FLM_FILM_DLG_ANCHORS);
    m_layout.SetMinSize(-1, -1);

    CFilmJob &job = gFilmJob;
    // job is a reference, so what is loaded here shows through it. A result of 0, no loaded job,
    // is not an error: the code below works with what gFilmJob holds.
    ReadJobFilms();
    // Gives every possible film a flag, so that handlers can index by film without a size check;
    // flags already present keep their values and new ones start at 0.
    m_negativeFlags.resize(FLM_MAX_FILMS, 0);

    // Flat mode fixes the output type. This has to come before the radio button is checked below,
    // so that the forced type is the one shown.
    if (theApp.m_flatMode) {
        job.outputType = FLM_OUT_RS274X;
        enableItem(m_hWnd, IDC_FLM_TYPE_GROUP, FALSE);
        for (int id = IDC_FLM_RS274D; id <= IDC_FLM_MDA; id++) enableItem(m_hWnd, id, FALSE);
        SetWindowText("Merge RS274X Files");
    }

    // The type serves as an offset from IDC_FLM_RS274D. OnOK stores -1 when no radio button is
    // checked, and the clamp turns that into RS-274D.
    int type = std::clamp(job.outputType, FLM_OUT_RS274D, FLM_OUT_MDA);
    CheckRadioButton(IDC_FLM_RS274D, IDC_FLM_MDA, IDC_FLM_RS274D + type);
    // RS-274D output turns off the layer rows and Negative Image; OnClickedOutputType keeps the
    // same rule when the type changes later.
    m_rowsEnabled = type != FLM_OUT_RS274D;
    if (type == FLM_OUT_RS274D) m_negative.EnableWindow(FALSE);
    m_addrLabel.EnableWindow(type == FLM_OUT_MDA);
    m_addrList.EnableWindow(type == FLM_OUT_MDA);
    // The stored values 4, 8 and 16 give the list places 0, 1 and 2, since 4 / 8 is 0 in integer
    // division. OnOK does the reverse.
    m_addrList.SetCurSel(job.mdaAddress / 8);
    // The box is hidden further down but still carries the job's setting, because OnOK reads it
    // back from here.
    CheckDlgButton(IDC_FLM_VIEW_FILM, job.viewFilm ? BST_CHECKED : BST_UNCHECKED);

    std::string outputDir;
    const std::string firstInput = m_inputPaths->empty() ? std::string() : m_inputPaths->front();
    MergeTables &t = gMergeTables;
    int films = std::min((int)job.films.size(), FLM_MAX_OUTPUTS);
    if (films > 0) {
        outputDir = flmDirOf(job.films[0].name);
        // A film named without a directory, such as "top.pho", takes the directory of the first
        // input instead.
        if (outputDir.empty()) outputDir = flmDirOf(firstInput);
        for (int id :
             {IDC_FLM_INPUT_LIST, IDC_FLM_KEEP, IDC_FLM_KEEP_ALL, IDC_FLM_ADD_ALL, IDC_FLM_REMOVE_ALL})
            enableItem(m_hWnd, id, TRUE);
        // The row in the tables and the place in the list are both i. That holds because the list
        // box is created without LBS_SORT, so AddString appends.
        for (int i = 0; i < films; i++) {
            const FilmRecord &film = job.films[(size_t)i];
            m_outputList.AddString(flmNameOf(film.name).c_str());
            // The film's layers become the output's inputs, in the job's order.
            int n = std::min((int)film.inputs.size(), FLM_MAX_OUTPUT_INPUTS);
            for (int p = 0; p < n; p++) {
                t.input(i, p) = film.inputs[(size_t)p];
                // A film may have fewer scratch marks than inputs: with three inputs and two
                // marks, the third layer gets 0.
                t.scratch(i, p) = p < (int)film.scratch.size() ? film.scratch[(size_t)p] : 0;
            }
            t.outputCounts[(size_t)i] = n;
        }
        // SetCurSel sends no selection message, so OnSelchangeOutputList does not run; the current
        // output, the name field and the negative check are set by hand.
        t.currentOutput = 0;
        m_outputList.SetCurSel(0);
        SetDlgItemText(IDC_FLM_OUTPUT_NAME, flmNameOf(job.films[0].name).c_str());
        m_negative.SetCheck(m_negativeFlags[0] ? BST_CHECKED : BST_UNCHECKED);
    } else {
        // Without films there is nothing for these buttons to act on. OnClickedAdd enables them
        // with the first film.
        m_negative.EnableWindow(FALSE);
        for (int id : {IDC_FLM_KEEP_ALL, IDC_FLM_ADD_ALL, IDC_FLM_REMOVE_ALL}) enableItem(m_hWnd, id, FALSE);
        outputDir = flmDirOf(firstInput);
    }
    m_dirStatic.SetWindowText(outputDir.c_str());

    // Entries beyond the known inputs stay 0. An input gets 1 here only if gFilmInputs.noClear
    // marks it as scanned without clear polarity.
    std::fill(m_perInputEnables.begin(), m_perInputEnables.end(), 0);
    for (size_t k = 0; k < m_inputPaths->size() && k < m_perInputEnables.size(); k++)
        m_perInputEnables[k] = k < gFilmInputs.noClear.size() ? gFilmInputs.noClear[k] : 0;
    // Comes after the tables, m_rowsEnabled and the per-input marks are set, so that the first
    // display shows the loaded job.
    ShowRows(0);

    // OnClickedKeepAll applies m_keepAllState to the whole list and then flips it. With a default
    // of 1 all inputs get the 'x' and the button then offers Delete All.
    m_keepAllState = theApp.m_keepInputsDefault;
    OnClickedKeepAll();

    ::ShowWindow(GetDlgItemHandle(IDC_FLM_VIEW_FILM), SW_HIDE);
    if (!theApp.m_jobFromCommandLine) {
        SetDlgItemText(IDOK, "Make Film");
        SetDlgItemText(IDCANCEL, "Close");
    }
    // TRUE leaves the initial focus to the system, as nothing here sets it.
    return TRUE;
}

// Turns the dialog's state into gFilmJob and makes the films. The film list is rebuilt from
// nothing, so deleted films vanish and the order becomes that of the output list.
void CFilmMergeDlg::OnOK()
{
    CFilmJob &job = gFilmJob;
    MergeTables &t = gMergeTables;
    int films = std::min(m_outputList.GetCount(), FLM_MAX_FILMS);
    // GetCount gives -1 on an error; the max turns that into an empty film list, and the loop
    // below then does nothing.
    job.films.assign((size_t)std::max(films, 0), FilmRecord{});
    for (int i = 0; i < films; i++) {
        FilmRecord &film = job.films[(size_t)i];
        CString name;
        m_outputList.GetText(i, name);
        // The list holds bare file names; the directory travels separately in job.outputDir.
        film.name = name.str();
        int n = t.outputCounts[(size_t)i];
        for (int p = 0; p < n; p++) {
            film.inputs.push_back(t.input(i, p));
            film.scratch.push_back(t.scratch(i, p));
        }
    }
    job.viewFilm = IsDlgButtonChecked(IDC_FLM_VIEW_FILM) == BST_CHECKED ? 1 : 0;
    int checked = GetCheckedRadioButton(IDC_FLM_RS274D, IDC_FLM_MDA);
    // The button ids give the type by subtraction: MDA is 7054 - 7052 = 2. With no button checked
    // the type is -1, which OnInitDialog accepts.
    job.outputType = checked ? checked - IDC_FLM_RS274D : -1;
    char dir[FLM_PATH_MAX] = {};
    m_dirStatic.GetWindowText(dir, FLM_PATH_MAX);
    job.outputDir = dir;
    // Since m_negativeFlags is a reference, this is the address of the merge state's vector, and
    // it stays valid after the dialog is gone.
    job.negativeFlags = &m_negativeFlags;
    int sel = m_addrList.GetCurSel();
    // Place 0 and the no-selection value -1 both give 4; places 1 and 2 give 8 and 16.
    job.mdaAddress = sel > 0 ? sel * 8 : 4;

    // The keep marks by place in the input path table (the input list shows the table in
    // order, but the map says so for certain).
    std::vector<int> keepByInput(m_inputPaths->size(), 1);
    int listed = std::min(m_inputList.GetCount(), FLM_MAX_LIST_INPUTS);
    for (int pos = 0; pos < listed; pos++) {
        // Moves a mark from its list place to its input's place: with listMap[0] = 2 and keep[0] =
        // 0, keepByInput[2] becomes 0. Inputs that the list does not reach keep the starting 1, so
        // they count as kept.
        int index = t.listMap[(size_t)pos];
        if (index >= 0 && (size_t)index < keepByInput.size())
            keepByInput[(size_t)index] = t.keep[(size_t)pos];
    }

    int result;
    {
        // The wait cursor lasts for this block, so the normal cursor is back before the dialog
        // closes.
        CWaitCursor wait;
        result = flmMakeFilms(keepByInput);
    }
    // A nonzero result drops the job data and closes the dialog as if cancelled, so the caller of
    // DoModal sees IDCANCEL.
    if (result != 0) {
        job.Free();
        EndDialog(IDCANCEL);
        return;
    }
    CMergeLayersDlg::OnOK();
}

void CFilmMergeDlg::OnClickedAdd()
{
    MergeTables &t = gMergeTables;
    // The base class reports no result, so a rise in the count is the sign that the film was
    // added.
    int before = m_outputList.GetCount();
    char text[FLM_PATH_MAX] = {};
    GetDlgItemText(IDC_FLM_OUTPUT_NAME, text, FLM_PATH_MAX);
    // A typed path is cut to its file name before the base class reads the field, because the
    // directory is held in m_dirStatic for all films.
    std::string name = flmNameOf(text);
    SetDlgItemText(IDC_FLM_OUTPUT_NAME, name.c_str());
    CMergeLayersDlg::OnClickedAdd();
    // Only a film that was really added starts positive; Negative Image stays off for
    // RS-274D output, as the output type says.
    if (m_outputList.GetCount() <= before) return;
    // The slot may hold an old flag: OnClickedDelete does not clear it when the last remaining
    // film goes.
    m_negativeFlags[(size_t)t.currentOutput] = 0;
    m_negative.SetCheck(BST_UNCHECKED);
    // Index 0 means this is the first film, so the controls switched off for an empty list come on
    // again.
    if (t.currentOutput == 0) {
        m_negative.EnableWindow(GetCheckedRadioButton(IDC_FLM_RS274D, IDC_FLM_MDA) != IDC_FLM_RS274D);
        for (int id : {IDC_FLM_KEEP_ALL, IDC_FLM_ADD_ALL, IDC_FLM_REMOVE_ALL}) enableItem(m_hWnd, id, TRUE);
    }
}

// The base class removes the film from the list and tables; the negative flags are kept here and
// have to be moved to match.
void CFilmMergeDlg::OnClickedDelete()
{
    MergeTables &t = gMergeTables;
    int cur = t.currentOutput;
    int before = m_outputList.GetCount();
    CMergeLayersDlg::OnClickedDelete();
    int remaining = m_outputList.GetCount();
    if (remaining > 0) {
        // When the current index is unchanged, the films behind have moved up into the gap, so
        // their flags move too. Flags 0, 1, 0, 1 with film 1 deleted become 0, 0, 1, and the last
        // slot is filled with 0.
        if (remaining < before && t.currentOutput == cur) {
            for (int k = cur; k < FLM_MAX_FILMS - 1; k++)
                m_negativeFlags[(size_t)k] = m_negativeFlags[(size_t)k + 1];
            m_negativeFlags[FLM_MAX_FILMS - 1] = 0;
        }
        // Another film is current now, so the check box must show that film's flag.
        m_negative.SetCheck(m_negativeFlags[(size_t)t.currentOutput] ? BST_CHECKED : BST_UNCHECKED);
    } else {
        m_negative.EnableWindow(FALSE);
        for (int id : {IDC_FLM_KEEP_ALL, IDC_FLM_ADD_ALL, IDC_FLM_REMOVE_ALL}) enableItem(m_hWnd, id, FALSE);
    }
}

void CFilmMergeDlg::OnSelchangeOutputList()
{
    // The base class must run first, as currentOutput has to name the newly selected film before
    // its flag is read.
    CMergeLayersDlg::OnSelchangeOutputList();
    m_negative.SetCheck(m_negativeFlags[(size_t)gMergeTables.currentOutput] ? BST_CHECKED : BST_UNCHECKED);
}

// The button is a plain BS_CHECKBOX, which does not change its own check, so the handler flips the
// stored flag and then sets the check from it.
void CFilmMergeDlg::OnClickedNegativeImage()
{
    if (m_outputList.GetCount() <= 0) return;
    int &flag = m_negativeFlags[(size_t)gMergeTables.currentOutput];
    flag = flag ? 0 : 1;
    m_negative.SetCheck(flag ? BST_CHECKED : BST_UNCHECKED);
}

// Replaces the current film's layers rather than adding to them: a film with two layers and a list
// of five inputs ends with those five, in list order. Inputs past FLM_MAX_OUTPUT_INPUTS are left
// out.
void CFilmMergeDlg::OnClickedAddAll()
{
    MergeTables &t = gMergeTables;
    if (m_outputList.GetCount() <= 0) return;
    int cur = t.currentOutput;
    int n = std::min(m_inputList.GetCount(), FLM_MAX_OUTPUT_INPUTS);
    // The tables store input path indexes, not list places, hence the step through listMap.
    for (int k = 0; k < n; k++) t.input(cur, k) = t.listMap[(size_t)k];
    t.outputCounts[(size_t)cur] = std::max(n, 0);
    // Imitates a drag of the scroll thumb to position 0, so that the normal scroll handling brings
    // the table to its top before the rows are shown again.
    SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), (LPARAM)m_scrollBar.m_hWnd.id);
    ShowRows(m_firstRow);
}

void CFilmMergeDlg::OnClickedRemoveAll()
{
    MergeTables &t = gMergeTables;
    // Zeroing the count is enough, because OnOK reads a film's entries only up to its count.
    t.outputCounts[(size_t)t.currentOutput] = 0;
    SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), (LPARAM)m_scrollBar.m_hWnd.id);
    ShowRows(m_firstRow);
}

// Gives every input the mark in m_keepAllState, then flips that state so that the next click does
// the opposite. OnInitDialog also calls it to set the starting marks.
void CFilmMergeDlg::OnClickedKeepAll()
{
    MergeTables &t = gMergeTables;
    int count = std::min(m_inputList.GetCount(), FLM_MAX_LIST_INPUTS);
    // The selection is saved because deleting a line from a list box can lose it; it is restored
    // after the loop.
    int sel = m_inputList.GetCurSel();
    for (int pos = 0; pos < count; pos++) {
        if (t.keep[(size_t)pos] == m_keepAllState) continue;
        t.keep[(size_t)pos] = m_keepAllState;
        CString line;
        m_inputList.GetText(pos, line);
        // The mark is the second character of the line, 'x' for keep and a blank for delete.
        // SetKeepButtonText reads the same place.
        if (line.GetLength() >= 2) line.SetAt(1, m_keepAllState ? 'x' : ' ');
        // A list box cannot change a line's text, so the line is removed and put back at the same
        // place, which keeps list places and listMap in agreement.
        m_inputList.DeleteString(pos);
        m_inputList.InsertString(pos, line);
    }
    if (sel >= 0) m_inputList.SetCurSel(sel);
    // Flipped before the text is loaded, so the button names what its next click will do.
    m_keepAllState = m_keepAllState ? 0 : 1;
    CString text;
    text.LoadString(m_keepAllState ? IDS_FLM_KEEP_ALL : IDS_FLM_DELETE_ALL);
    SetDlgItemText(IDC_FLM_KEEP_ALL, text);
}

// Takes the mark from the text of the selected line and not from the keep table, so the line has
// to be up to date before the call. Without a selection the button keeps its text.
void CFilmMergeDlg::SetKeepButtonText()
{
    int sel = m_inputList.GetCurSel();
    if (sel < 0) return;
    CString line;
    m_inputList.GetText(sel, line);
    if (line.GetLength() < 2) return;
    CString text;
    text.LoadString(line[1] == ' ' ? IDS_FLM_DELETE : IDS_FLM_KEEP);
    SetDlgItemText(IDC_FLM_KEEP, text);
}

void CFilmMergeDlg::OnSelchangeInputList() { SetKeepButtonText(); }

void CFilmMergeDlg::OnClickedKeep()
{
    // The base class changes the mark first; the button text is then read from the changed line.
    CMergeLayersDlg::OnClickedKeep();
    SetKeepButtonText();
}

void CFilmMergeDlg::OnClickedOutputType(UINT id)
{
    CheckRadioButton(IDC_FLM_RS274D, IDC_FLM_MDA, (int)id);
    int rows = id != (UINT)IDC_FLM_RS274D;
    m_negative.EnableWindow(rows && m_outputList.GetCount() > 0);
    // The rows are shown again only when they change between enabled and disabled: going from
    // RS274X to MDA leaves them alone, going to RS274D does not.
    if (rows != m_rowsEnabled) {
        m_rowsEnabled = rows;
        ShowRows(m_firstRow);
    }
    m_addrLabel.EnableWindow(id == (UINT)IDC_FLM_MDA);
    m_addrList.EnableWindow(id == (UINT)IDC_FLM_MDA);
}

void CFilmMergeDlg::OnClickedBrowse()
{
    // Cancel leaves the directory as it was. The choice lives in the static control until OnOK
    // copies it to the job.
    CDirPickerDlg picker(this);
    m_dirStatic.GetWindowText(picker.m_oldDir);
    if (picker.DoModal() != IDOK) return;
    m_dirStatic.SetWindowText(picker.m_newDir);
}

void CFilmMergeDlg::OnSize(UINT type, int cx, int cy)
{
    CMergeLayersDlg::OnSize(type, cx, cy);
    m_layout.OnSize(type, cx, cy);
}

void CFilmMergeDlg::OnSysCommand(UINT id, LPARAM lParam) { CMergeLayersDlg::OnSysCommand(id, lParam); }

void CFilmMergeDlg::OnPaint()
{
    // This branch returns before a CPaintDC exists, because constructing one validates the window
    // and would leave the base class nothing to paint.
    if (!IsIconic()) {
        CMergeLayersDlg::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, (WPARAM)dc.GetSafeHdc().id, 0);
    int cxIcon = GetSystemMetrics(SM_CXICON), cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    // Adding 1 rounds an odd gap up: a client width of 37 and an icon of 32 give (37 - 32 + 1) / 2
    // = 3.
    dc.DrawIcon((rect.Width() - cxIcon + 1) / 2, (rect.Height() - cyIcon + 1) / 2, m_hIcon);
}

HCURSOR CFilmMergeDlg::OnQueryDragIcon() { return HCURSOR(m_hIcon.id); }

// ---- Template 102 and its bitmaps -------------------------------------------------------------

namespace {

// The order of the items is the tab order. WS_GROUP on RS274D and on the label after the radio
// buttons bounds their group, so that checking one clears the other two.
std::vector<DlgItem> filmMergeItems()
{
    const DWORD TAB = WS_TABSTOP;
    // Neither list box has LBS_SORT, and neither may get it: the handlers use list places as table
    // indexes.
    std::vector<DlgItem> items = {
        {WC_STATIC, IDC_FLM_DIRECTORY, "Directory", 7, 7, 140, 12,
         SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_SUNKEN},
        {WC_BUTTON, IDC_FLM_BROWSE, "...", 149, 7, 16, 12, BS_PUSHBUTTON | TAB},
        {WC_EDIT, IDC_FLM_OUTPUT_NAME, "", 7, 24, 158, 12, WS_BORDER | ES_AUTOHSCROLL | TAB},
        {WC_BUTTON, IDC_FLM_ADD_OUTPUT, "Add", 7, 40, 40, 14, BS_PUSHBUTTON | TAB},
        {WC_BUTTON, IDC_FLM_NEGATIVE, "Negative Image", 50, 42, 73, 10, BS_CHECKBOX | TAB},
        {WC_BUTTON, IDC_FLM_DELETE_OUTPUT, "Delete", 125, 40, 40, 14, BS_PUSHBUTTON | TAB},
        {WC_BUTTON, IDC_FLM_FILMS_GROUP, " Films ", 7, 58, 158, 74, BS_GROUPBOX},
        {WC_LISTBOX, IDC_FLM_OUTPUT_LIST, nullptr, 13, 69, 146, 58,
         LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | TAB},
        {WC_BUTTON, IDC_FLM_GERBER_GROUP, " Gerber Files ", 7, 134, 158, 90, BS_GROUPBOX},
        {WC_LISTBOX, IDC_FLM_INPUT_LIST, nullptr, 13, 145, 146, 58,
         LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | TAB},
        {WC_BUTTON, IDC_FLM_KEEP_ALL, "Keep All", 13, 206, 56, 14, BS_PUSHBUTTON | TAB},
        {WC_BUTTON, IDC_FLM_KEEP, "Delete/Keep", 103, 206, 56, 14, BS_PUSHBUTTON | TAB},
        {WC_BUTTON, IDC_FLM_TYPE_GROUP, "Output Type", 7, 227, 158, 45, BS_GROUPBOX},
        {WC_BUTTON, IDC_FLM_RS274D, "RS274D", 12, 238, 42, 10, BS_AUTORADIOBUTTON | WS_GROUP | TAB},
        {WC_BUTTON, IDC_FLM_RS274X, "RS274X", 55, 238, 42, 10, BS_AUTORADIOBUTTON},
        {WC_BUTTON, IDC_FLM_MDA, "MDA Autoplot", 98, 238, 65, 10, BS_AUTORADIOBUTTON},
        {WC_STATIC, IDC_FLM_ADDR_LABEL, "Addressibility", 13, 255, 52, 9, SS_LEFT | WS_GROUP},
        {WC_COMBOBOX, IDC_FLM_ADDR_LIST, nullptr, 68, 253, 60, 60, CBS_DROPDOWNLIST | WS_VSCROLL | TAB},
        {WC_STATIC, IDC_FLM_HEAD_NAME, "Layer Name", 172, 7, 86, 9, SS_LEFT},
        {WC_STATIC, IDC_FLM_HEAD_DELETE, "Delete", 259, 7, 25, 9, SS_LEFT},
        {WC_STATIC, IDC_FLM_HEAD_PAINT, "Paint/Scratch", 285, 7, 52, 9, SS_LEFT},
    };
    // The rows lie 13 dialog units apart from y = 18, so row 3 is at 57. Their ids come from
    // gLayerRowIds, which DoDataExchange uses for the Delete buttons too.
    for (int r = 0; r < FLM_LAYER_ROWS; r++) {
        int y = 18 + r * 13;
        items.push_back(
            {WC_EDIT, gLayerRowIds[r].name, "", 172, y, 86, 12, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL});
        items.push_back({WC_BUTTON, gLayerRowIds[r].del, "", 261, y, 20, 12, BS_OWNERDRAW});
        items.push_back({WC_BUTTON, gLayerRowIds[r].paint, "Paint", 284, y, 46, 12, BS_PUSHBUTTON});
    }
    // Kept apart so that these controls follow the layer rows in the tab order.
    std::vector<DlgItem> tail = {
        {WC_SCROLLBAR, IDC_FLM_TABLE_SCROLL, nullptr, 332, 18, 11, 207, SBS_VERT},
        {WC_BUTTON, IDC_FLM_ADD_ALL, "Add All", 172, 230, 50, 14, BS_PUSHBUTTON | TAB},
        {WC_BUTTON, IDC_FLM_REMOVE_ALL, "Remove All", 226, 230, 50, 14, BS_PUSHBUTTON | TAB},
        {WC_BUTTON, IDC_FLM_VIEW_FILM, "View Film", 166, 260, 48, 10, BS_AUTOCHECKBOX},
        {WC_BUTTON, IDOK, "OK", 216, 258, 41, 14, BS_DEFPUSHBUTTON | TAB},
        {WC_BUTTON, IDCANCEL, "Cancel", 259, 258, 41, 14, BS_PUSHBUTTON | TAB},
        {WC_BUTTON, IDC_FLM_HELP, "Help", 302, 258, 41, 14, BS_PUSHBUTTON | TAB},
    };
    items.insert(items.end(), tail.begin(), tail.end());
    return items;
}

// Registration passes this object by address, so it has static lifetime.
const DlgTemplate gFilmMergeTemplate = {nullptr,
                                        (int)IDD_FLM_FILM_MERGE,
                                        "Film Merge",
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                                            DS_CENTER,
                                        0,
                                        0,
                                        350,
                                        278,
                                        filmMergeItems()};

enum DeletePicture { PIC_UP, PIC_DOWN, PIC_FOCUS, PIC_DISABLED };

// The Delete buttons' pictures, 16 x 12 pixels: a cross on a raised (or, pressed, sunken)
// button face; the focus picture adds a dotted frame, the disabled one a grey cross.
std::string deletePicture(DeletePicture kind)
{
    const int w = 16, h = 12;
    // One letter stands for one pixel, row by row; the palette in flmRegisterFilmMergeResources
    // gives the colours. Pixels that no rule below touches stay 'f', the button face.
    std::string px((size_t)w * h, 'f');
    bool down = kind == PIC_DOWN;
    int shift = down ? 1 : 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            char &c = px[(size_t)y * w + x];
            // The first matching rule wins, so the outer edge goes before the inner shadow and the
            // focus dots. The corner x = 15, y = 0 therefore takes the top edge's colour.
            if (y == 0 || x == 0) c = down ? 'k' : 'h';
            else if (y == h - 1 || x == w - 1) c = down ? 'h' : 'k';
            else if (!down && (y == h - 2 || x == w - 2)) c = 's';
            else if (down && (y == 1 || x == 1)) c = 's';
            else if (kind == PIC_FOCUS && (y == 2 || y == h - 3 || x == 2 || x == w - 3) && (x + y) % 2 == 0)
                c = 'k';
            // The cross fills an 8 x 8 square from (4, 2), or from (5, 3) when pressed, so that it
            // seems to move with the button. Its arms are the two diagonals.
            int cx = x - shift - 4, cy = y - shift - 2;
            bool cross = cx >= 0 && cx < 8 && cy >= 0 && cy < 8 && (cx == cy || cx == 7 - cy);
            // Draws on face pixels alone, so edges, shadow and focus dots stay as they are.
            if (cross && c == 'f') c = kind == PIC_DISABLED ? 's' : 'k';
        }
    return px;
}

}  // namespace

void flmRegisterFilmMergeResources(HINSTANCE instance)
{
    winRegisterDialog(instance, &gFilmMergeTemplate);
    // The order matters: OnOK and OnInitDialog turn the list place into 4, 8 or 16 and back.
    afxRegisterDlgInit(instance, IDD_FLM_FILM_MERGE, IDC_FLM_ADDR_LIST, {"1/4 mil", "1/8 mil", "1/16 mil"});
    const std::vector<AfxBitmapColor> palette = {
        {'f', RGB(192, 192, 192)}, {'h', RGB(255, 255, 255)}, {'s', RGB(128, 128, 128)}, {'k', RGB(0, 0, 0)}};
    // Static, so that the pictures are built once and the pointers handed over below stay valid
    // after the return.
    static const std::string up = deletePicture(PIC_UP), down = deletePicture(PIC_DOWN),
                             focus = deletePicture(PIC_FOCUS), disabled = deletePicture(PIC_DISABLED);
    afxRegisterBitmap(instance, IDB_FLM_DELETE_UP, 16, 12, up.c_str(), palette);
    afxRegisterBitmap(instance, IDB_FLM_DELETE_DOWN, 16, 12, down.c_str(), palette);
    afxRegisterBitmap(instance, IDB_FLM_DELETE_FOCUS, 16, 12, focus.c_str(), palette);
    afxRegisterBitmap(instance, IDB_FLM_DELETE_DISABLED, 16, 12, disabled.c_str(), palette);
}
