// RS-274X export: the job's shown layers as one RS-274X file. The Standard mode rewrites each
// layer into an aperture sample (definitions regenerated from the aperture table, DCPointer
// apertures renumbered per layer, the layer's polarity as an LP level) and joins the samples;
// the union pipeline uses the same samples for its extended-aperture stage. The module owns
// the sample list, the D-code remap of the sample being written, the D-codes given out in a
// run and the DCPointer alias lists that the union's clip-window file expands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "siblings/setmorn/setmorn.h"
#include "viewer/data/layer_table.h"

constexpr int EXP_MODE_STANDARD = 0;
constexpr int EXP_MODE_LINK = 1;
constexpr int EXP_MODE_PENTAX = 2;

constexpr int EXP_SAMPLE_MAX = 1024;
constexpr int EXP_ALIAS_MAX = 1024;

// A layer file (or its sample) is handed to the assembly as setmorn's OutputLayerEntry.
static_assert(SETMORN_PATH_BYTES == LAYER_PATH_BYTES);

struct ExpSampleEntry {
    OutputLayerEntry out;
    int layer;         // layer-table index it came from
    int keepPolarity;  // 0: the layer is followed by member or generated entries
};
extern std::vector<ExpSampleEntry> gExpSampleFiles;

// Per D-code slot of a DCPointer aperture: the aliases the export gave it, as the slot of the
// extended record each stands for and the alias's D-code - 10.
struct DcodeAlias {
    int record;
    int dcode;
};
extern std::vector<std::vector<DcodeAlias>> DcodeAliasList;

// The alias lister of the union's clip-window file: pairs of (alias D-code - 10, record slot)
// for the DCPointer aperture of `slot`; the count written.
int expListAliases(int slot, int (*pairs)[2], int max);

// The block terminator of the file ("*" and up to two line-break characters): 0, or 2 when
// the data hold no "*" (the terminator is then left as it was).
int expDetectLineEnd(FILE *stream);
const char *expTerminator();

// Clears the run's state: D-codes given out, alias lists, macro flags.
void expBeginRun();

// One parameter block ("%...%" with its line end) with its aperture definitions rewritten for
// the layer (index from 0); polarity -1 none, 0 paint, 1 scratch. 0, or 1 when no D-code is
// left for a DCPointer alias or its list is full (`error` then says which).
int expRewriteApertureDefs(const std::string &block, int polarity, int layer, std::string *out,
                           std::string *error);

// Rewrites one layer file into a sample: 0; 1 when a file cannot be opened or written (or a
// definition cannot be rewritten); -1 when the Gerber reader cannot open the source.
int expRewriteSample(const char *source, const char *sample, int polarity, int layer, std::string *error);

// Fills gExpSampleFiles from the layer table and, for RS-274X jobs, writes the samples into
// the work directory ("<stem>_<i>.smp"). The count; *failed is the entry that could not be
// written (-1 none) and *error why.
int expWriteSampleFiles(int *count, int *failed, std::string *error);

// The Standard export (and the union's stage that needs the samples): F written from the
// shown layers. 0 done, 1 stopped after a box that says why.
int expPrepareApertures(const char *output, int fromUnion, int deleteSamples, int *count);

// ---- the exporter of the Link and Pentax modes ----------------------------------------------
// Whether the export mode runs the exporter instead of the samples.
bool expUsesExporter();
// The exporter: G from the engine, B linked by pindarve, X formed by tarnquil (Pentax) or
// ulmeck (Link), the layer files of trolvane assembled by setmorn into output. 0 finished,
// 1 stopped after a box that says why; the aperture header is as before the run either way.
int expRunExporter(const char *output);

// A child's command: the argument text as the run log shows it and the vector the child
// gets, built side by side so that no splitter has to undo the quoting.
struct ExpCommand {
    std::string text;
    std::vector<std::string> argv;
    ExpCommand &quoted(const std::string &arg);
    // Words separated by blanks, none of them quoted.
    ExpCommand &words(const std::string &part);
};
// The position from 1 of the first layer-table entry without a path or not shown; -1 none.
int expFirstFreeLayer();
// The engine's command for the layout stream gds, and tarnquil's (Pentax) or ulmeck's (Link)
// command from b to x, by the export settings and the shown layers.
ExpCommand expEngineCommand(const char *gds);
ExpCommand expLayerFormingCommand(const char *b, const char *x);

// zentrap builds the job J and aperture file A from the n samples.
void expRunZentrapScan(const char *job, const char *apt, int n, double arcResolution, double chordError);

// Deletes the sample files of gExpSampleFiles.
void expDeleteSamples();

// ---- the export dialog ----------------------------------------------------------------------
constexpr const char *EXP_TEMPLATE = "IDD_GBREXPORT";
constexpr int EXP_ID_NAME = 880, EXP_ID_BROWSE = 881, EXP_ID_RADIUS = 883, EXP_ID_RADIUS_LABEL = 884;
constexpr int EXP_ID_STANDARD = 890, EXP_ID_LINK = 891, EXP_ID_PENTAX = 892;
constexpr int EXP_ID_SINGLE = 893, EXP_ID_PAINT_SCRATCH = 894;
constexpr int EXP_ID_ERR_APT = 895, EXP_ID_ERR_APT_LABEL = 896, EXP_ID_PASS_DATA = 897;
constexpr int EXP_ID_MAX_POINTS_LABEL = 888, EXP_ID_MAX_POINTS = 889, EXP_ID_HELP = 839;

extern char gExpOutputName[260];
extern double gExpMaxSearchRadius;
extern double gExpInputPrecision;

struct DlgTemplate;
const DlgTemplate *expExportTemplate();
// File > Export: the dialog, modal over the main window; OK runs the export.
void expShowGbrExport();
INT_PTR expGbrExportProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
