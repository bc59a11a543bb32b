// RS-274X preparation: rewrites the job layers with unreadable format statements through
// the in-process trennox, has zentrap scan the layers into a new job and aperture file,
// adopts those for the run and deletes everything generated when the run ends.
#include "engine/uni_prepare.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "common/helpers.h"
#include "common/launcher.h"
#include "common/trennox.h"
#include "engine/uni_driver.h"
#include "engine/uni_messages.h"
#include "engine/uni_translate.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/sys/profile.h"
#include "platform/sys/textfile.h"

// Layers pass through here in slots, slot n holding layer number n + 1. uniPrepareRs274xLayers
// fills the slots from the job, tests each file's format statement and has the failing ones
// rewritten; one successful copy is enough to send the whole job through uniRunZentrapImport. That
// call redirects the job and aperture paths in gUniOptions, so names derived from the original job
// must be built before it. gUniPrepared records what was generated, and uniDeletePreparedFiles
// relies on it to remove those files and no others.
UniPreparedLayer gUniPrepared;
UniAptUnitKeys gUniAptUnits = {9.0, 0.0, "inch"};

namespace {

// Put in place of the extension, these endings keep the original stem: "top.gbr" becomes
// "top_rstvl_rw.hvx".
constexpr const char *UNI_REWRITE_EXT = "_rstvl_rw.hvx";
constexpr const char *UNI_PREPARED_JOB_EXT = "_rstvl_rw.job";

// A bare job name means the current directory, not the settings directory where the
// profile functions look for bare names.
std::string uniProfilePath(const char *path)
{
    char dir[UNI_PATH_SIZE];
    pathSplit(path, dir, nullptr);
    return dir[0] ? std::string(path) : "./" + std::string(path);
}

void uniCopyPath(char *out, const char *text) { snprintf(out, UNI_PATH_SIZE, "%s", text); }

// Where the generated files go: the job's directory ("." for a bare job name).
std::string uniJobDirectory()
{
    char dir[UNI_PATH_SIZE];
    pathSplit(gUniOptions.jobPath, dir, nullptr);
    return dir[0] ? dir : ".";
}

// All three names share one stem: "a.job" gives "a_rstvl_rw.job", "a_rstvl_rw.apt" and
// "a_rstvl_rw.lst". The job path must still be the original one here, or the ending would be added
// a second time.
void uniPreparedNames(char *job, char *apt, char *list)
{
    pathReplaceExt(job, gUniOptions.jobPath, UNI_PREPARED_JOB_EXT);
    pathReplaceExt(apt, job, ".apt");
    pathReplaceExt(list, job, ".lst");
}

}  // namespace

// Returns 0 for a file that cannot be opened or has no format statement, so such a layer is used
// as it is.
int uniFormatNeedsRewrite(const char *path)
{
    FILE *f = path && *path ? sysFopenText(path, "rb") : nullptr;
    if (!f) return 0;
    // Graphic characters only, in upper case; the first "%FS" statement, else the first
    // "*FS" one, each up to the next '*'. Only the statements are kept, and reading stops
    // once a "%FS" statement is complete.
    enum { SCANNING, IN_PERCENT, IN_STAR } mode = SCANNING;
    std::string percent, star;
    bool havePercent = false, haveStar = false, done = false;
    // The last two characters kept live outside the read loop, so a statement split between two
    // buffers is still recognised.
    char before = 0, last = 0;
    char buffer[65536];
    size_t n;
    while (!done && (n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        for (size_t k = 0; k < n && !done; k++) {
            unsigned char byte = (unsigned char)buffer[k];
            if (byte < 0x21 || byte > 0x7e) continue;
            const char c = (char)toupper(byte);
            if (mode == IN_PERCENT) {
                if (c == '*') done = true;
                else percent.push_back(c);
                continue;
            }
            // There is no continue here: a "%FS" met while the "*FS" statement is being collected
            // must still be seen below, as it takes precedence.
            if (mode == IN_STAR) {
                if (c == '*') mode = SCANNING;
                else star.push_back(c);
            }
            if (before == '%' && last == 'F' && c == 'S') {
                mode = IN_PERCENT;
                havePercent = true;
            } else if (before == '*' && last == 'F' && c == 'S' && !haveStar && mode == SCANNING) {
                mode = IN_STAR;
                haveStar = true;
            }
            before = last;
            last = c;
        }
    }
    fclose(f);
    if (!havePercent && !haveStar) return 0;
    const std::string &statement = havePercent ? percent : star;
    // Gives -1 when the axis is missing or lacks two digits, 1 when the digits must change and 0
    // when they fit. X24 fits. X36 has nine digits, so the integer part would drop to 2 and the
    // result is 1. X20 has no decimals, so d2 becomes 6 and the result is 1 again.
    auto needs = [&](char axis) {
        size_t p = statement.find(axis);
        if (p == std::string::npos || p + 2 >= statement.size() ||
            !isdigit((unsigned char)statement[p + 1]) || !isdigit((unsigned char)statement[p + 2]))
            return -1;
        int i = statement[p + 1] - '0', d = statement[p + 2] - '0';
        int d2 = d >= 1 && d <= 6 ? d : 6;
        int i2 = i + d2 <= 8 ? i : 8 - d2;
        return i2 != i || d2 != d ? 1 : 0;
    };
    if (needs('X') == 1) return 1;
    return needs('Y') == 1 ? 1 : 0;
}

// Starts by clearing the whole record, so what an earlier preparation noted about its generated
// files is lost; those must be deleted first.
int uniCollectJobLayers()
{
    memset(&gUniPrepared, 0, sizeof gUniPrepared);
    if (!gUniOptions.jobPath[0]) return 0;
    const std::string job = uniProfilePath(gUniOptions.jobPath);
    std::vector<char> layers(16384);
    GetPrivateProfileStringA("General", "layers", "", layers.data(), (DWORD)layers.size(), job.c_str());
    if (!layers[0]) return 0;
    const std::string dir = uniJobDirectory();
    int filled = 0;
    char *save = nullptr;
    for (char *section = strtok_r(layers.data(), ",", &save); section;
         section = strtok_r(nullptr, ",", &save)) {
        // The layer number is the first run of digits in the section name: "layer12" gives 12 and
        // slot 11. Reading stops once the number exceeds UNI_MAX_LAYERS, so a long run of digits
        // cannot overflow.
        const char *digits = section;
        while (*digits && !isdigit((unsigned char)*digits)) digits++;
        long number = 0;
        for (const char *d = digits; isdigit((unsigned char)*d) && number <= UNI_MAX_LAYERS; d++)
            number = number * 10 + (*d - '0');
        char value[324];
        GetPrivateProfileStringA(section, "layer", "", value, sizeof value, job.c_str());
        // The file name is what follows the first comma; a value without a comma names no file and
        // is skipped.
        const char *comma = strchr(value, ',');
        const char *file = comma ? comma + 1 : "";
        if (!*file || strncmp(file, "@<", 2) == 0) continue;
        char fileDir[UNI_PATH_SIZE], joined[UNI_PATH_SIZE];
        pathSplit(file, fileDir, nullptr);
        // A bare file name is looked up in the job's directory, while one that has a directory
        // part is taken as written.
        if (!fileDir[0]) pathJoin(joined, dir.c_str(), file);
        else uniCopyPath(joined, file);
        char found[UNI_PATH_SIZE];
        if (!sysResolveListedPath(joined, found, sizeof found)) continue;
        if (number < 1 || number > UNI_MAX_LAYERS) continue;
        // When two sections yield the same number, the later path replaces the earlier one and the
        // slot is counted once.
        if (!gUniPrepared.jobPath[number - 1][0]) filled++;
        uniCopyPath(gUniPrepared.jobPath[number - 1], found);
    }
    return filled;
}

void uniRewrittenPath(int slot, char *out)
{
    char name[UNI_PATH_SIZE], stem[UNI_PATH_SIZE], ext[UNI_PATH_SIZE], joined[UNI_PATH_SIZE];
    pathSplit(gUniPrepared.jobPath[slot], nullptr, name);
    pathSplitExt(name, stem, ext);
    const std::string dir = uniJobDirectory();
    for (int counter = 1;; counter++) {
        // Layers of the same file name from different directories must not share a copy.
        std::string base =
            counter == 1 ? std::string(name) : std::string(stem) + "_" + std::to_string(counter) + ext;
        pathJoin(joined, dir.c_str(), base.c_str());
        pathReplaceExt(out, joined, UNI_REWRITE_EXT);
        bool taken = false;
        // Only earlier slots with a finished copy reserve a name, so slots must be handled in
        // ascending order with rewritten[] set before the next call. With "a/top.gbr" and
        // "b/top.gbr" the second copy becomes "top_2_rstvl_rw.hvx". Case is ignored in the
        // comparison.
        for (int k = 0; k < slot && !taken; k++)
            taken = gUniPrepared.rewritten[k] && strcasecmp(gUniPrepared.rewrittenPath[k], out) == 0;
        if (!taken) return;
    }
}

void uniReadAptUnitKeys(const char *path)
{
    gUniAptUnits.arcRes = 9.0;
    gUniAptUnits.arcSag = 0.0;
    snprintf(gUniAptUnits.unit, sizeof gUniAptUnits.unit, "inch");
    FILE *f = path && *path ? sysFopenText(path, "rb") : nullptr;
    if (!f) return;
    // From here an empty unit means that none has been read yet. TUNIT overwrites whatever is
    // there, while APTUNITS fills only an empty unit, so TUNIT wins in either order.
    gUniAptUnits.unit[0] = '\0';
    char line[512];
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = '\0';
        char *words[8];
        if (strSplitWords(line, words, 8) < 2) continue;
        if (strcmp(words[0], "ARCRES") == 0) {
            gUniAptUnits.arcRes = atof(words[1]);
        } else if (strcmp(words[0], "ARCSAG") == 0) {
            gUniAptUnits.arcSag = atof(words[1]);
        } else if (strcmp(words[0], "TUNIT") == 0) {
            snprintf(gUniAptUnits.unit, sizeof gUniAptUnits.unit, "%s", words[1]);
        } else if (strcmp(words[0], "APTUNITS") == 0 && !gUniAptUnits.unit[0]) {
            snprintf(gUniAptUnits.unit, sizeof gUniAptUnits.unit, "%s", words[1]);
        }
    }
    fclose(f);
}

// Each early return leaves the job and aperture paths untouched, so the run goes on with the
// original job.
void uniRunZentrapImport()
{
    char job[UNI_PATH_SIZE], apt[UNI_PATH_SIZE], list[UNI_PATH_SIZE];
    uniPreparedNames(job, apt, list);
    // A rewritten copy stands in for its layer; the other layers are listed with their own files.
    auto listed = [](int slot) {
        return gUniPrepared.rewritten[slot] ? gUniPrepared.rewrittenPath[slot] : gUniPrepared.jobPath[slot];
    };
    std::string first;
    for (int slot = 0; slot < UNI_MAX_LAYERS && first.empty(); slot++)
        if (gUniPrepared.jobPath[slot][0]) first = listed(slot);
    // These paths go through one command-line text, which cannot carry a double quote.
    for (const char *p : {first.c_str(), (const char *)job, (const char *)apt, (const char *)list})
        if (strchr(p, '"')) return;

    FILE *out = sysFopenText(list, "w+t");
    if (!out) return;
    for (int slot = 0; slot < UNI_MAX_LAYERS; slot++)
        if (gUniPrepared.jobPath[slot][0]) fprintf(out, "%s,%d,0\n", listed(slot), slot + 1);
    // The list must be closed, and so flushed, before zentrap is started to read it.
    fclose(out);

    // Must come before the adoption below, which replaces cfgPath with the path of the generated
    // aperture file.
    uniReadAptUnitKeys(gUniOptions.cfgPath);
    char args[4 * 262 + 160];
    // The four quoted paths are alive at once in this call, so each needs its own uniQuotePath
    // slot. The buffer allows 262 bytes for each path and 160 for the switches and numbers.
    snprintf(args, sizeof args, "%s -apt %s -job %s -lst %s -arcres %lf -arcsag %lf -tunit %s",
             uniQuotePath(first.c_str(), 0), uniQuotePath(apt, 1), uniQuotePath(job, 2),
             uniQuotePath(list, 3), gUniAptUnits.arcRes, gUniAptUnits.arcSag, gUniAptUnits.unit);
    char program[UNI_PATH_SIZE];
    pathJoinExe(program, gUniDriver.programDir, "zentrap.exe");
    LONG exitCode = 0;
    const std::string dir = uniJobDirectory();
    if (runProgram(HWND(), program, dir.c_str(), args, &exitCode, 1, nullptr) != RUN_STARTED) return;
    // Whatever zentrap's exit code: what it left is the job of the run.
    uniCopyPath(gUniOptions.jobPath, job);
    uniCopyPath(gUniOptions.cfgPath, apt);
    // Tells uniDeletePreparedFiles that both option paths now name generated files; without this
    // mark it leaves them alone.
    gUniPrepared.adopted = 1;
    if (!gUniOptions.debug) DeleteFileA(list);
}

void uniPrepareRs274xLayers()
{
    char zentrap[UNI_PATH_SIZE], vantrix[UNI_PATH_SIZE];
    pathJoinExe(zentrap, gUniDriver.programDir, "zentrap.exe");
    pathJoin(vantrix, gUniDriver.programDir, "vantrix.dll");
    const std::string library = sysLibraryFileName(vantrix);
    // If either file is missing, nothing is collected or rewritten and the job runs as given.
    if (!pathExists(zentrap) || !pathExists(library.c_str())) return;

    gUniPrepared.rewrittenCount = 0;
    uniCollectJobLayers();
    gTrxEngineBuild = 1;
    for (int slot = 0; slot < UNI_MAX_LAYERS; slot++) {
        if (!gUniPrepared.jobPath[slot][0] || !uniFormatNeedsRewrite(gUniPrepared.jobPath[slot])) continue;
        gUniPrepared.rewrittenCount++;
        char *rewritten = gUniPrepared.rewrittenPath[slot];
        uniRewrittenPath(slot, rewritten);
        // A copy left by an earlier run would pass the existence test below, which is the only
        // sign of success used, since trxMain's result is ignored.
        DeleteFileA(rewritten);
        std::string option = std::string("-rewrite:") + rewritten;
        std::vector<std::string> args = {"rostvel", gUniPrepared.jobPath[slot], "-silent", "-fmt:auto",
                                         option};
        std::vector<char *> argv;
        // argv points into the strings of args, so args must not change or go away before trxMain
        // returns.
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        trxMain((int)args.size(), argv.data());
        if (pathExists(rewritten)) gUniPrepared.rewritten[slot] = 1;
        else gUniPrepared.rewrittenCount--;
    }
    if (gUniPrepared.rewrittenCount > 0) uniRunZentrapImport();
}

void uniDeletePreparedFiles()
{
    // With debugging on, the generated files are kept. The count is set to 0 at the end, so a
    // second call does nothing.
    if (gUniOptions.debug || gUniPrepared.rewrittenCount <= 0) return;
    for (int slot = 0; slot < UNI_MAX_LAYERS; slot++) {
        if (gUniPrepared.rewritten[slot]) DeleteFileA(gUniPrepared.rewrittenPath[slot]);
        gUniPrepared.rewritten[slot] = 0;
    }
    // Without this test the user's own job and aperture files would be deleted when zentrap had
    // not been started.
    if (gUniPrepared.adopted) {
        // zentrap's custom aperture files lie beside its aperture file, named after it.
        char stem[UNI_PATH_SIZE], ext[UNI_PATH_SIZE], found[UNI_PATH_SIZE];
        pathSplitExt(gUniOptions.cfgPath, stem, ext);
        std::string pattern = std::string(stem) + "_c*.gbr";
        std::vector<std::string> shapes;
        for (int r = pathFindFirst(pattern.c_str(), found); r == 0; r = pathFindNext(found))
            shapes.push_back(found);
        pathFindClose();
        // The names are gathered and the search closed first, so the directory does not change
        // while it is being listed.
        for (const std::string &s : shapes) DeleteFileA(s.c_str());
        DeleteFileA(gUniOptions.jobPath);
        DeleteFileA(gUniOptions.cfgPath);
        gUniPrepared.adopted = 0;
    }
    gUniPrepared.rewrittenCount = 0;
}

void uniCleanupPreparation() { uniDeletePreparedFiles(); }
