// The film merge dialog, the working window of the program: the job's Gerber layers and its
// films, composed in the merge-layers table (an output there is a film here), the output
// type, directory and MDA addressability, and Make Film.
#pragma once

#include "filmmerge/flm_bitmap_button.h"
#include "filmmerge/flm_job.h"
#include "filmmerge/flm_layers_dlg.h"
#include "filmmerge/flm_layout.h"
#include "platform/mfc/afxwin.h"

constexpr UINT IDD_FLM_FILM_MERGE = 102;
constexpr int IDC_FLM_ADD_ALL = 3;
constexpr int IDC_FLM_REMOVE_ALL = 4;
constexpr int IDC_FLM_KEEP_ALL = 1235;
constexpr int IDC_FLM_DIRECTORY = 1561;
constexpr int IDC_FLM_BROWSE = 1562;
constexpr int IDC_FLM_FILMS_GROUP = 1563;
constexpr int IDC_FLM_GERBER_GROUP = 1564;
constexpr int IDC_FLM_TYPE_GROUP = 1565;
constexpr int IDC_FLM_HEAD_NAME = 1566;
constexpr int IDC_FLM_HEAD_DELETE = 1567;
constexpr int IDC_FLM_HEAD_PAINT = 1568;
constexpr int IDC_FLM_ADDR_LABEL = 1569;
constexpr int IDC_FLM_ADDR_LIST = 1570;
constexpr int IDC_FLM_RS274D = 7052;
constexpr int IDC_FLM_RS274X = 7053;
constexpr int IDC_FLM_MDA = 7054;
constexpr int IDC_FLM_VIEW_FILM = 7062;
constexpr int IDC_FLM_NEGATIVE = 7063;
constexpr UINT IDB_FLM_DELETE_UP = 130;
constexpr UINT IDB_FLM_DELETE_DOWN = 131;
constexpr UINT IDB_FLM_DELETE_FOCUS = 132;
constexpr UINT IDB_FLM_DELETE_DISABLED = 133;

class CFilmMergeDlg : public CMergeLayersDlg {
public:
    explicit CFilmMergeDlg(CWnd *parent = nullptr);

    // The job's layers into the input path table: 1 when it has an aperture file and an
    // existing layer file, else 0.
    int ReadJobLayers(const char *jobPath);
    // The output settings and films of the loaded job: 1, or 0 without a loaded job.
    int ReadJobFilms();
    // The job rewritten with the films of gFilmJob: 1, or 0 without a loaded job.
    int RewriteJob();

    void DoDataExchange(CDataExchange *dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnClickedAdd() override;
    void OnClickedDelete() override;
    void OnSelchangeOutputList() override;
    void OnClickedKeep() override;

    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnSelchangeInputList();
    void OnClickedNegativeImage();
    void OnSize(UINT type, int cx, int cy);
    void OnClickedBrowse();
    void OnClickedKeepAll();
    void OnClickedAddAll();
    void OnClickedRemoveAll();
    void OnClickedOutputType(UINT id);

    CStatic m_addrLabel;
    CComboBox m_addrList;
    CStatic m_dirStatic;
    CButton m_negative;
    CStretchBitmapButton m_deleteButtons[FLM_LAYER_ROWS];
    std::vector<int> &m_negativeFlags;  // one per film in list order (the merge state's)
    CDlgLayout m_layout;
    int m_keepAllState = 1;
    HICON m_hIcon;

protected:
    void SetKeepButtonText();
    DECLARE_MESSAGE_MAP()
};

// Registers template 102 with its initial data and the Delete buttons' bitmaps.
void flmRegisterFilmMergeResources(HINSTANCE instance);
