// The film merge program's application object: reads the command line, finds the job (from
// the command line or through the start dialog), shows the film merge dialog on it, and turns
// the way the last dialog ended into the exit code.
#pragma once

#include "platform/mfc/afxwin.h"

constexpr int FLM_APP_PATH_MAX = 260;
constexpr int FLM_APP_CMDLINE_MAX = 4096;
constexpr int FLM_APP_MAX_ARGS = 127;

// String resources of the program.
constexpr UINT IDS_FLM_SELECT_FILES = 102;
constexpr UINT IDS_FLM_NOT_A_JOB = 103;
constexpr UINT IDS_FLM_JOB_NOT_FOUND = 104;
constexpr UINT IDS_FLM_DELETE = 105;
constexpr UINT IDS_FLM_KEEP = 106;
constexpr UINT IDS_FLM_FILE_EXTENSIONS = 109;
constexpr UINT IDS_FLM_GERBER_FILES = 110;
constexpr UINT IDS_FLM_JOB_FILE = 111;
constexpr UINT IDS_FLM_KEEP_ALL = 112;
constexpr UINT IDS_FLM_DELETE_ALL = 113;
constexpr UINT IDS_FLM_SELECT_APT = 114;
constexpr UINT IDI_FLM_PROGRAM = 128;

class CFilmMergeApp : public CWinApp {
public:
    CFilmMergeApp();

    // The whole run; always FALSE, so that no message loop runs.
    BOOL InitInstance() override;
    // The base's nonzero result, else the exit flag (0 films written, 1 otherwise).
    int ExitInstance() override;

    char *m_programDirRef = nullptr;        // points at m_programDir
    char m_jobPath[FLM_APP_PATH_MAX] = {};  // empty: no job yet
    int m_keepInputsDefault = 1;            // 0 with -delinput
    int m_flatMode = 0;                     // 1 with -flat
    int m_jobFromCommandLine = 0;
    char m_programDir[FLM_APP_PATH_MAX] = {};
    int m_exitFlag = 1;

    DECLARE_MESSAGE_MAP()
};

extern CFilmMergeApp theApp;

// Registers the program's templates, strings, bitmaps and version block under the instance
// (once per instance; later calls do nothing).
void flmRegisterResources(HINSTANCE instance);
