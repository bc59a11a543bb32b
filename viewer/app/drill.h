// Drill output (Tools > Drill): one Excellon drill file (".drl") or one X-Y table (".tbl")
// per shown layer in the output directory, each with its drill report (".rpt"), the drill
// sorter kiltren started on each file when it is installed, and the dialog IDD_DRLOUTDLGBOX
// ("Tool Count") with the tools per layer, from which a layer's report is shown.
//
// Drill hits are the flashes of apertures with a tool number (1 to 99) and a drill diameter.
// The module owns the tool tables, the writer of the open drill file, and what the last run
// did per layer (file name used, tool count, whether the report was written).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/wintypes.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"

struct FileStream;
struct DlgTemplate;

enum DrillKind : int {
    DRL_EXCELLON = 2,
    DRL_TABLE = 3,
    DRL_EXCELLON_NOZERO = 4,  // written as DRL_EXCELLON with zero suppression off
};

constexpr int DRL_TOOLS = 99;
constexpr UINT DRL_CMD_EXCELLON = 635;
constexpr UINT DRL_CMD_TABLE = 636;
constexpr UINT DRL_CMD_EXCELLON_NOZERO = 648;
constexpr const char *DRL_DIALOG = "IDD_DRLOUTDLGBOX";
constexpr int DRL_ID_REPORT = 806;
constexpr int DRL_ID_LIST = 646;
constexpr int DRL_ID_FORMAT = 647;
// Drill files that could not be written; result of drlWriteDrillFiles.
constexpr int DRL_CREATE_FAILED = 2;

// The kind of the last run and its tool count per layer.
extern int gDrlKind;
extern int32_t gDrlToolCount[MAX_LAYERS];
// 1 writes coordinates without leading zeros, 0 with six digits.
extern int gDrlZeroSuppress;
// Tool n at n - 1: its drill size in 1/10000 of the aperture unit, and its hits in the
// layer being written. Empty outside a run.
extern std::vector<int32_t> gDrlToolSize;
extern std::vector<int32_t> gDrlHitCount;
// Per layer of the last run: the drill file's name (empty for a layer the run did not
// reach), its report path, and whether that report was written.
extern std::string gDrlFileName[MAX_LAYERS];
extern std::string gDrlReportPath[MAX_LAYERS];
extern int gDrlReportWritten[MAX_LAYERS];

// Writes the drill files of all shown layers; 0, or DRL_CREATE_FAILED when one could not be
// created. What went wrong is told in one warning at the end.
int drlWriteDrillFiles(int kind);
// Writes the hits of one layer's structure (and the structures it references); 1 when the
// structure does not exist.
int drlCollectLayerHits(LayoutLibrary *library, int structureNumber);

// The writer.
void drlAllocToolTables();
void drlFreeToolTables();
void drlClearHitCounts();
int drlWriteHeader(FileStream *file, int kind, int inch);
int drlWriteToolSelect(int tool);
int drlWriteHit(int64_t x, int64_t y);
int drlWriteEnd();
// Writes the line buffer, each LF as CR LF; 1 on a write failure.
int drlFlushLine();
// A drill size in 1/10000 units as the tool line writes it: 125 gives ".0125".
std::string drlSizeText(int32_t size);

// The dialog.
INT_PTR drlShowDrlOutDlgBox(HWND owner);
INT_PTR drlDrlOutDlgBoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
const DlgTemplate *drlDrlOutTemplate();
// Commands 635, 648 and 636: the run, then the dialog. True when the command was one of them.
bool drlDrillCommand(HWND wnd, UINT command);
