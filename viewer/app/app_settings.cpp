// The viewer's settings file: one table of the keys with their defaults, types and globals,
// read once at start-up and written back at exit, so that every key (those of the later
// tools too) round-trips through the file.
#include "viewer/app/app_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/sys/profile.h"
#include "platform/win/menu.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_links.h"
#include "viewer/app/app_shell.h"
#include "viewer/data/job_file.h"
#include "viewer/data/open_gerber.h"

// Fills the program's option globals at start-up and stores them again at exit. Loading applies
// its sources in a fixed order: fixed start values, the stored option strings, the command line,
// the directories, and then the key table, whose values are range-checked before the view gets
// them. Saving runs the other way: it lets the view side update the globals first and then writes
// them out inside one batch. The start value here, 5 with default position and size, is the same
// one that loading uses when the file has no placement.
AppPlacement gPlacement = {5, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
char gCurrentDocName[APP_PATH_MAX] = "";
char gPlotCfgPath[APP_PATH_MAX] = "";
char gHelpPath[APP_PATH_MAX] = "";
// After loading this is from 2 to 100; any other value in the file gives 10.
int gSbLineDiv = 10;
char gReportExec[APP_REPORT_EXEC_MAX] = "";
// This count and the next are read from the file but not written back by the table, and loading
// caps them at APP_IMPORT_MAX and APP_XTRANS_MAX.
int gImportCount = 0;
int gXtransCount = 0;
int gIsAcadR14 = 0, gIsAcadCircOut = 0, gLyrPltOn = 0;
char gPlotWinMinText[64] = "", gPlotWinMaxText[64] = "";
int gDataWinPending = 0;
int gSnapEndPt = 0, gSnapOn = 0;
int gDispWnSelInstr = 1;
int gExportOutputMode = 0;
int gPentaxCutLines = 0, gPentaxMaxPts = 32768, gPentaxErrApt = 10, gPentaxPassData = 1;
// The braces zero every field, and then the window text gets its start value. That field has no
// row in SET_KEYS, so neither loading nor appResetSettings touches it and this is the only place
// here that sets it.
SizingSettings gSizing = [] {
    SizingSettings s{};
    strcpy(s.windowtext, "0,0,0,0");
    return s;
}();
SizingSettings gSizingSnapshot;

namespace {

// The report viewer: the system's text viewer with the report path in place of $R.
constexpr const char *APP_REPORT_EXEC_DEFAULT = "/usr/bin/xdg-open $R";

// The two flag kinds differ for text that begins with neither '0' nor '1'. An empty value or "yes"
// gives 0 with SET_FLAG1 but 1 with SET_FLAG0.
enum SetKind {
    SET_INT,     // decimal integer
    SET_FLAG1,   // true when the value begins with '1'
    SET_FLAG0,   // true unless the value begins with '0'
    SET_DOUBLE,  // written "%lf"
    SET_TEXT,    // text of `size` bytes
};

// The value pointer has no type, and the kind alone decides how it is cast. The compiler can't
// check a row, so SET_INT and both flag kinds must point to an int, SET_DOUBLE to a double and
// SET_TEXT to a char array.
struct SetKey {
    const char *key;
    const char *def;
    SetKind kind;
    void *value;
    int size;      // SET_TEXT: buffer size
    bool written;  // written back at exit
};

#define SK_I(k, d, v)                                                                                        \
    {                                                                                                        \
        k, d, SET_INT, &(v), 0, true                                                                         \
    }
#define SK_F1(k, d, v)                                                                                       \
    {                                                                                                        \
        k, d, SET_FLAG1, &(v), 0, true                                                                       \
    }
#define SK_F0(k, d, v)                                                                                       \
    {                                                                                                        \
        k, d, SET_FLAG0, &(v), 0, true                                                                       \
    }
#define SK_D(k, d, v)                                                                                        \
    {                                                                                                        \
        k, d, SET_DOUBLE, &(v), 0, true                                                                      \
    }
// The size is taken with sizeof, so v must be a real array. A char pointer would compile but give
// the size of the pointer.
#define SK_T(k, d, v)                                                                                        \
    {                                                                                                        \
        k, d, SET_TEXT, (v), int(sizeof(v)), true                                                            \
    }

// The keys after the directories and colours, in the order they are read and written.
const SetKey SET_KEYS[] = {
    SK_I("SB_LINE_DIV", "10", gSbLineDiv),
    SK_I("Error_Rad", "4", gErrorRadius),
    SK_T("RPTEXECSTR", APP_REPORT_EXEC_DEFAULT, gReportExec),
    {"ImportCnt", "", SET_INT, &gImportCount, 0, false},
    {"XtransCnt", "", SET_INT, &gXtransCount, 0, false},
    SK_T("ExtGbr", OPN_DEFAULT_EXT_GBR, gExtGbr),
    SK_T("Ext274D", OPN_DEFAULT_EXT_274D, gExt274D),
    SK_T("Ext274X", OPN_DEFAULT_EXT_274X, gExt274X),
    SK_T("ExtMda", OPN_DEFAULT_EXT_MDA, gExtMda),
    SK_F1("IsAcadR14", "0", gIsAcadR14),
    SK_F1("IsAcadCircOut", "0", gIsAcadCircOut),
    SK_F1("LyrPltOn", "0", gLyrPltOn),
    SK_D("sizing_arcres", "9.0", gSizing.arcres),
    SK_D("sizing_arcsag", "0.0", gSizing.arcsag),
    SK_F0("sizing_duplayon", "0", gSizing.duplayon),
    SK_F0("sizing_cutlines", "1", gSizing.cutlines),
    SK_F0("sizing_flattenonly", "0", gSizing.flattenonly),
    SK_F0("sizing_outertemplatemesh", "0", gSizing.outertemplatemesh),
    SK_D("sizing_holesize", "0.0", gSizing.holesize),
    SK_T("sizing_layerbasename", "L_", gSizing.layerbasename),
    SK_D("sizing_sizingvalue", "0.0", gSizing.sizingvalue),
    SK_D("sizing_smoothingvalue", "0.0", gSizing.smoothingvalue),
    SK_I("sizing_duplicatelay", "2", gSizing.duplicatelay),
    SK_I("sizing_targetlay", "1", gSizing.targetlay),
    SK_D("sizing_outputgrid", "0.0", gSizing.outputgrid),
    SK_I("sizing_outputtype", "0", gSizing.outputtype),
    SK_I("sizing_maxpoints", "0", gSizing.maxpoints),
    SK_I("sizing_memory", "128", gSizing.memory),
    SK_I("sizing_dcode", "10", gSizing.dcode),
    SK_I("sizing_fillon", "1", gSizing.fillon),
    SK_D("sizing_diameter", "0.0", gSizing.diameter),
    SK_I("sizing_sliver", "0", gSizing.sliver),
    SK_D("sizing_slivervalue", "0.0", gSizing.slivervalue),
    SK_I("sizing_reversal", "0", gSizing.reversal),
    SK_D("sizing_xmargin", "0.0", gSizing.xmargin),
    SK_D("sizing_ymargin", "0.0", gSizing.ymargin),
    SK_I("sizing_layeroutputmode", "0", gSizing.layeroutputmode),
    SK_F0("sizing_useinputunits", "1", gSizing.useinputunits),
    SK_I("sizing_outputunits", "0", gSizing.outputunits),
    SK_D("sizing_outputscale", "1.0", gSizing.outputscale),
    SK_I("sizing_partition", "1", gSizing.partition),
    SK_I("sizing_joinpartition", "1", gSizing.joinpartition),
    SK_I("sizing_autopartition", "1", gSizing.autopartition),
    SK_I("sizing_partition_nx", "1", gSizing.partitionNx),
    SK_I("sizing_partition_ny", "1", gSizing.partitionNy),
    SK_D("importdlgvals_arcres", "9.0", gImportArcRes),
    SK_D("importdlgvals_arcsag", "0.0", gImportArcSag),
    SK_I("importdlgvals_bool_cust_apts", "0", gImportBoolCustApts),
    SK_I("ExportOutputMode", "0", gExportOutputMode),
    SK_I("PentaxCutLines", "0", gPentaxCutLines),
    SK_I("PentaxMaxPts", "32768", gPentaxMaxPts),
    SK_I("PentaxErrApt", "10", gPentaxErrApt),
    SK_I("PentaxPassData", "1", gPentaxPassData),
    SK_I("SnapEndPt", "0", gSnapEndPt),
    SK_I("GridOn", "0", gGridOn),
    SK_I("SnapOn", "0", gSnapOn),
    SK_T("GridSnap", "1.0", gGridSnapText),
    SK_F0("DispWnSelInstr", "1", gDispWnSelInstr),
};

// Turns text into the variable's type, for values from the file and, in appResetSettings, for the
// defaults. Bad text is not reported: atoi reads "12abc" as 12 and an empty string as 0.
void setAssign(const SetKey &k, const char *text)
{
    switch (k.kind) {
    case SET_INT:
        *static_cast<int *>(k.value) = std::atoi(text);
        break;
    case SET_FLAG1:
        *static_cast<int *>(k.value) = text[0] == '1';
        break;
    case SET_FLAG0:
        *static_cast<int *>(k.value) = text[0] != '0';
        break;
    case SET_DOUBLE:
        *static_cast<double *>(k.value) = std::strtod(text, nullptr);
        break;
    case SET_TEXT:
        appCopy(static_cast<char *>(k.value), size_t(k.size), text);
        break;
    }
}

void setRead(const SetKey &k)
{
    // Sized for the longest text a row may hold, with at least 520 bytes.
    char buf[APP_REPORT_EXEC_MAX > 520 ? APP_REPORT_EXEC_MAX : 520];
    // For text, the read is limited to the size of the variable, so an over-long value is cut on
    // reading. A SET_TEXT variable must therefore not be larger than buf.
    DWORD size = k.kind == SET_TEXT ? DWORD(k.size) : DWORD(sizeof buf);
    appGetSetting(k.key, k.def, buf, size);
    setAssign(k, buf);
}

// Writes each kind in a form that setAssign reads back. Flags go out as plain integers, so a flag
// variable must hold 0 or 1: a 2 would be written as "2", which SET_FLAG1 reads as 0.
void setWrite(const SetKey &k)
{
    char buf[64];
    switch (k.kind) {
    case SET_INT:
    case SET_FLAG1:
    case SET_FLAG0:
        std::snprintf(buf, sizeof buf, "%d", *static_cast<int *>(k.value));
        appPutSetting(k.key, buf);
        break;
    case SET_DOUBLE:
        // "%lf" keeps six decimals: 9.0 is stored as "9.000000", and 0.0000004 as "0.000000",
        // which comes back as zero.
        std::snprintf(buf, sizeof buf, "%lf", *static_cast<double *>(k.value));
        appPutSetting(k.key, buf);
        break;
    case SET_TEXT:
        // Text goes out directly, because it may be longer than buf.
        appPutSetting(k.key, static_cast<const char *>(k.value));
        break;
    }
}

// A setting that must name an existing directory; else the current directory.
void setDirectory(const char *key, char *out, size_t size)
{
    char buf[APP_PATH_MAX];
    appGetSetting(key, "", buf, sizeof buf);
    if (buf[0] && pathIsDirectory(buf)) {
        appCopy(out, size, buf);
        return;
    }
    // On failure the call returns 0, and out is then made an empty string.
    if (GetCurrentDirectoryA(DWORD(size), out) == 0) out[0] = '\0';
}

void setReadColor(const char *key, const char *def, COLORREF *out)
{
    char buf[64];
    appGetSetting(key, def, buf, sizeof buf);
    *out = appParseRgb(buf);
}

// One part "x,y": two decimals, -1 where missing.
void geoPair(const char *text, int *a, int *b)
{
    *a = *b = -1;
    // The text is null when the geometry had no 'x' and so no size part; both numbers then stay
    // -1.
    if (!text) return;
    // A side counts only if it has text: "10,20" gives 10 and 20, ",20" gives -1 and 20, and "10,"
    // or "10" gives 10 and -1. atoi stops at the comma, so the text need not be cut.
    const char *comma = std::strchr(text, ',');
    if (*text && text != comma) *a = std::atoi(text);
    if (comma && comma[1]) *b = std::atoi(comma + 1);
}

}  // namespace

// ---- Key access --------------------------------------------------------------------------
DWORD appGetSetting(const char *key, const char *def, char *buffer, DWORD size)
{
    return GetPrivateProfileStringA(APP_INI_SECTION, key, def, buffer, size, APP_INI_FILE);
}

BOOL appPutSetting(const char *key, const char *value)
{
    return WritePrivateProfileStringA(APP_INI_SECTION, key, value, APP_INI_FILE);
}

void appPutColorSetting(const char *key, COLORREF c)
{
    char buf[48];
    // A COLORREF keeps red in its lowest byte, so RGB(255,0,0) is written as "255,0,0", the same
    // form as the defaults given to setReadColor.
    std::snprintf(buf, sizeof buf, "%d,%d,%d", int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    appPutSetting(key, buf);
}

// Reads "x,y", then 'x', then "width,height", with an optional 'm' part that is dropped. For
// example "100,50x800,600" gives x 100, y 50, cx 800 and cy 600. Any negative number counts as
// missing and becomes CW_USEDEFAULT.
void appParseGeometry(const char *text, AppPlacement *p)
{
    // The text is cut up in a copy, so the caller's string stays as it was.
    char buf[128];
    appCopy(buf, sizeof buf, text);
    char *size = std::strchr(buf, 'x');
    if (size) {
        *size++ = '\0';
        if (char *m = std::strchr(size, 'm')) *m = '\0';
    }
    int x, y, w, h;
    geoPair(buf, &x, &y);
    geoPair(size, &w, &h);
    // A missing y resets x as well, so "10,-1" uses the default for both, while "-1,50" resets
    // only x and keeps y at 50. Height and width below follow the same rule.
    if (y < 0) {
        y = CW_USEDEFAULT;
        x = CW_USEDEFAULT;
    }
    if (x < 0) x = CW_USEDEFAULT;
    if (h < 0) {
        h = CW_USEDEFAULT;
        w = CW_USEDEFAULT;
    }
    if (w < 0) w = CW_USEDEFAULT;
    p->x = x;
    p->y = y;
    p->cx = w;
    p->cy = h;
}

void appReadGeometry(const char *key, AppPlacement *p)
{
    char buf[128];
    // With no stored key this default makes all four numbers -1, and so all four fields
    // CW_USEDEFAULT.
    appGetSetting(key, "-1,-1x-1,-1m-1,-1", buf, sizeof buf);
    appParseGeometry(buf, p);
}

void appWriteGeometry(const char *key, const AppPlacement *p)
{
    char buf[96];
    // Must stay in the form appParseGeometry reads; the 'm' part is left out because the parser
    // ignores it.
    std::snprintf(buf, sizeof buf, "%d,%dx%d,%d", p->x, p->y, p->cx, p->cy);
    appPutSetting(key, buf);
}

// Builds the words that appLoadSettings hands to appParseOptions from the "Preference" key. With
// history and tool bar on, status bar off and gPoexCheckBits 0, the text is "+hist+tb-sb-pch-zch".
void appFormatPreference(char *out, size_t size)
{
    auto s = [](int on) { return on ? '+' : '-'; };
    int pch = (gPoexCheckBits & 128) || (gPoexCheckBits & 1);
    // This compares the whole value, while pch above tests single bits, so one extra bit turns zch
    // off.
    int zch = gPoexCheckBits == APP_POEX_SELF_AND_REENTRANT;
    std::snprintf(out, size, "%chist%cstb%cssb%cpch%czch", s(gHistoryOn), s(gToolBarOn), s(gStatusBarOn),
                  s(pch), s(zch));
}

void appResetSettings()
{
    gPlacement = {5, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    gCurrentDocName[0] = '\0';
    // Defaults take the same conversion as values from the file, so a reset and a load without the
    // key give the same result. Nothing is written to the file here.
    for (const SetKey &k : SET_KEYS) setAssign(k, k.def);
    gImportCount = gXtransCount = 0;
    // These two colours repeat the default texts in appLoadSettings; change them together.
    gBackgroundColor = RGB(192, 192, 192);
    gErrorColor = RGB(255, 0, 0);
    gOutDir[0] = '\0';
    gLastWorkDir[0] = '\0';
}

// ---- Load and save -----------------------------------------------------------------------
int appLoadSettings(AppPlacement *placement)
{
    // 1. Shell state.
    gJobLoaded = 0;
    // These are on before the option strings are parsed, so a file with no "Preference" key leaves
    // them on.
    gHistoryOn = gToolBarOn = gStatusBarOn = 1;
    gPoexCheckBits = 0;
    gCurrentDocName[0] = '\0';
    gJobPath[0] = '\0';
    appLinkResetShellState();

    // 2. Fixed paths.
    appCopy(gPlotCfgPath, sizeof gPlotCfgPath, APP_PLOT_CFG_PATH);
    pathJoin(gHelpPath, gProgramDir, "velto.hlp");
    appCopy(gSettingsIniPath, sizeof gSettingsIniPath, APP_INI_FILE);

    // 3. The import library and the view learn the settings file.
    appLinkSettingsNames();

    // 4. Window placement and the document name.
    char buf[APP_PATH_MAX * 2];
    appReadGeometry("Geometry", placement);
    appGetSetting("ShowCmd", "", buf, sizeof buf);
    // A missing or empty key gives 5, because atoi would turn it into 0.
    placement->showCmd = buf[0] ? std::atoi(buf) : 5;
    appGetSetting("DefaultPath", "", gCurrentDocName, sizeof gCurrentDocName);

    // 5. The option strings of the settings.
    std::vector<char> opt(2048);
    gPositionalIndex = 0;
    // "Option" is parsed before "Preference", and the command line after both, so each later
    // source is applied over the earlier ones.
    appGetSetting("Option", "", opt.data(), DWORD(opt.size()));
    appParseOptions(opt.data());
    appGetSetting("Preference", "", opt.data(), DWORD(opt.size()));
    appParseOptions(opt.data());

    // 6, 7. The command line.
    for (int i = 1; i < gArgc && gArgv[i]; ++i)
        if (std::strncmp(gArgv[i], "-tmpdir:", 8) == 0) gOptTmpDirGiven = 1;
    // The loop above has already set gOptTmpDirGiven, so the flag is right from the first word on,
    // even when -tmpdir: stands last on the line.
    appParseCommandWords(gArgc, gArgv);

    // 8. The work directory, when neither a job's directory nor -tmpdir: gave one. A job
    // whose directory does not exist gets one here too.
    if (!gOptTmpDirGiven && (!gOptJobGiven || !gWorkDirCreated[0])) {
        setDirectory("TmpDir", gWorkDir, sizeof gWorkDir);
        appCreateWorkDir(gWorkDir);
    }

    // 9, 10. Output and last-work directories.
    setDirectory("OutDir", gOutDir, sizeof gOutDir);
    // A directory from the command line replaces the stored one for this run only: appSaveSettings
    // then skips "LastWorkDir", and the old value stays in the file.
    if (gOptCwd[0]) appCopy(gLastWorkDir, sizeof gLastWorkDir, gOptCwd);
    else setDirectory("LastWorkDir", gLastWorkDir, sizeof gLastWorkDir);

    // 11. The remaining keys.
    setReadColor("VUBKGND", "192,192,192", &gBackgroundColor);
    setReadColor("VUERR", "255,0,0", &gErrorColor);
    // The file can hold any number, so the checks on the next lines must follow this loop.
    for (const SetKey &k : SET_KEYS) setRead(k);
    // An out-of-range value goes back to the default and not to the nearest limit: 1 and 101 both
    // give 10. The marker radius below is raised instead, so 3 becomes 4.
    if (gSbLineDiv < 2 || gSbLineDiv > 100) gSbLineDiv = 10;
    if (gErrorRadius < 4) gErrorRadius = 4;
    if (gImportCount > APP_IMPORT_MAX) gImportCount = APP_IMPORT_MAX;
    if (gXtransCount > APP_XTRANS_MAX) gXtransCount = APP_XTRANS_MAX;
    // Comes last so that the view is called with the checked values in place.
    appLinkSettingsToView();
    return 0;
}

int appSaveSettings(const WINDOWPLACEMENT *wp)
{
    // Some sixty keys: the file is replaced once for all of them, not once per key.
    const BOOL batch = profBeginBatch(APP_INI_FILE);
    AppPlacement p;
    // The normal position is the restored rectangle, so a window closed while maximised still
    // stores its restored place and size.
    p.x = wp->rcNormalPosition.left;
    p.y = wp->rcNormalPosition.top;
    // The file holds width and height, not the right and bottom edges: left 100 and right 900 give
    // 800.
    p.cx = wp->rcNormalPosition.right - wp->rcNormalPosition.left;
    p.cy = wp->rcNormalPosition.bottom - wp->rcNormalPosition.top;
    appWriteGeometry("Geometry", &p);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u", wp->showCmd);
    appPutSetting("ShowCmd", buf);
    // With history off, "LastJob" is written empty. This must come before that write, and it also
    // clears the global itself.
    if (!gHistoryOn) gJobPath[0] = '\0';
    appFormatPreference(buf, sizeof buf);
    appPutSetting("Preference", buf);
    appPutSetting("TmpDir", appGetTempDir());
    // See appLoadSettings: a directory given for one run must not replace the stored one.
    if (!gOptCwd[0]) appPutSetting("LastWorkDir", gLastWorkDir);
    appPutSetting("OutDir", gOutDir);
    appPutSetting("LastJob", gJobPath);
    appPutColorSetting("VUBKGND", gBackgroundColor);
    appPutColorSetting("VUERR", gErrorColor);
    // Must come before the loop, so that globals it changes reach the file in this save.
    appLinkSettingsFromView();
    for (const SetKey &k : SET_KEYS)
        if (k.written) setWrite(k);
    // The batch is ended only if it was begun; without one, the writes above were still made one
    // by one.
    if (batch) profEndBatch();
    return 0;
}

// Reads two modes that exclude each other and ticks one item. MODE274 of 2 ticks 821, but with
// FIRE9000 set the mode goes back to 0 and 822 is ticked. Other items are not unticked here, so
// the menu should have no display mode ticked yet.
void appLoadDisplayModeMenu()
{
    char buf[32];
    appGetSetting("MODE274", "0", buf, sizeof buf);
    gMode274 = std::atoi(buf);
    if (gMode274 < 0 || gMode274 > 2) gMode274 = 0;
    appGetSetting("FIRE9000", "0", buf, sizeof buf);
    gFire9000 = std::atoi(buf) != 0;
    if (gFire9000) gMode274 = 0;
    // Without a main menu the two globals are still set.
    if (gMainMenu)
        CheckMenuItem(gMainMenu, gFire9000 ? 822u : UINT(819 + gMode274), MF_BYCOMMAND | MF_CHECKED);
}

// Packs a colour into three inverted 4-bit levels: red in bits 4 to 7, green in 8 to 11, blue in
// 12 to 15, with the low four bits 0. Dividing by 17 maps 0..255 to 0..15. RGB(255,0,0) gives
// 0xFF00, and RGB(192,192,192) gives 0x4440, since 192 / 17 is 11 and 15 - 11 is 4.
int appRgbToNibbles(COLORREF c)
{
    int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
    return ((15 - r / 17) << 4) | ((15 - g / 17) << 8) | ((15 - b / 17) << 12);
}

// Undoes the packing, but only to steps of 17: 0x4440 comes back as 187 for each colour, not 192.
// The low four bits lighten all three colours alike, so 0x4442 gives (15 + 2 - 4) * 17 = 221.
COLORREF appNibblesToRgb(int value)
{
    int low = value & 15;
    auto level = [&](int shift) {
        int v = (15 + low - ((value >> shift) & 15)) * 17;
        // The low bits can push a level past 255, as (15 + 5 - 0) * 17 = 340 does. Without the cap
        // RGB would keep only the low byte, 84. The level can't fall below 0, since a nibble is at
        // most 15.
        return v > 255 ? 255 : v;
    };
    return RGB(level(4), level(8), level(12));
}
