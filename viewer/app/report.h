// Report templates: the layer and aperture report "veltotxt.rpt" (Tools > Report) from the
// template "veltorpt.t_t", and the drill report of each drill file from "veltorpt.d_d", both
// templates in the program directory. A template is copied line by line into the report;
// a line "#<n>:<format>" is field n, replaced by the field's data in that format. The report
// viewer (RPTEXECSTR) shows a report.
//
// The module owns the open template and report while a writer runs, the format of field 8's
// continuation lines, and the one warning a run gives about a format that does not fit.
#pragma once

#include <string>

#include "platform/sys/wintypes.h"

constexpr const char *RPT_LAYER_TEMPLATE = "veltorpt.t_t";
constexpr const char *RPT_DRILL_TEMPLATE = "veltorpt.d_d";
constexpr const char *RPT_LAYER_REPORT = "veltotxt.rpt";
constexpr int RPT_LINE_MAX = 127;       // characters of a template line, its LF included
constexpr int RPT_FIELD_MAX = 1000000;  // field numbers from here on are all the same unknown one
constexpr int RPT_DCODES_PER_LINE = 6;  // D-codes of one line of the drill report's field 8
constexpr int RPT_NAME_MAX = 58;        // a longer layer name is "..." and its last 55 characters

// Results of rptNextField besides a field number.
constexpr int RPT_END = -1;
constexpr int RPT_WRITE_FAILED = -2;

// Writes the layer and aperture report; 0, or 1 when it could not be written (no report is
// then left).
int rptWriteLayerReport(const char *reportPath);
// Writes the drill report of one drill file from the drill module's tool tables; 0 or 1.
int rptWriteDrillReport(const char *reportPath, const char *drillPath, int kind);

// 0 when both files are open; 1 when the template path is empty or the template exists but
// cannot be read; 2 when the report cannot be created (the template is closed again). A
// template that does not exist gives an empty report.
int rptOpenTemplate(const char *templatePath, const char *reportPath);
// Copies plain lines into the report up to the next field line; its number, with its
// format (line end dropped) in the buffer; RPT_END, or RPT_WRITE_FAILED.
int rptNextField(char *buffer, int size);
// Writes one line (its own line end replaced by CR LF); 0 or RPT_WRITE_FAILED.
int rptWriteLine(const char *text);
void rptCloseTemplate();
// The common fields 1 (local time), 2 (job), 3 (aperture file) and 5 (units): 0 with the
// text in out (the format itself when it does not fit), 1 when the field is not one of them.
int rptExpandCommonField(int field, const char *format, std::string *out);
// "D%d," for each D-code whose record is in use and has the tool, in slot order, after the
// first `skip` and at most perLine of them, the last comma removed; with countOut, the
// number of all of them.
void rptFormatDcodeList(int tool, int *countOut, int perLine, int skip, std::string *out);

// Lower level: the next template byte (-1 at the end); one template line up to and with its
// LF, at most size - 1 characters, the rest of a longer line skipped (its length, -1 at the
// end); the leading decimal digits of a text, saturated at RPT_FIELD_MAX; one line into the
// report (0 or RPT_WRITE_FAILED).
int rptReadByte();
int rptReadLine(char *buffer, int size);
int rptParseInt(const char *text);
int rptWriteLineToFile(const char *text);

// Warns once, until the next rptResetWarnings, that a field's format does not fit.
void rptResetWarnings();
// The local time of field 1 (replaceable, so that a test sets the clock).
extern void (*gRptLocalTime)(SYSTEMTIME *time);

// Starts the report viewer on a report: RPTEXECSTR split into its argument vector by the
// Windows rules, every "$R" in each item replaced by the path, no shell. The WinExec result.
UINT rptStartViewer(const char *reportPath);
// Tools > Report (611): writes veltotxt.rpt into the output directory and shows it; a report
// that could not be written is said so, and the viewer is not started.
void rptReportCommand(HWND wnd);
