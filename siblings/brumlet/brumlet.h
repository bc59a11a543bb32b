// brumlet: the plot library. It keeps the plot settings in a profile file (the viewer's
// plot.cfg), shows a set-up dialog for some of them, and renders an intermediate plot stream
// (boundaries, paths, circles and arcs with the settings block) into a PNG picture of the page.
#pragma once

#include <cstdint>

// Bytes ordinal 4 stores into the caller's buffer, the terminating NUL included.
constexpr int BRUMLET_VALUE_MAX = 260;
// The section of the settings; keys asked for with a null section live in their own.
constexpr const char *BRUMLET_SECTION = "brumlet";
constexpr const char *BRUMLET_DEVICE_SECTION = "device";
// The settings file until a caller names one.
constexpr const char *BRUMLET_DEFAULT_CFG = "c:\\plot.cfg";
// Template name of the set-up dialog and the ids of its controls.
constexpr const char *BRUMLET_SETUP_TEMPLATE = "BRUMLET_SETUP";
constexpr int BRUMLET_ID_PLTYPE = 101;
constexpr int BRUMLET_ID_DPI = 102;
constexpr int BRUMLET_ID_LNWEIGHT = 103;
constexpr int BRUMLET_ID_PGSCALE = 104;
constexpr int BRUMLET_ID_ORIGIN = 105;
constexpr int BRUMLET_ID_PREVIEW = 106;
constexpr int BRUMLET_ID_FILEOUTPUT = 107;
// Limits of the renderer.
constexpr int BRUMLET_DPI_MAX = 720;
constexpr int BRUMLET_PEN_MAX = 16;
constexpr long long BRUMLET_PIXELS_MAX = 64LL * 1024 * 1024;  // a larger page is drawn at a lower DPI
// The environment variable that makes ordinal 5 refuse one key (for tests of the callers'
// failure paths); unset, every write is tried.
constexpr const char *BRUMLET_FAIL_KEY_ENV = "BRUMLET_FAIL_KEY";

// The set-up dialog's template (for the layout checks of the tests).
struct DlgTemplate;
extern const DlgTemplate gBrumletSetupDialog;

extern "C" {
// Reads a setting: section (null: the device section), key, settings file, and a buffer of
// BRUMLET_VALUE_MAX bytes for the value (cut to fit). 1 when the key is there, else 0 with
// an empty value.
int32_t brumlet_ordinal_4(const char *section, const char *key, const char *cfgPath, char *value);
// Writes a setting: section (null: the device section), key, settings file, value (null:
// the setting is taken out). 1 on success, 0 when it could not be written.
int32_t brumlet_ordinal_5(const char *section, const char *key, const char *cfgPath, const char *value);
// Writes every missing setting with its default into the settings file last named (or the
// default file).
void brumlet_ordinal_10();
// The modal set-up dialog (driver type, DPI, line weights, scale, origin, preview, file
// output) owned by the window; OK writes the settings.
void brumlet_ordinal_1(int32_t owner, const char *cfgPath);
// Renders the plot stream into a PNG of the page. output: a file name (written anew), or
// ">>" and a file name (the picture is appended to it). With FileOutput "Yes", a plot written
// to a name of its own is then passed to COMMAND_STRING; the only command carried out is
// "-asmcat %s >> <file>", which appends it to that file.
void brumlet_ordinal_3(int32_t owner, const char *cfgPath, const char *streamPath, const char *output);
}
