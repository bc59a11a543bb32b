// The rule-file tools. The argument texts quote each path as one item, so that the child's
// Windows-rule splitter sees it whole; a path holding a double quote cannot pass through such
// a text and is refused. A tool is said to have completed only when its output file, removed
// before the start, is there again afterwards.
#include "viewer/app/rule_tools.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <strings.h>

#include "common/app_services.h"
#include "common/file_dialogs.h"
#include "common/helpers.h"
#include "common/launcher.h"
#include "platform/sys/files.h"
#include "platform/win/commdlg.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_shell.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/open_gerber.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_paint.h"

// Both hold RUL_JVK_UNSET until the first sizing run. rulRunAdaptiveSizing tests gJvkFa alone for
// a negative value and then fills the pair, so the two must be set together.
double gJvkFa = RUL_JVK_UNSET, gJvkNfa = RUL_JVK_UNSET;

namespace {

constexpr const char *RUL_RULE_FILE = "jvkrule.xml";
constexpr const char *RUL_RUN_LOG = "execcall.log";
constexpr UINT RUL_IDS_OPEN_FILE = 6;

// One external tool as rulRunWaited needs it. outputExt takes the place of the job's extension in
// rulOutputName, and completed is shown only after the output file has been found.
struct RulTool {
    const char *program;  // file name in the program directory and the module name of its errors
    const char *outputExt;
    const char *completed;
};

const RulTool FILTER = {"fostrel", "_.hvx", "Entity separation is completed."};
const RulTool SIZING = {"jvktool", "_jvk.hvx", "JVK processing is complete."};
const RulTool BACKGROUND = {"polmane", "_sb.hvx", "Sensitivity Background Generation is complete."};

void rulWarn(HWND owner, const std::string &text)
{
    MessageBoxA(owner, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
}

std::string rulFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes: the first only measures, the second writes into a string of exactly that
// size. Measuring uses up its va_list, hence the copy. A failed or empty measurement gives an
// empty string.
std::string rulFormat(const char *format, ...)
{
    va_list ap, copy;
    va_start(ap, format);
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    // The extra 1 lets vsnprintf put its NUL on the string's own terminator; without it the last
    // character would be cut.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, ap);
    va_end(ap);
    return text;
}

// The program's path, or empty after "Cannot locate" when it is missing.
std::string rulProgram(const char *name)
{
    char path[APP_PATH_MAX];
    pathJoinExe(path, gProgramDir, name);
    if (!pathExists(path)) {
        rulWarn(HWND(), rulFormat("Cannot locate %s", path));
        return std::string();
    }
    return path;
}

// Unlike rulProgram, this does not look whether the file is there; the path goes to the tool as it
// is.
std::string rulRuleFile()
{
    char path[APP_PATH_MAX];
    pathJoin(path, gProgramDir, RUL_RULE_FILE);
    return path;
}

// The job's name with the tool's extension, in the output directory.
std::string rulOutputName(const char *ext)
{
    char path[APP_PATH_MAX], name[APP_PATH_MAX];
    // Only the file name of the job path is kept; its directory is dropped and replaced by the
    // output directory.
    pathReplaceExt(path, gJobPath, ext);
    pathSplit(path, nullptr, name);
    pathJoin(path, appGetOutputDir(), name);
    return path;
}

// False after a box when a path cannot be quoted into the argument text.
bool rulQuotable(const char *program, std::initializer_list<const char *> paths)
{
    // A quote inside a path would end the quoted item early and split the rest into further
    // arguments. Callers list every path they put between quotes, so a path added to an argument
    // text belongs in the list too.
    for (const char *p : paths)
        if (std::strchr(p, '"')) {
            rulWarn(HWND(), rulFormat("The path %s holds a double quote; %s cannot be started.", p, program));
            return false;
        }
    return true;
}

void rulSayStartFailed(int status, const char *module)
{
    rulWarn(HWND(), rulFormat("(%ld)Error occurred in executing module %s.", long(status), module));
    SetCursor(LoadCursorA(HINSTANCE(), IDC_ARROW));
}

// A waited run in the work directory with its line in a new run log; the completion box
// only when the output came back.
void rulRunWaited(const RulTool &tool, const std::string &program, std::string args,
                  const std::string &output)
{
    if (gDebugLevel) args += " -dbg";
    char logPath[APP_PATH_MAX];
    pathJoin(logPath, gWorkDir, RUL_RUN_LOG);
    // Mode "wb" empties the log of the previous run. A log that cannot be opened does not stop the
    // tool.
    FILE *log = std::fopen(logPath, "wb");
    if (log) {
        std::fprintf(log, "%s %s\n", program.c_str(), args.c_str());
        // The log stays open during the run, so the flush puts the command line into the file
        // before the tool starts.
        std::fflush(log);
    }
    // An earlier output is gone even when the start below fails. A name picked by the user must
    // therefore be checked before this call, as rulRunEntityFilter does.
    DeleteFileA(output.c_str());
    LONG code = 0;
    const char *dir = gWorkDir[0] ? gWorkDir : nullptr;
    int status = runProgram(HWND(), program.c_str(), dir, args.c_str(), &code, 1, nullptr);
    if (log) std::fclose(log);
    if (status != RUN_STARTED) {
        rulSayStartFailed(status, tool.program);
        return;
    }
    // The exit code in code is not consulted; the presence of the output file alone decides
    // between the warning and the completion box.
    if (!pathExists(output.c_str())) {
        rulWarn(HWND(), rulFormat("%s ended without writing %s.", tool.program, output.c_str()));
        return;
    }
    MessageBoxA(gMainWnd, tool.completed, "velto", MB_OK);
}

// The grid of the input precision: 10 to the minus the decimal digits of FORMAT ("3.4").
double rulInputPrecision()
{
    // Reads a single digit: "3.4" gives 4 and so 0.0001. Without a dot the second character
    // counts, so "34" gives the same. An empty format, or no digit at that place, gives 0 and a
    // grid of 1.
    const char *dot = std::strchr(gAptFormat, '.');
    const char *digit = dot ? dot + 1 : (gAptFormat[0] ? gAptFormat + 1 : gAptFormat);
    int d = *digit >= '0' && *digit <= '9' ? *digit - '0' : 0;
    return std::pow(10.0, -d);
}

}  // namespace

void rulRunEntityFilter()
{
    const std::string program = rulProgram(FILTER.program);
    if (program.empty()) return;
    char chosen[APP_PATH_MAX + 1];
    appCopy(chosen, sizeof chosen, rulOutputName(FILTER.outputExt).c_str());
    // The dialog wants label and pattern each ended by NUL, and an empty string after the last
    // pair. Bars stand in for the NULs, which would end a printf format early, and the loop then
    // swaps them in place.
    std::string filter = rulFormat("%s (%s)|%s||", "RS274X", gExt274X, gExt274X);
    for (char &c : filter)
        if (c == '|') c = '\0';
    // The computed name is the dialog's starting proposal, and the user's choice replaces it in
    // the same buffer. A cancelled dialog or an empty name ends the command without a message.
    if (!dlgOpenFile(gAppInstance, gMainWnd, RUL_IDS_OPEN_FILE, chosen, "hvx", filter.c_str(),
                     OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, appGetOutputDir()) ||
        !chosen[0])
        return;
    // The filter writes its output over whatever the name holds.
    if (pathIsSameFile(chosen, gJobPath) == 1 || pathIsSameFile(chosen, gAptPath) == 1 ||
        lyrIsInputFile(chosen)) {
        rulWarn(HWND(),
                rulFormat("%s is the job, its aperture file or a loaded layer; the entity filter does "
                          "not write over it.",
                          chosen));
        return;
    }
    const std::string rules = rulRuleFile();
    if (!rulQuotable(FILTER.program, {gAptPath, gJobPath, gWorkDir, rules.c_str(), chosen})) return;
    // The quotes enclose the switch together with its path, so a work directory "/a b" arrives as
    // the one item -wdir:/a b.
    std::string args =
        rulFormat("\"-apt:%s\" \"-job:%s\" -exec:0 \"-wdir:%s\" \"-rulefile:%s\" \"-gbroutput:%s\"", gAptPath,
                  gJobPath, gWorkDir, rules.c_str(), chosen);
    rulRunWaited(FILTER, program, args, chosen);
}

void rulRunEntitySetup()
{
    const std::string program = rulProgram(FILTER.program);
    if (program.empty()) return;
    const std::string rules = rulRuleFile();
    if (!rulQuotable(FILTER.program, {rules.c_str(), gAptPath})) return;
    std::string args = rulFormat("-setup \"-rulefile:%s\" \"-apt:%s\"", rules.c_str(), gAptPath);
    LONG code = 0;
    // Passes 0 where rulRunWaited passes 1: the setup is not waited for and has no output to
    // check, so only a failed start is reported.
    int status = runProgram(HWND(), program.c_str(), gWorkDir[0] ? gWorkDir : nullptr, args.c_str(), &code, 0,
                            nullptr);
    if (status != RUN_STARTED) rulSayStartFailed(status, FILTER.program);
}

void rulRunAdaptiveSizing()
{
    const std::string program = rulProgram(SIZING.program);
    if (program.empty()) return;
    // Defaults are chosen once, by the units at that moment, and stay for later runs. The second
    // pair is the first in millimetres: 0.003 * 25.4 = 0.0762 and 0.002 * 25.4 = 0.0508. Units
    // other than "inch", in whatever case, get the millimetre pair.
    if (gJvkFa < 0) {
        const bool inch = strcasecmp(gAptUnits, "inch") == 0;
        gJvkFa = inch ? 0.003 : 0.0762;
        gJvkNfa = inch ? 0.002 : 0.0508;
    }
    const std::string output = rulOutputName(SIZING.outputExt);
    if (!rulQuotable(SIZING.program, {gAptPath, gJobPath, gWorkDir, output.c_str()})) return;
    std::string args =
        rulFormat("\"-apt:%s\" \"-job:%s\" \"-wdir:%s\" -fa:%lf -nfa:%lf -ext274x:%s \"-gbroutput:%s\"",
                  gAptPath, gJobPath, gWorkDir, gJvkFa, gJvkNfa, gExt274X, output.c_str());
    rulRunWaited(SIZING, program, args, output);
}

void rulRunSensitivityBackground()
{
    const std::string program = rulProgram(BACKGROUND.program);
    if (program.empty()) return;
    char ext[4][VIEW_COORD_TEXT_MAX];
    // The extents are turned into text here because the argument format below takes them as four
    // strings joined by commas.
    for (int k = 0; k < 4; ++k) viewFormatCoord(gDataExtents[k], ext[k]);
    const double grid = rulInputPrecision();
    const std::string rules = rulRuleFile(), output = rulOutputName(BACKGROUND.outputExt);
    if (!rulQuotable(BACKGROUND.program, {gAptPath, gJobPath, gWorkDir, rules.c_str(), output.c_str()}))
        return;
    // %lf writes six decimals, so the grid of a "3.4" format is passed as 0.000100.
    std::string args = rulFormat("\"-apt:%s\" \"-job:%s\" -exts:%s,%s,%s,%s \"-wdir:%s\" \"-rulefile:%s\" "
                                 "-ext274x:%s \"-gbroutput:%s\" -grid:%lf",
                                 gAptPath, gJobPath, ext[0], ext[1], ext[2], ext[3], gWorkDir, rules.c_str(),
                                 gExt274X, output.c_str(), grid);
    rulRunWaited(BACKGROUND, program, args, output);
}

// True means that the command belongs to this module, not that the tool ran; failures have already
// been shown in a box. Other numbers, 656 among them, return false.
bool rulCommand(UINT command)
{
    switch (command) {
    case 654:
        rulRunEntityFilter();
        return true;
    case 655:
        rulRunEntitySetup();
        return true;
    case 657:
        rulRunAdaptiveSizing();
        return true;
    case 658:
        rulRunSensitivityBackground();
        return true;
    default:
        return false;
    }
}
