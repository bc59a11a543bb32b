// The union run's output stages: the union result moved to a GDSII name, written as DXF by
// pewlish and haskirt, as EGS by the trevask library, or as Gerber by the converter trolvane
// (with setmorn assembling RS-274X and the union's header lines in front).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/app_services.h"
#include "common/filestream.h"
#include "common/flat_signature.h"
#include "common/helpers.h"
#include "common/launcher.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/files.h"
#include "siblings/ulmeck/ulmeck.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/trolvane_job.h"
#include "viewer/app/union_args.h"
#include "viewer/app/union_layers.h"
#include "viewer/app/union_pipeline.h"

namespace {

// The union result needs no conversion for this type, so no child is started. After the move
// run.out is gone, and cleanUp leaves that name alone for GDS.
int runGds(const SizRun &run)
{
    const char *out = gSizing.outputname;
    sizDeleteStale(out);
    return fileMove(run.out.c_str(), out) == 1 ? 1 : 0;
}

int runDxf(SizRun &run)
{
    // Two children run in turn: pewlish gets the union result and writes run.scan, then haskirt
    // gets the result, the config and the scan and writes the output file. The order matters
    // because haskirt is given the scan's path.
    std::string pewlish, haskirt;
    if (!sizLocate("pewlish", false, &pewlish)) return 0;
    if (!sizWorkName(run, ".scn", &run.scan)) return 0;
    std::string args;
    if (!sizPewlishArgs(run.out.c_str(), run.scan.c_str(), &args)) {
        sizWarn("The path " + run.out + " or " + run.scan +
                " holds a single quote; pewlish cannot be given it.");
        return 0;
    }
    // Outside debug mode sizWorkName has just created this file empty, so the delete also removes
    // the placeholder.
    sizDeleteStale(run.scan);
    // Single quotes are pewlish's own: each path stays one argument, blanks and all.
    const std::vector<std::string> argv = {"'" + run.out + "'", "-sea", "-sh", "-max:8192",
                                           "'-o:" + run.scan + "'"};
    LONG code = 0;
    // args holds the same command as text for the run log; argv is what the child is started with.
    int status = sizRunChild(pewlish, args, argv, HWND(), &code);
    if (status != RUN_STARTED) {
        sizWarn("(" + std::to_string(status) + ")Error occurred in executing module pewlish.");
        return 0;
    }
    if (!sizLocate("haskirt", false, &haskirt)) return 0;
    if (!sizWorkName(run, ".cfg", &run.cfg)) return 0;
    sizDeleteStale(run.cfg);
    const int written = sizWriteDxfConfig(run.cfg.c_str());
    if (written == -2) {
        sizWarn("The output grid must be above 0 for DXF output.");
        return 0;
    }
    if (written != 0) {
        sizWarn("Cannot open " + run.cfg);
        return 0;
    }
    sizWaitForFile(run.cfg.c_str());
    const char *out = gSizing.outputname;
    sizDeleteStale(out);
    status = sizRunChild(haskirt, sizHaskirtArgs(run.out.c_str(), out, run.cfg.c_str(), run.scan.c_str()), {},
                         HWND(), &code);
    if (status != RUN_STARTED) {
        sizWarnStatus(status, haskirt);
        return 0;
    }
    // RUN_STARTED tells only that haskirt began. The output file, deleted just before the start,
    // is the proof that it was written.
    if (!sizExists(out)) {
        sizWarn(std::string("Failed to generate DXF file\r\n\r\n") + out + "\r\n\r\n in output stage");
        return 0;
    }
    return 1;
}

int runEgs(const SizRun &run)
{
    std::string lib;
    if (!sizLocate("trevask", true, &lib)) return 0;
    const char *out = gSizing.outputname;
    sizDeleteStale(out);
    HMODULE module = LoadLibraryA(lib.c_str());
    typedef int32_t (*EgsWrite)(int, char **, int32_t, int32_t *);
    // The export is fetched by ordinal 1, not by name. A library that does not load and one
    // without that ordinal end in the same box, and a loaded one is freed first.
    EgsWrite write =
        module ? reinterpret_cast<EgsWrite>(GetProcAddress(module, MAKEINTRESOURCEA(1))) : nullptr;
    if (!write) {
        if (module) FreeLibrary(module);
        sizWarn("Error occurred in loading library '" + lib + "'.");
        return 0;
    }
    // The writer takes plain char pointers, so it gets local copies, which live until the call
    // returns. They are laid out like a program's arguments: the library path, the input, the
    // output.
    std::string in = run.out, output = out;
    char *argv[3] = {lib.data(), in.data(), output.data()};
    int32_t flags = 0;
    write(3, argv, int32_t(gMainWnd.id), &flags);
    FreeLibrary(module);
    // The writer's return value is not looked at; the file's presence decides.
    if (!sizExists(out)) {
        sizWarn(std::string("Failed to generate EGS file\r\n\r\n") + out + "\r\n\r\n in output stage");
        return 0;
    }
    return 1;
}

// Turns hdxWriteJob's result into a box. Only 0 lets the stage go on, and a code without its own
// case gets the text about too few output layers.
bool jobWritten(int rc, const std::string &hdx, const std::string &log)
{
    switch (rc) {
    case 0:
        return true;
    case HDX_ERR_LIBRARY:
        sizWarn("Cannot write " + hdx);
        break;
    case HDX_ERR_TOO_MANY:
        sizWarn("The union log\r\n\r\n" + log + "\r\n\r\nnames more output layers than " +
                std::to_string(HDX_MAX_LAYERS) + ".");
        break;
    case HDX_ERR_LONG_NAME:
        sizWarn("An output layer name is too long for " + hdx);
        break;
    default:
        sizWarn("The union gave fewer output layers than the output files asked for.");
        break;
    }
    return false;
}

// The union's header lines in front of setmorn's file F (kept as F with ".gtp").
int writeGerberHeader(const char *f)
{
    // The file cannot be extended at the front in place, so it is moved aside (out.gbr to out.gtp)
    // and written anew: signature line, version line, then the old contents.
    const std::string gtp = sizWithExt(f, ".gtp");
    sizDeleteStale(gtp);
    if (fileMove(f, gtp.c_str()) != 1) return 0;
    FileStream *out = fsOpen(f, "wb");
    if (!out) {
        sizWarn(std::string("GBR writing error to:\r\n\r\n") + f + ".");
        return 0;
    }
    sizWaitForFile(gtp.c_str());
    FileStream *in = fsOpen(gtp.c_str(), "rb");
    if (!in) {
        fsClose(out);
        sizWarn("GBR open error of:\r\n\r\n" + gtp + ".");
        return 0;
    }
    char version[128];
    std::snprintf(version, sizeof version, "G04 Engine Version: v%d.%02d (%d/%02d/%d)\"*\n",
                  ULMECK_VERSION_MAJOR, ULMECK_VERSION_MINOR, ULMECK_VERSION_MONTH, ULMECK_VERSION_DAY,
                  ULMECK_VERSION_YEAR);
    // The chain stops at the first failed write, so the contents are copied only behind a complete
    // header.
    bool ok = fsWriteString(out, FLAT_SIGNATURE_LINE "\n") >= 0 && fsWriteString(out, version) >= 0 &&
              fsCopy(out, in) == 0;
    fsClose(in);
    // fsClose stands first so that the file is closed even after a failed write; a failed close
    // counts as a write error too.
    ok = fsClose(out) == 0 && ok;
    if (!ok) sizWarn(std::string("GBR writing error to:\r\n\r\n") + f + ".");
    return ok ? 1 : 0;
}

// One Gerber output file F (index k from 0).
int sizRunGerberOutput(const SizRun &run, const std::string &f, bool first, int k)
{
    // Writes the converter's job, has trolvane make the layer files it names, checks each of them,
    // and then finishes by type: the aperture file for RS-274D, assembly through setmorn for
    // RS-274X.
    const SizingSettings &s = gSizing;
    hdxSetUnitText(sizOutputUnitText());
    const bool single = s.cutlines && !s.flattenonly;
    const std::string hdx = sizWithExt(run.out, ".hdx");
    sizDeleteStale(hdx);
    // The single-output choice is state kept on the hdx side. It is set to k just for the call and
    // put back to -1 before the result is tested, so an early return cannot leave it set for later
    // calls.
    if (single) hdxSetSingleOutput(k);
    const int rc = hdxWriteJob(run.out.c_str(), f.c_str(), s.fillon, s.dcode, s.diameter, s.cutlines,
                               run.multi, s.flattenonly, 0, run.log.c_str());
    if (single) hdxSetSingleOutput(-1);
    if (!jobWritten(rc, hdx, run.log)) return 0;
    const std::vector<std::string> layers = hdxNamedLayers();
    if (layers.empty()) {
        sizWarn("The union gave no output layers: its log\r\n\r\n" + run.log + "\r\n\r\nnames none.");
        return 0;
    }
    for (const std::string &l : layers) sizDeleteStale(l);
    sizWaitForFile(hdx.c_str());
    // The aperture list is written once, for k = 0, and run.atp then serves the later files as
    // well. Deleting or moving it between files would break them.
    if (first) {
        sizDeleteStale(run.atp);
        if (hdxWriteAptList(run.atp.c_str(), 0, 0) != 0) {
            sizWarn("Cannot open " + run.atp);
            return 0;
        }
    }
    std::string trolvane;
    if (!sizLocate("trolvane", false, &trolvane)) return 0;
    LONG code = 0;
    const int status = sizRunChild(trolvane, "\"" + hdx + "\"", {}, HWND(), &code);
    if (status != RUN_STARTED) {
        sizWarnStatus(status, trolvane);
        return 0;
    }
    if (first) sizWaitForFile(run.atp.c_str());
    // The layer files were deleted before trolvane started, so one that exists now comes from this
    // conversion. The first one missing ends the stage.
    for (const std::string &l : layers)
        if (!sizExists(l)) {
            sizWarn("Failed to generate\r\n\r\n" + l + "\r\n\r\nin Gbr converting stage");
            return 0;
        }
    if (s.outputtype == SIZ_OUT_RS274D) {
        // For RS-274D the layer files themselves are the output. One aperture file goes with them,
        // moved from run.atp to the first layer's name with ".apt", hence only on the first pass.
        if (!first) return 1;
        char path[HDX_PATH_BYTES];
        int paint = 0, found = 0;
        hdxFirstOutputLayer(path, &paint, &found);
        if (!found) {
            sizWarn("Data base error occurred for renaming" + run.atp + " RS274D aperture file.");
            return 0;
        }
        const std::string apt = sizWithExt(path, ".apt");
        sizDeleteStale(apt);
        return fileMove(run.atp.c_str(), apt.c_str()) == 1 ? 1 : 0;
    }
    if (s.outputtype != SIZ_OUT_RS274X) return 1;
    sizDeleteStale(f);
    // The same choice as for the job must be in force here, so that setmorn gets the layers of
    // file k.
    if (single) hdxSetSingleOutput(k);
    hdxSendLayersToSetmorn(gWorkDir, run.atp.c_str());
    if (single) hdxSetSingleOutput(-1);
    if (!sizExists(f)) {
        sizWarn("Failed to generate\r\n\r\n" + f + "\r\n\r\nin output stage");
        return 0;
    }
    return writeGerberHeader(f.c_str());
}

int runGerber(const SizRun &run)
{
    const SizingSettings &s = gSizing;
    const bool multiFile = run.multi && !s.flattenonly;
    // With multi output and three counted layers this gives three passes, k = 0 to 2; with flatten
    // only, or without multi, there is a single pass. The first failure stops the loop, and files
    // already written stay.
    const int files = multiFile ? sizCountOutputLayers() : 1;
    for (int k = 0; k < files; ++k)
        if (!sizRunGerberOutput(run, sizGerberOutputName(s.outputname, k, multiFile), k == 0, k)) return 0;
    return 1;
}

}  // namespace

int sizRunOutput(SizRun &run)
{
    // Both Gerber types go through the default branch.
    switch (gSizing.outputtype) {
    case SIZ_OUT_GDS:
        return runGds(run);
    case SIZ_OUT_DXF:
        return runDxf(run);
    case SIZ_OUT_EGS:
        return runEgs(run);
    default:
        return runGerber(run);
    }
}

void sizDeleteConverterFiles(const SizRun &run)
{
    if (gSizing.outputtype != SIZ_OUT_RS274X && gSizing.outputtype != SIZ_OUT_RS274D) return;
    DeleteFileA(sizWithExt(run.out, ".hdx").c_str());
    // For RS-274D the layer files are the user's output and must stay. For RS-274X their contents
    // are already in the assembled file.
    if (gSizing.outputtype != SIZ_OUT_RS274X) return;
    char path[HDX_PATH_BYTES];
    int paint = 0, found = 0;
    for (hdxFirstOutputLayer(path, &paint, &found); found; hdxNextOutputLayer(path, &paint, &found))
        DeleteFileA(path);
}
