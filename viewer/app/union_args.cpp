/*
 * Turns the sizing settings, the layer table and the aperture settings into command lines for
 * external converters and into files for them. The argument builders only return text and start
 * nothing; the writers leave an aperture list, a configuration with layer names, and job keys on
 * disk. sizIsMulti decides in sizUlmeckArgs and sizWriteDxfConfig whether layers are listed as
 * separate outputs. The globals are read at the time of the call, so they must be settled before.
 */
#include "viewer/app/union_args.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/app_services.h"
#include "common/filestream.h"
#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/sys/profile.h"
#include "platform/sys/textfile.h"
#include "platform/win/messagebox.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/union_layers.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layer_table.h"

namespace {

// Text beyond 1023 characters is cut, so the layer list and expression, which grow with the
// layers, are appended to a string piece by piece. The attribute lets the compiler check the
// arguments against the format.
std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

bool shownWithPath(int i) { return gLayerTable[i].path[0] != '\0' && gLayerTable[i].shown; }

void cutTrailing(std::string &s, char c)
{
    if (!s.empty() && s.back() == c) s.pop_back();
}

// The file name without directory; with ext the extension is split off into it.
std::string fileStem(const char *path, std::string *ext)
{
    char name[PATH_BUFFER_SIZE], stem[PATH_BUFFER_SIZE], e[PATH_BUFFER_SIZE];
    pathSplit(path, nullptr, name);
    pathSplitExt(name, stem, e);
    if (ext) *ext = e;
    return stem;
}

}  // namespace

bool sizIsMulti() { return gSizing.flattenonly || (gSizing.cutlines && gSizing.layeroutputmode == 1); }
bool sizAptUnitsInch() { return strcasecmp(gAptUnits, "inch") == 0; }

const char *sizOutputUnitText()
{
    if (gSizing.useinputunits) return sizAptUnitsInch() ? "INCH" : "MM";
    int u = gSizing.outputunits;
    return SIZ_UNIT_NAMES[u >= 0 && u < 5 ? u : 0];
}

std::string sizDravikArgs(const char *apt, const char *gds, const char *job, const char *clip)
{
    return fmt("\"-cfg:%s\" \"-out:%s\" -f \"%s\" \"-clip:%s\" -s:1.000 -we -mrgballs", apt, gds, job, clip);
}

std::string sizUlmeckArgs(const char *gds, const char *out, const char *polyWindows, int processors)
{
    const SizingSettings &s = gSizing;
    const bool multi = sizIsMulti();
    std::string a = fmt("\"%s\" \"%s\" %s ", gds, out, "TOP");
    if (!multi) {
        a += "1 ";
    } else {
        std::string list;
        int counter = 1;
        for (int i = 0; i < MAX_LAYERS; ++i) {
            if (!shownWithPath(i)) continue;
            // The same call as in buildFromLayerTable, so both number alike. A skipped layer uses
            // up a number only when flattening: three shown layers with the second skipped give
            // "1;3", with cutlines "1;2".
            if (sizBuildBoolLayerList(i, nullptr, 0, -s.flattenonly)) {
                if (s.flattenonly) counter++;
                continue;
            }
            list += fmt("%d;", counter++);
        }
        cutTrailing(list, ';');
        a += list + " ";
    }
    std::string expr;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        if (!shownWithPath(i)) continue;
        char token[LAYER_PATH_BYTES * 4];
        if (sizBuildBoolLayerList(i, token, sizeof token, s.flattenonly)) continue;
        expr += token;
        // Separate outputs in cutline mode need a separator between their expressions; otherwise
        // the tokens run on as built. The last one is cut below.
        if (!s.flattenonly && s.cutlines && s.layeroutputmode == 1) expr += ";";
    }
    a += expr;
    if (multi) cutTrailing(a, ';');
    // Null and empty differ: null takes the window from the settings, empty gives no window option
    // at all, other text becomes the clip.
    if (!polyWindows) a += fmt(" -window:%s", s.windowtext);
    else if (polyWindows[0]) a += fmt(" -clip:%s", polyWindows);
    if (s.outertemplatemesh) a += fmt(" -ignoreholes:%lf", s.holesize);
    a += fmt(" -incrsizing:%lf -smoothing:%lf", s.sizingvalue, s.smoothingvalue);
    if (s.outputgrid > 0) a += fmt(" -grid:%lf", s.outputgrid);
    if (s.cutlines) {
        bool small = s.outputtype == SIZ_OUT_GDS || s.outputtype == SIZ_OUT_EGS;
        // A limit of 500 is passed as 499; 0 takes the default for the output type, 3999 for GDS
        // and EGS and 32767 for the others.
        a += fmt(" -maxpts:%d", s.maxpoints ? s.maxpoints - 1 : small ? 3999 : 32767);
    }
    if (s.sliver) a += fmt(" -sliver:%lf", s.slivervalue);
    else a += fmt(" -sliver:%s", sizAptUnitsInch() ? "0.00001" : "0.0001");
    // Flattening alone gets none of the options below. Partition and union apply only with
    // cutlines, and without cutlines the thread count is held at 1.
    if (!s.flattenonly) {
        if (s.reversal) a += fmt(" -margin:%lf,%lf", s.xmargin, s.ymargin);
        a += s.cutlines ? " -leonov" : " -emblevel";
        if (s.partition && s.cutlines)
            a += s.autopartition ? std::string(" +nclip:1,100")
                                 : fmt(" -nclip:%d,%d", s.partitionNx, s.partitionNy);
        if (s.joinpartition && s.cutlines) a += " -union";
        a += fmt(" -thrnum:%ld", s.cutlines ? (long)processors : 1L);
    }
    return a;
}

std::string sizSkervidArgs(const char *in, const char *scaled, double scale, const char *unit)
{
    return fmt("\"%s\" \"%s\" -outscale:%lf -outunit:%s -silent", in, scaled, scale, unit);
}

bool sizPewlishArgs(const char *in, const char *scan, std::string *args)
{
    // The paths are put in single quotes, so a quote inside one would end the argument early; such
    // a path is refused and args stays untouched.
    if (strchr(in, '\'') || strchr(scan, '\'')) return false;
    *args = fmt("'%s'", in) + fmt(" -sea -sh -max:8192 '-o:%s'", scan);
    return true;
}

std::string sizHaskirtArgs(const char *in, const char *out, const char *cfg, const char *scan)
{
    return fmt("\"%s\" \"%s\" %s \"-cfg:%s\" \"-scan:%s\"", in, out, "TOP", cfg, scan);
}

// Layers 1, 3 and 4 give _1_3_4. From five layers on only the first and last are named, with a
// double underscore between them, as in _1__9.
std::string sizLayerSuffix()
{
    std::vector<int> numbers;
    for (int i = 0; i < MAX_LAYERS; ++i)
        if (shownWithPath(i)) numbers.push_back(i + 1);
    if (numbers.empty()) return "";
    if (numbers.size() >= 5) return fmt("_%d__%d", numbers.front(), numbers.back());
    std::string s = "_";
    for (int n : numbers) s += fmt("%d_", n);
    cutTrailing(s, '_');
    return s;
}

// k counts from 0: with several files out.gbr becomes out_1.gbr for k = 0, and a name without
// extension gets .hvx.
std::string sizGerberOutputName(const char *outputName, int k, bool multiFile)
{
    if (!multiFile) return outputName;
    char stem[PATH_BUFFER_SIZE], ext[PATH_BUFFER_SIZE];
    pathSplitExt(outputName, stem, ext);
    return std::string(stem) + fmt("_%d%s", k + 1, ext[0] ? ext : ".hvx");
}

// Builds the new list in a temporary file in the work directory and moves it to path once it is
// complete. Returns 1 on success and 0 on failure.
int sizWriteUnionAptFile(const char *aptPath, const char *path, const char *units)
{
    char copy[PATH_BUFFER_SIZE];
    FileStream *in = fsOpen(aptPath, "rt");
    FILE *out = nullptr;
    const char *failed = aptPath;
    if (in) {
        // Once the input is open, a failure concerns the temporary file, so the message names the
        // work directory.
        failed = gWorkDir;
        if (pathCreateTempFileIn(gWorkDir, copy)) {
            out = sysFopenText(copy, "wt");
            if (!out) DeleteFileA(copy);
        }
    }
    if (!in || !out) {
        if (in) fsClose(in);
        char text[PATH_BUFFER_SIZE + 32];
        snprintf(text, sizeof text, "Cannot open %s", failed);
        MessageBoxA(HWND(), text, nullptr, MB_OK | MB_ICONWARNING);
        return 0;
    }
    char line[260], words[260];
    while (fsReadTrimmedLine(line, sizeof line, in)) {
        strcpy(words, line);
        char *w[3];
        int n = strSplitWords(words, w, 3);
        // These settings are dropped so that the values appended after the loop are the only ones;
        // FLASH gets no replacement.
        if (n > 0 && (strcasecmp(w[0], "TUNIT") == 0 || strcasecmp(w[0], "FLASH") == 0 ||
                      strcasecmp(w[0], "ARCRES") == 0 || strcasecmp(w[0], "ARCSAG") == 0))
            continue;
        fprintf(out, "%s\n", line);
    }
    fsClose(in);
    fprintf(out, "ARCRES %lf\n", gSizing.arcres);
    fprintf(out, "ARCSAG %lf\n", gSizing.arcsag);
    fprintf(out, "TUNIT %s\n", units);
    // Buffered text may fail to reach the disk only at fclose, so the old file is deleted after
    // that has succeeded.
    bool written = fclose(out) == 0;
    if (written) {
        DeleteFileA(path);
        written = fileMove(copy, path) == 1;
    }
    if (!written) DeleteFileA(copy);
    return written ? 1 : 0;
}

int sizWriteDxfConfig(const char *path)
{
    const SizingSettings &s = gSizing;
    // Written this way round the test also stops a NaN, and it keeps a zero grid out of the
    // division below.
    if (!(s.outputgrid > 0)) return -2;
    FILE *k = sysFopenText(path, "wt");
    if (!k) return -1;
    // Grid steps per unit, rounded: 0.001 gives 1000 even if the quotient lands just under it.
    long unit = (long)(1.0 / s.outputgrid + 0.5);
    const char *unitText = sizOutputUnitText();
    fprintf(k, "ACADUNIT\n%ld\n%s\n\n", unit, unitText);
    fprintf(k, "GDSUNIT\n%ld\n%s\n\n", unit, unitText);
    fprintf(k, "MAX_LAYERS\n%d\n\n\n", 1024);
    fprintf(k, "LAYER\n");
    int c = 0, lines = 0;
    if (sizIsMulti()) {
        std::vector<int> taken;
        std::string firstExt;
        // The naming depends on all the layers taken, so their extensions are compared in a first
        // pass. top.gbr and bot.gbr give top and bot; top.gbr and bot.art give top_gbr and
        // bot_art.
        bool sameExt = true;
        for (int i = 0; i < MAX_LAYERS; ++i) {
            if (!shownWithPath(i) || lyrIsMemberEntry(gLayerTable[i].path)) continue;
            std::string ext;
            fileStem(gLayerTable[i].path, &ext);
            if (taken.empty()) firstExt = ext;
            sameExt = sameExt && strcasecmp(ext.c_str(), firstExt.c_str()) == 0;
            taken.push_back(i);
        }
        for (size_t n = 0; n < taken.size(); ++n) {
            std::string ext;
            std::string stem = fileStem(gLayerTable[taken[n]].path, &ext);
            if (sameExt) fprintf(k, "%s %d %d\n", stem.c_str(), (int)n + 1, c % 9 + 1);
            else
                fprintf(k, "%s_%s %d %d\n", stem.c_str(), ext.empty() ? "lyr" : ext.c_str() + 1, (int)n + 1,
                        c % 9 + 1);
            c++, lines++;
        }
    } else {
        for (int i = 0; i < MAX_LAYERS; ++i) {
            if (!shownWithPath(i)) continue;
            // The last number cycles from 1 to 9, so the tenth line has 1 again.
            fprintf(k, "%s_%d %d %d\n", s.layerbasename, i + 1, i + 1, c % 9 + 1);
            c++, lines++;
        }
    }
    if (!s.flattenonly && !s.cutlines) {
        // Layers not shown are listed too, up to 16 for each shown one and 1024 in all, so 2 shown
        // layers allow 32. Their names can't clash with those above, as each uses its own i + 1.
        int room = std::min(16 * lines, 1024);
        for (int i = 0; i < MAX_LAYERS && room > 0; ++i) {
            if (shownWithPath(i)) continue;
            fprintf(k, "%s_%d %d %d;\n", s.layerbasename, i + 1, i + 1, c % 9 + 1);
            c++, room--;
        }
    }
    fprintf(k, "\n");
    return fclose(k) == 0 ? 0 : -1;
}

bool sizHasExtendedApertures()
{
    for (int slot = 0; slot < APT_SLOTS; ++slot) {
        if (!gApertureTable[slot]) continue;
        // The guard lives for one pass of the loop, so the slot is unlocked before the next one
        // and on the early return.
        GlobalLockGuard lock(gApertureTable[slot]);
        const ApertureRecord *r = lock.get<const ApertureRecord>();
        if (r && r->inUse && r->type == APT_DCPOINTER) return true;
    }
    return false;
}

void sizWriteJobKeys(const char *job, const char *gds)
{
    // Indexed by gCmdLineFormat itself, so the order must follow the APP_FORMAT_ values.
    static const char *const FORMATS[] = {"RS274D", "RS274X", "MDA"};
    // With no dialect known the job keeps the one it names.
    if (gCmdLineFormat >= APP_FORMAT_274D && gCmdLineFormat <= APP_FORMAT_MDA)
        WritePrivateProfileStringA("General", "gbrformat", FORMATS[gCmdLineFormat], job);
    WritePrivateProfileStringA("General", "gdsfile", gds, job);
    WritePrivateProfileStringA("General", "gdsunit", sizAptUnitsInch() ? "inch" : "mm", job);
    WritePrivateProfileStringA("General", "scale", "1.000", job);
}
