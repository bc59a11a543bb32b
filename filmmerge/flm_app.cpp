// The film merge program's application object and its start-up: options, the job from the
// command line or the start dialog, the loop of film dialogs and the exit code.
#include "filmmerge/flm_app.h"

#include <cstring>
#include <string>

#include "common/helpers.h"
#include "filmmerge/flm_dir_picker.h"
#include "filmmerge/flm_merge_dlg.h"
#include "filmmerge/flm_scan.h"
#include "filmmerge/flm_start_dlg.h"
#include "platform/sys/process.h"
#include "platform/sys/strings.h"

// Almost the whole run happens inside InitInstance, which returns FALSE on every path, so the
// result travels to ExitInstance through m_exitFlag. The command line is read twice, first for
// options and then for a job file; without a job the start dialog is shown. Film dialogs then
// follow one another on m_jobPath until one does not end with OK, the job cannot be read, or the
// job came from the command line. The resources must be registered before the first dialog or
// string is loaded.
CFilmMergeApp theApp;

BEGIN_MESSAGE_MAP(CFilmMergeApp, CWinApp)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CFilmMergeApp::CFilmMergeApp() : CWinApp() {}

namespace {

void copyLimited(char *out, size_t size, const char *text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

}  // namespace

BOOL CFilmMergeApp::InitInstance()
{
    Enable3dControls();
    // Set before anything can fail, so that each early return below ends with exit code 1.
    m_exitFlag = 1;
    flmRegisterResources(AfxGetResourceHandle());

    m_programDirRef = m_programDir;
    char self[FLM_APP_PATH_MAX] = {};
    DWORD n = GetModuleFileNameA(HMODULE(), self, FLM_APP_PATH_MAX);
    // A path that does not fit is reported as the full buffer size, so n at or above the limit
    // means a cut path.
    if (n == 0 || n >= FLM_APP_PATH_MAX) return FALSE;
    pathSplit(self, m_programDir, nullptr);

    m_jobPath[0] = '\0';
    // At most 4,095 characters and 127 items of the command line are looked at.
    std::string line(m_lpCmdLine ? m_lpCmdLine : "");
    if (line.size() > FLM_APP_CMDLINE_MAX - 1) line.resize(FLM_APP_CMDLINE_MAX - 1);
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    m_keepInputsDefault = 1;
    m_jobFromCommandLine = 0;
    char *items[FLM_APP_MAX_ARGS + 1] = {};
    int count = strSplitCommandLine(text.data(), items, FLM_APP_MAX_ARGS + 1);

    // Options are gathered over all items before any job is loaded, so "-delinput" also counts
    // when it follows the job's name.
    for (int i = 0; i < count; i++) {
        const char *item = items[i];
        if (item[0] != '-') continue;
        // Any item that starts with "-h" ends the option scan: "-flat -h -delinput" sets the flat
        // mode but keeps the inputs. The job scan below still sees the later items.
        if (item[1] == 'h') break;
        if (std::strcmp(item + 1, "delinput") == 0) m_keepInputsDefault = 0;
        else if (std::strcmp(item + 1, "flat") == 0) m_flatMode = 1;
    }
    gFlatMode = m_flatMode;

    for (int i = 0; i < count && !m_jobPath[0]; i++) {
        const char *item = items[i];
        if (item[0] == '-') continue;
        copyLimited(m_jobPath, sizeof m_jobPath, item);
        int r = flmLoadJobInputs(m_jobPath);
        // Result 2 ends the run without a message, while other nonzero results warn and let the
        // next item be tried.
        if (r == 2) return FALSE;
        if (r != 0) {
            CString msg;
            msg.Format("Warning:Cannot process job file:\r\n\r\n%s", m_jobPath);
            AfxMessageBox(msg, MB_OK);
            // The empty path keeps the loop going and, if no later item loads, brings up the start
            // dialog.
            m_jobPath[0] = '\0';
            continue;
        }
        m_jobFromCommandLine = 1;
    }

    if (!m_jobPath[0]) {
        CStartDlg start(nullptr);
        if (start.DoModal() != IDOK) return FALSE;
    }

    if (!pathExists(m_jobPath)) {
        CString msg;
        msg.LoadString(IDS_FLM_JOB_NOT_FOUND);
        MessageBoxA(HWND(), msg, m_jobPath, MB_OK | MB_ICONERROR);
        return FALSE;
    }

    for (int pass = 0;; pass++) {
        CFilmMergeDlg dlg(nullptr);
        // Each pass reads the job anew into a fresh dialog. A failure on the first pass is
        // reported and leaves the exit flag at 1; on a later pass the run ends silently with 0,
        // since the loop goes on only after an OK.
        if (!dlg.ReadJobLayers(m_jobPath)) {
            if (pass == 0) {
                CString msg;
                msg.LoadString(IDS_FLM_NOT_A_JOB);
                MessageBoxA(HWND(), msg, m_jobPath, MB_OK | MB_ICONERROR);
            }
            return FALSE;
        }
        m_exitFlag = dlg.DoModal() == IDOK ? 0 : 1;
        if (m_jobFromCommandLine || m_exitFlag == 1) return FALSE;
    }
}

int CFilmMergeApp::ExitInstance()
{
    int r = CWinApp::ExitInstance();
    if (r != 0) return r;
    return m_exitFlag;
}

// The path goes in and out through gFilmJob.jobPath, which the import may change. It is copied
// back whatever the result, cut to size; with a null jobPath the import starts from an empty path
// and nothing is copied back.
int flmImportToJob(char *jobPath, size_t size)
{
    gFilmJob.jobPath = jobPath ? jobPath : "";
    int r = flmImportRs274x();
    if (jobPath && size > 0) std::snprintf(jobPath, size, "%s", gFilmJob.jobPath.c_str());
    return r;
}

// ---- Resources -------------------------------------------------------------------------------

namespace {

const StringTableEntry STRINGS[] = {
    {IDS_FLM_SELECT_FILES, "Select Gerber Files/Open Job Description File"},
    {IDS_FLM_NOT_A_JOB, "This is not a valid job description file."},
    {IDS_FLM_JOB_NOT_FOUND, "Job description file cannot be found."},
    {IDS_FLM_DELETE, "Delete"},
    {IDS_FLM_KEEP, "Keep"},
    {IDS_FLM_FILE_EXTENSIONS, "File Extensions"},
    {IDS_FLM_GERBER_FILES, "Gerber Files (%s)"},
    {IDS_FLM_JOB_FILE, "Job File (*.job)"},
    {IDS_FLM_KEEP_ALL, "Keep All"},
    {IDS_FLM_DELETE_ALL, "Delete All"},
    {IDS_FLM_SELECT_APT, "Select Aperture File"},
};

std::vector<uint32_t> gRegistered;

}  // namespace

void flmRegisterResources(HINSTANCE instance)
{
    for (uint32_t id : gRegistered)
        if (id == instance.id) return;
    gRegistered.push_back(instance.id);
    sysRegisterStringTable(instance, STRINGS, sizeof STRINGS / sizeof STRINGS[0]);
    flmRegisterStartResources(instance);
    flmRegisterFilmMergeResources(instance);
    flmRegisterMergeLayersTemplate(instance);
    flmRegisterDirPickerTemplate(instance);
    FlmVersionBlock version;
    // 1 << 16 | 8 is version 1.08 in the about box's "v%d.%02d" form.
    version.productHigh = (1u << 16) | 8u;
    version.productLow = 0;
    version.strings["ProductName"] = "Pellix";
    version.strings["CompanyName"] = "Halvorin Photoplot Systems";
    version.strings["LegalCopyright"] = "Copyright (C) Halvorin";
    version.strings["FileDescription"] = "Film merge tool";
    flmRegisterVersionBlock(instance, version);
}
