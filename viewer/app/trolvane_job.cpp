/*
 * Writes the layout job of a conversion and keeps the list of files it is to produce. hdxWriteJob
 * opens the library, writes the format properties, fills gHdxOutputLayers from the layer table or
 * the union log, and then writes layer names and aperture entries. Later calls read what it left
 * behind: hdxWriteAptList takes the fill and line settings, the walk and hdxSendLayersToSetmorn
 * take the list, so they belong after it. The unit text and the single output index must be set
 * before. All state is global, so one job is handled at a time.
 */
#include "viewer/app/trolvane_job.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/filestream.h"
#include "common/helpers.h"
#include "common/stream_writer.h"
#include "platform/sys/textfile.h"
#include "viewer/app/union_layers.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layer_table.h"

HdxOutputLayers gHdxOutputLayers;

namespace {

char gHdxUnitText[16] = "inch";
// Zero-based position of the one output layer wanted; negative means all of them.
int gSingleOutput = -1;
// Kept from hdxWriteJob for hdxWriteAptList.
int gFillOn = 0;
int gLineDcode = 10;
double gLineDiameter = 0.0;
int gFlatten = 0;
int gHdxWalk = 0;  // next position of hdxNextOutputLayer
std::vector<std::string> gHdxNamed;

bool unitIsMm() { return strcasecmp(gHdxUnitText, "mm") == 0; }
bool isOff(const char *value) { return strcasecmp(value, "off") == 0; }
bool isOn(const char *value) { return strcasecmp(value, "on") == 0; }

// The decimal digit of the aperture file's FORMAT ("2.6": 6).
int formatDecimals()
{
    // Looks only at the character at index 2, so "3.5" gives 5; a text that is too short or has no
    // digit there falls back on 6.
    if (strlen(gAptFormat) >= 3 && gAptFormat[2] >= '0' && gAptFormat[2] <= '9') return gAptFormat[2] - '0';
    return 6;
}

// Minus one marks the safe and error layers as absent because 0 is a valid index. The directory,
// stem and extension are left alone: hdxWriteJob has filled them before this call and setEntry
// builds names from them.
void clearList()
{
    HdxOutputLayers &h = gHdxOutputLayers;
    for (OutputLayerEntry &e : h.entry) e.path[0] = '\0', e.paint = 0;
    h.count = 0;
    h.safeLayer = h.safeIndex = h.errorLayer = h.errorIndex = -1;
}

// "<dir>/<stem><suffix>.gbr" into entry index; 0, or HDX_ERR_*.
int setEntry(int index, const std::string &suffix, int paint)
{
    HdxOutputLayers &h = gHdxOutputLayers;
    if (index >= HDX_MAX_LAYERS) return HDX_ERR_TOO_MANY;
    std::string name = std::string(h.stem) + suffix + ".gbr";
    std::string full = h.dir[0] ? std::string(h.dir) + "/" + name : name;
    // The terminating zero must fit too, so 323 characters is the longest path the strcpy below
    // can take.
    if (full.size() >= HDX_PATH_BYTES) return HDX_ERR_LONG_NAME;
    strcpy(h.entry[index].path, full.c_str());
    h.entry[index].paint = paint;
    return 0;
}

int addNumbered(int index, int number, int paint)
{
    return setEntry(index, "_" + std::to_string(number), paint);
}

int16_t i16(int v) { return (int16_t)v; }

int writeShort(const char *name, int value)
{
    int16_t v = i16(value);
    return gdsWriteProperty(name, 1, &v);
}

int writeHeaderVars()
{
    int rc = gdsWriteProperty("$TOPSTR$", 0, "TOP");
    rc |= writeShort("GBR$LCLFILL", gFillOn ? 2 : 0);
    rc |= writeShort("GBR$UNIT", unitIsMm() ? 4 : 2);
    rc |= writeShort("GBR$FMT1", unitIsMm() ? 3 : 2);
    rc |= writeShort("GBR$FMT2", unitIsMm() ? 5 : 6);
    // Anything other than off, an empty text included, counts as on here, while hdxWriteAptList
    // writes its SUPPRESS lines only for an explicit on.
    rc |= writeShort("GBR$CR", isOff(gAptSuppressCr) ? 0 : 1);
    rc |= writeShort("GBR$LEAD", isOff(gAptSuppressLeading) ? 0 : 1);
    if (!gFillOn) {
        rc |= writeShort("GBR$LINE", gLineDcode);
        int outline = gLineDcode == 0 ? 10 : gLineDcode;
        rc |= writeShort("GBR$OUTLN1", outline);
        rc |= writeShort("GBR$OUTLN2", outline);
    }
    return rc;
}

// The shown layers themselves give the list (flatten or cutlines).
int buildFromLayerTable(int multi, int flatten)
{
    HdxOutputLayers &h = gHdxOutputLayers;
    int a = 0;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        const LayerEntry &l = gLayerTable[i];
        if (l.path[0] == '\0' || !l.shown) continue;
        // Nonzero means that this layer gets no output of its own. When flattening it still uses
        // up a number and leaves an empty entry: of three shown layers with the second skipped,
        // entries 0 and 2 become _1 and _3, and count is 2.
        if (sizBuildBoolLayerList(i, nullptr, 0, -flatten)) {
            if (flatten) a++;
            continue;
        }
        h.count++;
        if (multi) {
            int rc = addNumbered(a, a + 1, flatten ? l.polarity == POLARITY_PAINT : 1);
            if (rc) return rc;
            a++;
        } else {
            return setEntry(0, "", 1);
        }
    }
    return 0;
}

// The second line after a heading; false when the file ends first.
bool sectionValue(FileStream *fs, char *line, int size)
{
    if (!fsReadTrimmedLine(line, size, fs)) return false;
    return fsReadTrimmedLine(line, size, fs) != nullptr;
}

int firstFreeIndex()
{
    HdxOutputLayers &h = gHdxOutputLayers;
    for (int i = 0; i < HDX_MAX_LAYERS; ++i)
        if (h.entry[i].path[0] == '\0') return i;
    return HDX_MAX_LAYERS;
}

int writeName(int number, const char *path)
{
    gHdxNamed.push_back(path);
    return gdsWriteLayerName(number, path);
}

int writeLayerNames()
{
    HdxOutputLayers &h = gHdxOutputLayers;
    int rc = 0;
    int n = 1;
    for (int i = 0; i < HDX_MAX_LAYERS; ++i) {
        const OutputLayerEntry &e = h.entry[i];
        if (e.path[0] == '\0') {
            // Flattening leaves gaps in the list; counting one here gives entry 2, after a gap at
            // 1, the number 3 as in its suffix _3.
            if (gFlatten) n++;
            continue;
        }
        if (i == h.safeIndex || i == h.errorIndex) continue;
        // With a single output the record still carries the layer's own number: index 1 writes
        // number 2 and no other ordinary layer. The safe and error names below are written all the
        // same.
        if (gSingleOutput >= 0) {
            if (n - 1 == gSingleOutput) {
                rc |= writeName(n, e.path);
                break;
            }
            n++;
            continue;
        }
        rc |= writeName(n, e.path);
        n++;
    }
    if (h.safeIndex >= 0) rc |= writeName(h.safeLayer, h.entry[h.safeIndex].path);
    if (h.errorIndex >= 0) rc |= writeName(h.errorLayer, h.entry[h.errorIndex].path);
    return rc;
}

int writeApertureEntries(int errorDcode)
{
    bool error = gHdxOutputLayers.errorIndex >= 0;
    if (gFillOn && !error) return 0;
    // The count has to match the entries that follow: the line aperture without fill, plus one for
    // an error layer, so 2 with both.
    int rc = writeShort("GBR$NOAPTS", (gFillOn ? 0 : 1) + (error ? 1 : 0));
    if (!gFillOn)
        rc |= gdsWriteAttributeEntry(gLineDcode, ".001", 1, 0, gLineDiameter, gLineDiameter, 0.0, 0, 0.0);
    if (error) rc |= gdsWriteAttributeEntry(errorDcode, ".001", 1, 0, 0.0, 0.0, 0.0, 0, 0.0);
    return rc;
}

}  // namespace

void hdxSetUnitText(const char *text) { snprintf(gHdxUnitText, sizeof gHdxUnitText, "%s", text); }
const char *hdxUnitText() { return gHdxUnitText; }
void hdxSetSingleOutput(int index) { gSingleOutput = index; }

// Each number on the counts line belongs to one layer and adds that many files at the first free
// entries, so the list must be cleared beforehand. With "1 2" the file _1 takes its paint from
// layer 0, then _2 is painted and _3 is not. A log that can't be opened adds nothing and is no
// error.
int hdxReadLayerCounts(const char *log)
{
    FileStream *fs = fsOpen(log, "rt");
    if (!fs) return 0;
    char line[256];
    char numbers[256] = "";
    while (fsReadTrimmedLine(line, sizeof line, fs)) {
        if (strcmp(line, "Initial layers:") == 0 || strcmp(line, "Layer counts/per job:") == 0) {
            // Tested before sectionValue overwrites line. The value under "Initial layers:" is
            // read past and dropped; of several count sections the last one holds.
            bool counts = line[0] == 'L';
            if (!sectionValue(fs, line, sizeof line)) break;
            if (counts) snprintf(numbers, sizeof numbers, "%s", line);
        }
    }
    fsClose(fs);
    char *words[HDX_MAX_COUNT_WORDS + 1];
    int n = strSplitWords(numbers, words, HDX_MAX_COUNT_WORDS + 1);
    HdxOutputLayers &h = gHdxOutputLayers;
    for (int q = 0; q < n; ++q) {
        int c = atoi(words[q]);
        for (int j = 0; j < c; ++j) {
            int e = firstFreeIndex();
            if (e >= HDX_MAX_LAYERS) return HDX_ERR_TOO_MANY;
            int paint = c == 1 ? (q < MAX_LAYERS && gLayerTable[q].polarity == POLARITY_PAINT) : (j % 2 == 0);
            int rc = addNumbered(e, e + 1, paint);
            if (rc) return rc;
            h.count++;
        }
    }
    return 0;
}

// Each layer found takes the first free entry, but its suffix is the number from the log, not the
// position as for ordinary layers. Its index is set only once addNumbered has succeeded.
int hdxReadSafeAndErrorLayers(const char *log)
{
    HdxOutputLayers &h = gHdxOutputLayers;
    h.safeLayer = h.safeIndex = h.errorLayer = h.errorIndex = -1;
    FileStream *fs = fsOpen(log, "rt");
    if (!fs) return 0;
    char line[256];
    int safe = -1, error = -1;
    while (fsReadTrimmedLine(line, sizeof line, fs)) {
        bool isSafe = strcmp(line, "Pentax safe layer:") == 0;
        bool isError = strcmp(line, "Error layer:") == 0;
        if (!isSafe && !isError) continue;
        if (!sectionValue(fs, line, sizeof line)) break;
        (isSafe ? safe : error) = atoi(line);
    }
    fsClose(fs);
    if (safe >= 0) {
        int e = firstFreeIndex();
        int rc = addNumbered(e, safe, 1);
        if (rc) return rc;
        h.safeLayer = safe, h.safeIndex = e, h.count++;
    }
    if (error >= 0) {
        int e = firstFreeIndex();
        int rc = addNumbered(e, error, 1);
        if (rc) return rc;
        h.errorLayer = error, h.errorIndex = e, h.count++;
    }
    return 0;
}

int hdxWriteJob(const char *dataFile, const char *outputFile, int fillOn, int lineDcode, double lineDiameter,
                int cutlines, int multi, int flatten, int errorDcode, const char *boolLog)
{
    HdxOutputLayers &h = gHdxOutputLayers;
    gHdxNamed.clear();
    // The path helpers hold 260 bytes.
    if (strlen(outputFile) >= 260 || strlen(dataFile) >= 260) return HDX_ERR_LONG_NAME;
    char name[HDX_PATH_BYTES];
    pathSplit(outputFile, h.dir, name);
    pathSplitExt(name, h.stem, h.ext);
    gFillOn = fillOn;
    gLineDcode = lineDcode < 0 ? 10 : lineDcode;
    gLineDiameter = lineDiameter;
    gFlatten = flatten;

    char hdx[HDX_PATH_BYTES + 8];
    pathReplaceExtAsIs(hdx, dataFile, ".hdx");
    // Size of the unit in metres; the next call pairs it with the resolution, 0.000001 for a
    // format of 2.6.
    double metres = strcasecmp(gHdxUnitText, "inch") == 0 ? 0.0254 : 0.001;
    if (gdsOpenLibrary(hdx, metres, pow(10.0, -formatDecimals()), "", 0) != 0) return HDX_ERR_LIBRARY;
    int rc = writeHeaderVars();

    clearList();
    int built = flatten || cutlines ? buildFromLayerTable(multi, flatten) : hdxReadLayerCounts(boolLog);
    if (!built) built = hdxReadSafeAndErrorLayers(boolLog);
    // The single output index counts ordinary layers only. With two of them and a safe layer,
    // count is 3 and layers is 2, so index 2 is refused; -1 passes.
    int layers = h.count - (h.safeIndex >= 0) - (h.errorIndex >= 0);
    if (!built && gSingleOutput >= layers) built = HDX_ERR_INDEX;
    // The library is closed and then removed, so no partly written .hdx stays behind when the list
    // can't be built.
    if (built) {
        gdsCloseLibrary();
        remove(hdx);
        return built;
    }
    if (h.errorIndex >= 0) {
        rc |= writeShort("GBR$ERRAPT", errorDcode);
        rc |= writeShort("GBR$ERRLYR", h.errorLayer);
    }
    rc |= writeLayerNames();
    rc |= writeApertureEntries(errorDcode);
    rc |= gdsWriteProperty("$JUMP$", 0, dataFile);
    rc |= gdsCloseLibrary();
    return rc ? HDX_ERR_LIBRARY : 0;
}

// Uses the fill and line settings of the last hdxWriteJob, so that must have run first. A failing
// fclose also gives 1, since buffered text may not have reached the disk.
int hdxWriteAptList(const char *path, int noLineAperture, int formatFromAptFile)
{
    FILE *f = sysFopenText(path, "wt");
    if (!f) return 1;
    fprintf(f, "APTUNITS %s\n", gHdxUnitText);
    if (formatFromAptFile) fprintf(f, "FORMAT %s\n", gAptFormat);
    else fprintf(f, "FORMAT %s\n", strcasecmp(gHdxUnitText, "inch") == 0 ? "2.6" : "3.5");
    if (isOn(gAptSuppressLeading)) fputs("SUPPRESS LEADING\n", f);
    if (isOn(gAptSuppressTrailing)) fputs("SUPPRESS TRAILING\n", f);
    if (isOn(gAptSuppressCr)) fputs("SUPPRESS CR\n", f);
    fprintf(f, "ABSOLUTE %s\n", gAptAbsolute);
    if (!gFillOn && !noLineAperture)
        fprintf(f, "D%d %lf d Round %lf %lf\n", gLineDcode, gLineDiameter, gLineDiameter, 0.0);
    return fclose(f) == 0 ? 0 : 1;
}

const std::vector<std::string> &hdxNamedLayers() { return gHdxNamed; }

void hdxFirstOutputLayer(char *path, int *paint, int *found)
{
    gHdxWalk = 0;
    hdxNextOutputLayer(path, paint, found);
}

// path needs room for HDX_PATH_BYTES. After the last entry only found is written; path and paint
// keep their old contents. The position is shared, so two walks can't be interleaved.
void hdxNextOutputLayer(char *path, int *paint, int *found)
{
    const HdxOutputLayers &h = gHdxOutputLayers;
    *found = 0;
    if (gHdxWalk < 0 || gHdxWalk >= h.count || gHdxWalk >= HDX_MAX_LAYERS) return;
    const OutputLayerEntry &e = h.entry[gHdxWalk++];
    strcpy(path, e.path);
    *paint = e.paint;
    *found = 1;
}

int hdxSendLayersToSetmorn(const char *workDir, const char *aptList)
{
    const HdxOutputLayers &h = gHdxOutputLayers;
    // Static because 1024 entries with paths of 324 bytes are large for a stack. Copying also
    // closes the gaps, so setmorn gets n entries in a row.
    static OutputLayerEntry list[HDX_MAX_LAYERS];
    int n = 0;
    if (gSingleOutput >= 0) {
        if (gSingleOutput < HDX_MAX_LAYERS) list[n++] = h.entry[gSingleOutput];
    } else {
        for (const OutputLayerEntry &e : h.entry)
            if (e.path[0]) list[n++] = e;
    }
    std::string output = std::string(h.stem) + h.ext;
    if (h.dir[0]) output = std::string(h.dir) + "/" + output;
    setmorn_ordinal_1(workDir, 1);
    int rc = setmorn_ordinal_2(list, aptList, output.c_str(), 0, 0, n);
    setmorn_ordinal_3();
    return rc;
}
