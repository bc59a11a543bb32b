// The exporter of the Link and Pentax modes: the aperture table reduced to zero-size round
// apertures, the engine's layout stream, pindarve's linked draws, tarnquil's (Pentax) or
// ulmeck's (Link) output layers, and trolvane with setmorn writing the RS-274X file. Every
// stage's output is removed before the stage and looked for after it, so that a stale file
// never passes for a result; the aperture header changed for the engine is put back on
// every way out.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "common/dialogs.h"
#include "common/helpers.h"
#include "common/launcher.h"
#include "common/window_helpers.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/sys/profile.h"
#include "platform/win/window.h"
#include "platform/win/messagebox.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/export.h"
#include "viewer/app/export_log.h"
#include "viewer/app/trolvane_job.h"
#include "viewer/app/union_args.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_table.h"

namespace {

const char *const CAPTION_EXPORTER = "RS274 Exporter";

void expRunBox(const std::string &text, const char *caption = nullptr, UINT type = MB_OK | MB_ICONWARNING)
{
    MessageBoxA(HWND(), text.c_str(), caption, type);
}

bool expExists(const std::string &path)
{
    return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string expWithExt(const std::string &path, const char *ext)
{
    char out[APP_PATH_MAX];
    pathReplaceExt(out, path.c_str(), ext);
    return out;
}

// The extension as written, whatever the case of the name (as hdxWriteJob and hobrent name
// their files).
std::string expWithExtAsIs(const std::string &path, const char *ext)
{
    char out[APP_PATH_MAX];
    pathReplaceExtAsIs(out, path.c_str(), ext);
    return out;
}

struct ExpRun {
    std::string g, b, x, xl, h, t;
    bool headerChanged = false;
    char flash[sizeof gAptFlash] = "";
    char tunit[sizeof gAptTUnit] = "";
};

// A file name of the run: the job's own name in debug mode, else a name reserved in the work
// directory (the stage deletes it before it runs).
std::string expRunFile(const char *debugExt)
{
    if (gDebugLevel) return expWithExt(gJobPath, debugExt);
    char path[APP_PATH_MAX];
    if (!pathCreateTempFileIn(gWorkDir, path)) return std::string();
    return path;
}

bool expLocate(const char *name, std::string *program)
{
    char path[APP_PATH_MAX];
    pathJoinExe(path, gProgramDir, name);
    *program = path;
    if (expExists(*program)) return true;
    expRunBox(std::string("Cannot locate ") + path);
    return false;
}

void expFailedToGenerate(const std::string &path, const char *stage)
{
    expRunBox("Failed to generate\r\n\r\n" + path + "\r\n\r\nin " + stage + " stage");
}

// Starts the child and waits; 1 started, else the status after its box.
int expStart(const std::string &program, const ExpCommand &c, bool debugBox)
{
    if (debugBox && gDebugLevel) expRunBox(program + " " + c.text + "\n", "RS274X EXPORT");
    expLogCommand(program.c_str(), c.text.c_str());
    LONG code = 0;
    const int status = runProgramArgv(HWND(), program.c_str(), gWorkDir, c.argv, &code, 1, nullptr);
    if (status == RUN_STARTED) return status;
    char text[APP_PATH_MAX + 64];
    std::snprintf(text, sizeof text, "(%ld)Error occurred in executing %s.", long(code), program.c_str());
    expRunBox(text);
    return status;
}

// The aperture header into the keyword database and the file; false after the box.
bool expWriteHeader()
{
    if (kdbPutItems(gAptDb, gAptHeader, APT_HEADER_COUNT) != 0) {
        dlgLowMemoryWarning(HWND(), nullptr);
        return false;
    }
    const int rc = kdbWrite(gAptDb, gAptPath);
    if (rc != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "APT resourece writing error(%d) detected.", rc);
        expRunBox(text);
        return false;
    }
    return true;
}

// FLASH and TUNIT as they were before the engine's run; false when the file could not be
// written back (after its box).
bool expRestoreHeader(ExpRun &run)
{
    if (!run.headerChanged) return true;
    run.headerChanged = false;
    appCopy(gAptFlash, sizeof gAptFlash, run.flash);
    appCopy(gAptTUnit, sizeof gAptTUnit, run.tunit);
    return expWriteHeader();
}

// Step 1: every used aperture made a zero-size round one, with the user's leave where a size
// is set. 0 go on, 1 stopped.
int expZeroApertures()
{
    bool nonzero = false, changed = false;
    std::vector<int> sized;
    for (int slot = 0; slot < APT_SLOTS; ++slot) {
        if (!gAptUsed[slot] || !gApertureTable[slot]) continue;
        GlobalLockGuard lock(gApertureTable[slot]);
        ApertureRecord *r = lock.get<ApertureRecord>();
        if (!r || !r->inUse) continue;
        if (r->sizeX != 0) {
            nonzero = true;
            sized.push_back(slot);
        } else if (r->type != APT_ROUND && r->type != APT_CUSTOM && r->type != APT_DCPOINTER &&
                   r->type != APT_POEX && r->type != APT_POIN) {
            r->type = APT_ROUND;
            changed = true;
        }
    }
    bool yes = false;
    if (nonzero) {
        const int answer = MessageBoxA(HWND(),
                                       "At least one Dcode is set with nonzero X dimension.\r\n\r\n"
                                       "Do you wish to set all of them to zero and continue?  Hit Yes or No."
                                       "\r\n\r\nHit Cancel to stop exporting.",
                                       CAPTION_EXPORTER, MB_YESNOCANCEL | MB_ICONWARNING);
        if (answer == IDCANCEL) return 1;
        yes = answer == IDYES;
        if (yes)
            for (int slot : sized) {
                GlobalLockGuard lock(gApertureTable[slot]);
                ApertureRecord *r = lock.get<ApertureRecord>();
                if (!r) continue;
                r->sizeX = r->sizeY = 0;
                r->type = APT_ROUND;
            }
    }
    if (!changed && !yes) return 0;
    aptStoreTable(HWND());
    const int rc = kdbWrite(gAptDb, gAptPath);
    if (rc != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "APT resourece writing error(%d) detected.", rc);
        expRunBox(text);
        return 1;
    }
    return 0;
}

bool expLayerTaken(int i) { return gLayerTable[i].path[0] && gLayerTable[i].shown; }

// Paths that go into an argument text must hold no double quote.
bool expPathsQuotable(const char *output)
{
    for (const char *p : {output, (const char *)gJobPath, (const char *)gAptPath, (const char *)gWorkDir,
                          gProgramDir ? gProgramDir : ""})
        if (std::strchr(p, '"')) {
            expRunBox(std::string("The path ") + p + " holds a double quote; the export cannot pass it on.");
            return false;
        }
    return true;
}

void expDelete(const std::string &path)
{
    if (!path.empty()) DeleteFileA(path.c_str());
}

int expStop(ExpRun &run)
{
    expRestoreHeader(run);
    SetCursor(LoadCursorA(HINSTANCE(), IDC_ARROW));
    expCloseExecLog();
    return 1;
}

// Steps 3 to 7: the engine with the header it needs, the header put back whatever happens.
int expRunEngine(ExpRun &run)
{
    std::string program;
    if (!expLocate("dravik", &program)) return 1;
    run.g = expRunFile(".gds");
    if (run.g.empty()) {
        expRunBox(std::string("Cannot create a work file in ") + gWorkDir);
        return 1;
    }
    appCopy(run.flash, sizeof run.flash, gAptFlash[0] ? gAptFlash : "on");
    appCopy(run.tunit, sizeof run.tunit, gAptTUnit);
    run.headerChanged = true;
    appCopy(gAptTUnit, sizeof gAptTUnit, gAptUnits);
    appCopy(gAptFlash, sizeof gAptFlash, "on2");
    if (!expWriteHeader()) return 1;
    sizWriteJobKeys(gJobPath, run.g.c_str());
    const ExpCommand c = expEngineCommand(run.g.c_str());
    expDelete(run.g);
    const int status = expStart(program, c, true);
    if (!expRestoreHeader(run) || status != RUN_STARTED) return 1;
    if (!expExists(run.g)) {
        expFailedToGenerate(run.g, "Gbr translating");
        return 1;
    }
    return 0;
}

// Step 10: tarnquil (Pentax) or ulmeck (Link) makes X and its log from B.
int expRunLayerForming(ExpRun &run)
{
    const bool pentax = gExportOutputMode == EXP_MODE_PENTAX;
    std::string program;
    if (!expLocate(pentax ? "tarnquil" : "ulmeck", &program)) return 1;
    // Step 9 (named once the program is there, so that a stop leaves no empty name behind).
    run.x = expRunFile(".px");
    if (run.x.empty()) {
        expRunBox(std::string("Cannot create a work file in ") + gWorkDir);
        return 1;
    }
    run.xl = expWithExt(run.x, ".log");
    const ExpCommand c = expLayerFormingCommand(run.b.c_str(), run.x.c_str());
    expDelete(run.x);
    expDelete(run.xl);
    if (expStart(program, c, false) != RUN_STARTED) return 1;
    for (const std::string *made : {&run.x, &run.xl})
        if (!expExists(*made)) {
            expFailedToGenerate(*made, pentax ? "Pentax output" : "unionizing");
            return 1;
        }
    return 0;
}

// The converter's layer files as its list names them.
std::vector<std::string> expOutputLayers()
{
    std::vector<std::string> files;
    char path[HDX_PATH_BYTES];
    int paint = 0, found = 0;
    for (hdxFirstOutputLayer(path, &paint, &found); found; hdxNextOutputLayer(path, &paint, &found))
        if (path[0]) files.push_back(path);
    return files;
}

}  // namespace

ExpCommand &ExpCommand::quoted(const std::string &arg)
{
    text += "\"" + arg + "\"";
    argv.push_back(arg);
    return *this;
}

ExpCommand &ExpCommand::words(const std::string &part)
{
    text += part;
    size_t at = 0;
    while (at < part.size()) {
        const size_t blank = part.find(' ', at);
        const size_t end = blank == std::string::npos ? part.size() : blank;
        if (end > at) argv.push_back(part.substr(at, end - at));
        at = end + 1;
    }
    return *this;
}

int expFirstFreeLayer()
{
    for (int i = 0; i < MAX_LAYERS; ++i)
        if (!expLayerTaken(i)) return i + 1;
    return -1;
}

ExpCommand expEngineCommand(const char *gds)
{
    ExpCommand c;
    c.quoted(std::string("-cfg:") + gAptPath).words(" ").quoted(std::string("-out:") + gds).words(" -f ");
    c.quoted(gJobPath).words(" -s:1.0000 -we -mrgballs -inclzwp");
    if (gExportOutputMode == EXP_MODE_PENTAX) c.words(" -pentax:" + std::to_string(expFirstFreeLayer()));
    if (gDebugLevel) c.words(" -dbgx");
    return c;
}

ExpCommand expLayerFormingCommand(const char *b, const char *x)
{
    const bool pentax = gExportOutputMode == EXP_MODE_PENTAX;
    ExpCommand c;
    c.quoted(b).words(" ").quoted(x).words(" TOP ");
    std::string outputs, expressions;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        if (!expLayerTaken(i)) continue;
        if (pentax) {
            expressions += "+" + std::to_string(i + 1);
        } else {
            outputs += "1;";
            expressions += "p" + std::to_string(i + 1) + ";";
        }
    }
    if (pentax) {
        c.words("1 " + expressions);
        if (gPentaxPassData) c.words(" -errlayer");
        c.words(" -pentax:" + std::to_string(expFirstFreeLayer()) + " -pzwpab");
        c.words(gPentaxCutLines ? " -maxpts:" + std::to_string(gPentaxMaxPts - 1)
                                : std::string(" -emblevel"));
    } else {
        if (!outputs.empty()) outputs.pop_back();
        if (!expressions.empty()) expressions.pop_back();
        c.words(outputs + " " + expressions);
        if (gPentaxPassData) c.words(" -errlayer +nclip:1,1");
        c.words(" -pzwpab");
    }
    return c;
}

bool expUsesExporter() { return gExportOutputMode == EXP_MODE_LINK || gExportOutputMode == EXP_MODE_PENTAX; }

int expRunExporter(const char *output)
{
    if (!expPathsQuotable(output)) return 1;
    if (expZeroApertures()) return 1;
    if (!expOpenExecLog()) {
        expRunBox(std::string("Cannot create execcall.log in ") + gWorkDir);
        return 1;
    }
    ExpRun run;
    if (expRunEngine(run)) return expStop(run);

    // Step 8: pindarve links the zero-width draws of G into B.
    std::string program;
    if (!expLocate("pindarve", &program)) return expStop(run);
    run.b = expRunFile(".gbb");
    if (run.b.empty()) {
        expRunBox(std::string("Cannot create a work file in ") + gWorkDir);
        return expStop(run);
    }
    char radii[128];
    std::snprintf(radii, sizeof radii, " -minsearchrad:%lf -maxsearchrad:%lf", gExpInputPrecision,
                  gExpMaxSearchRadius);
    ExpCommand link;
    link.quoted(run.g).words(" ").quoted("-o:" + run.b).words(radii);
    if (gDebugLevel) link.words(" -dbg");
    expDelete(run.b);
    if (expStart(program, link, true) != RUN_STARTED) return expStop(run);
    if (!expExists(run.b)) {
        expFailedToGenerate(run.b, "zero width draw linking");
        return expStop(run);
    }

    // Steps 9 and 10.
    if (expRunLayerForming(run)) return expStop(run);

    // Step 11: the converter's job, in the units of the aperture file.
    hdxSetUnitText(gAptUnits);
    run.h = expWithExtAsIs(run.x, ".hdx");  // where hdxWriteJob puts it
    expDelete(run.h);
    const int job = hdxWriteJob(run.x.c_str(), output, 1, 10, 0.0, gPentaxCutLines,
                                gExportOutputMode == EXP_MODE_LINK, 0, gPentaxErrApt, run.xl.c_str());
    if (job != 0 || !expExists(run.h)) {
        expFailedToGenerate(run.h, "converter job");
        return expStop(run);
    }
    // Step 12.
    if (gDebugLevel) {
        run.t = expWithExt(expWithExt(expWithExt(gJobPath, "_exp.hvx"), ".job"), ".atp");
    } else {
        run.t = expRunFile(".atp");
    }
    if (run.t.empty() || hdxWriteAptList(run.t.c_str(), 0, 0) != 0 || !expExists(run.t)) {
        expFailedToGenerate(run.t, "converter job");
        return expStop(run);
    }

    // Step 13: trolvane writes the layer files the job names. A layer file of the output's own
    // name would be written over by the output and then deleted with the layer files.
    const std::vector<std::string> layers = expOutputLayers();
    for (const std::string &f : layers)
        if (pathIsSameFile(f.c_str(), output) == 1) {
            expRunBox(std::string("The output file\r\n\r\n") + output +
                      "\r\n\r\nis also a layer file of the converter; give it another name.");
            return expStop(run);
        }
    if (!expLocate("trolvane", &program)) return expStop(run);
    for (const std::string &f : layers) expDelete(f);
    ExpCommand convert;
    convert.quoted(run.h);
    if (expStart(program, convert, false) != RUN_STARTED) return expStop(run);
    for (const std::string &f : layers)
        if (!expExists(f)) {
            expFailedToGenerate(f, "Gerber converting");
            return expStop(run);
        }

    // Step 14: setmorn assembles F.
    expDelete(output);
    hdxSendLayersToSetmorn(gWorkDir, run.t.c_str());
    if (!expExists(output)) {
        expFailedToGenerate(output, "RS274X assembling");
        return expStop(run);
    }

    // Step 15: hobrent sums up the logs; its failure does not stop the export.
    char hobrent[APP_PATH_MAX];
    pathJoinExe(hobrent, gProgramDir, "hobrent");
    if (!expExists(hobrent)) {
        expRunBox(std::string("Cannot locate ") + hobrent, "Warning");
    } else {
        ExpCommand sum;
        sum.quoted(run.xl).words(" -shortlog");
        expStart(hobrent, sum, false);
    }

    // Step 16.
    if (!gDebugLevel) {
        for (const std::string &f : {expWithExt(run.g, ".log"), run.g, run.b, run.x, run.xl,
                                     expWithExtAsIs(run.xl, "_cat.log"), run.h, run.t})
            expDelete(f);
        for (const std::string &f : layers) expDelete(f);
    }
    expCloseExecLog();
    return 0;
}
