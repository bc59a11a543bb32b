// Aperture samples of the RS-274X export: each shown layer file copied command by command
// with its aperture definitions regenerated from the aperture table, DCPointer apertures given
// D-codes of their own per layer, the layer polarity as an LP level and the file's own line
// ends; then the samples joined by molvek. zentrap may scan the samples into a job of its own.
#include "viewer/app/export.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/app_services.h"
#include "common/filestream.h"
#include "common/gerber_apertures.h"
#include "common/gerber_reader.h"
#include "common/helpers.h"
#include "common/launcher.h"
#include "platform/sys/files.h"
#include "platform/sys/textfile.h"
#include "platform/win/messagebox.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/export_log.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/import_gateway.h"
#include "viewer/data/job_file.h"

std::vector<ExpSampleEntry> gExpSampleFiles;
std::vector<std::vector<DcodeAlias>> DcodeAliasList;

namespace {

constexpr int DCODE_FIRST = 10;
constexpr int DCODE_LAST = 9999;

// Indexed by the D-code as the file writes it, hence the size DCODE_LAST + 1. Zero means the
// number stays as it is. expRewriteSample clears it per sample, since the same D12 can stand for
// different apertures in two layers.
int gExpDcodeRemap[DCODE_LAST + 1];
// Kept from one sample to the next, unlike the remap table: a number given to an alias in one
// sample must not return with another meaning in a later one, as both land in the joined file.
bool gExpDcodeTaken[DCODE_LAST + 1];
// This flag and the next last for the run: the macro body goes into the first sample that needs it
// and later samples refer to it by name. The samples must therefore be joined in list order.
bool gExpTargetMacroWritten = false;
bool gExpThermalMacroWritten = false;
// True once the sample's first level has been replaced or inserted; the file's further levels then
// pass unchanged.
bool gExpLpWritten = false;
// Holds at most "*", CR, LF and the closing zero, which fill the four bytes.
char gExpTerminator[4] = "*\n";

// The terminator without its "*".
const char *expLineEnd() { return gExpTerminator + 1; }

// Decimals of the aperture FORMAT ("2.4": 4).
int expFormatDecimals()
{
    // The two tests keep the read of the third character inside a shorter string: an empty or
    // one-character FORMAT gives 4 decimals.
    const char d = gAptFormat[0] && gAptFormat[1] ? gAptFormat[2] : '\0';
    return d >= '0' && d <= '9' ? d - '0' : 4;
}

// Fixed notation, so 0.05 with 4 decimals becomes "0.0500" and no exponent can appear, which
// Gerber numbers do not allow.
std::string expNumber(double v, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The first extended record whose id is `id` (the search stops at an empty slot); -1 none.
int expFindExtendedRecord(int id)
{
    // The slot says nothing about the id: a record is matched by its tool field, so the extended
    // part of the table is searched in order.
    for (int slot = APT_EXT_FIRST; slot < gExtApertureEnd && slot < APT_TABLE_SIZE; ++slot) {
        ApertureRecord r;
        if (!aptGetRecord(slot, &r)) break;
        if (r.tool == id) return slot;
    }
    return -1;
}

// The lowest D-code whose slot holds no record and which no alias has taken; 0 none.
int expFreeDcode()
{
    // Slots count from D10, so D12 is slot 2. Both tests are needed: a layer may define a table
    // record under its own number, and a number handed to an alias leaves no record in the table
    // to show that it is used.
    for (int d = DCODE_FIRST; d <= DCODE_LAST; ++d)
        if (!gApertureTable[d - DCODE_FIRST] && !gExpDcodeTaken[d]) return d;
    return 0;
}

// A new definition from the record: template name and parameters.
std::string expStandardDefinition(int dcode, const ApertureRecord &r, std::string *out)
{
    const int d = expFormatDecimals();
    // Sizes are divided by the aperture file's scale, or by APT_SCALE when that is zero, which
    // also keeps the division defined. With a scale of 10000 a sizeX of 500 becomes 0.05 and is
    // written "0.0500".
    const double scale = gAptScale ? double(gAptScale) : double(APT_SCALE);
    const double x = r.sizeX / scale, y = r.sizeY / scale;
    std::string name;
    std::vector<std::string> p;
    switch (r.type) {
    case APT_ROUND:
        name = "C", p = {expNumber(x, d)};
        break;
    case APT_SQUARE:
        // A square is held by sizeX alone; it is written twice because R takes a width and a
        // height.
        name = "R", p = {expNumber(x, d), expNumber(x, d)};
        break;
    case APT_RECT:
        name = "R", p = {expNumber(x, d), expNumber(y, d)};
        break;
    case APT_DONUT:
        // The optional second parameter of C is the diameter of a round hole, here taken from
        // sizeY.
        name = "C", p = {expNumber(x, d), expNumber(y, d)};
        break;
    case APT_TARGET: {
        double t[GBR_TARGET_MACRO_PARAMS];
        gbrTargetMacroParams(x, t);
        name = GBR_TARGET_MACRO;
        for (double v : t) p.push_back(expNumber(v, d));
        if (!gExpTargetMacroWritten) {
            // The caller has already written the "%" that opens the block. The macro therefore
            // ends that block and opens a fresh one for the definition: "%ADD12..." turns into
            // "%AM...*", a line end, "%", a line end and "%ADD12...".
            gExpTargetMacroWritten = true;
            *out += std::string("AM") + GBR_TARGET_MACRO + gExpTerminator + GBR_TARGET_MACRO_BODY +
                    gExpTerminator + "%" + expLineEnd() + "%";
        }
        break;
    }
    case APT_THERMAL:
    case APT_THMSQ:
        name = GBR_THERMAL_MACRO;
        // param3 is written without the scale and with five decimals whatever the FORMAT says,
        // unlike the three values before it.
        p = {expNumber(x, d), expNumber(y, d), expNumber(r.param2 / scale, d), expNumber(r.param3, 5)};
        if (!gExpThermalMacroWritten) {
            gExpThermalMacroWritten = true;
            *out += std::string("AM") + GBR_THERMAL_MACRO + gExpTerminator + GBR_THERMAL_MACRO_BODY +
                    gExpTerminator + "%" + expLineEnd() + "%";
        }
        break;
    case APT_OCTAGON:
        // P takes the outer diameter and the number of vertices, so 8 makes the octagon.
        name = "P", p = {expNumber(x, d), "8"};
        break;
    case APT_OBLONG:
        name = "O", p = {expNumber(x, d), expNumber(y, d)};
        break;
    default:
        // A type with no case of its own is written as a circle of sizeX, so that its D-code stays
        // defined.
        name = "C", p = {expNumber(x, d)};
        break;
    }
    // Yields for example "ADD12R,0.0500X0.1000" without a closing "*": expRewriteApertureDefs
    // copies the one that follows in the source. Each case above fills at least one parameter,
    // which makes p[0] valid.
    std::string def = "ADD" + std::to_string(dcode) + name + "," + p[0];
    for (size_t k = 1; k < p.size(); ++k) def += "X" + p[k];
    return def;
}

}  // namespace

const char *expTerminator() { return gExpTerminator; }

// Has to run before the first sample: DcodeAliasList is empty until then, and
// expRewriteApertureDefs indexes it by slot without a test. expWriteSampleFiles does this at its
// start.
void expBeginRun()
{
    std::memset(gExpDcodeTaken, 0, sizeof gExpDcodeTaken);
    DcodeAliasList.assign(APT_SLOTS, {});
    gExpTargetMacroWritten = gExpThermalMacroWritten = false;
}

// Copies no more than max pairs and returns the number copied. A slot outside the list gives 0, as
// does any slot before the first run.
int expListAliases(int slot, int (*pairs)[2], int max)
{
    if (slot < 0 || slot >= int(DcodeAliasList.size())) return 0;
    int n = 0;
    for (const DcodeAlias &a : DcodeAliasList[size_t(slot)]) {
        if (n >= max) break;
        pairs[n][0] = a.dcode;
        pairs[n][1] = a.record;
        ++n;
    }
    return n;
}

// Takes the line end from what follows the file's first "*". Returns 0, or 2 when there is no "*",
// in which case the terminator of the previous file stays in force. "*\r\nG04" gives "*\r\n";
// "*G04" gives "*" alone, and expLineEnd is then an empty string.
int expDetectLineEnd(FILE *stream)
{
    int c;
    while ((c = std::fgetc(stream)) != EOF && c != '*') {}
    if (c == EOF) return 2;
    int n = 0;
    gExpTerminator[n++] = '*';
    while (n < 3 && (c = std::fgetc(stream)) != EOF) {
        // A parameter block's closing "%" sits between its last "*" and the line end.
        if (c == '%') continue;
        if (std::isgraph(c)) break;
        if (c != '\r' && c != '\n') continue;
        // The same character twice is a blank line and not part of the ending: "*\n\n" gives
        // "*\n". The limit of 3 in the loop leaves the last byte for the closing zero.
        if (n > 1 && gExpTerminator[n - 1] == c) break;
        gExpTerminator[n++] = char(c);
    }
    gExpTerminator[n] = '\0';
    return 0;
}

// Copies the block piece by piece and replaces its ADD definitions on the way. A polarity of 0
// sets level D, a higher one C, and -1 leaves the file's levels alone; layer is the zero-based
// table index. Returns 1 with *error set and *out untouched when an alias cannot be numbered.
int expRewriteApertureDefs(const std::string &block, int polarity, int layer, std::string *out,
                           std::string *error)
{
    std::string o;
    size_t pos = 0;
    for (;;) {
        const size_t add = block.find("ADD", pos);
        if (add == std::string::npos) {
            o.append(block, pos, std::string::npos);
            break;
        }
        o.append(block, pos, add - pos);
        size_t digits = add + 3;
        while (digits < block.size() && std::isdigit(static_cast<unsigned char>(block[digits]))) ++digits;
        size_t star = block.find('*', digits);
        if (star == std::string::npos) star = block.size();
        const std::string body = block.substr(digits, star - digits);
        // Up to five digits are converted. No digits, or more than five, give -1, and the
        // definition is then copied as written.
        long n =
            digits > add + 3 && digits - add - 3 < 6 ? std::strtol(block.c_str() + add + 3, nullptr, 10) : -1;
        // The "*" itself is not consumed: the next pass copies it together with the text up to the
        // next ADD.
        pos = star;
        if (n < DCODE_FIRST || n > DCODE_LAST) {
            o.append(block, add, star - add);
            continue;
        }
        int slot = int(n) - DCODE_FIRST;
        int dcode = int(n);
        // The resolver takes the layer number counted from one. An answer other than the slot
        // itself means that this D-code stands for another aperture on this layer.
        const int b = aptResolveLayerDcode(slot, layer + 1);
        if (b != slot) {
            // The answer is a slot number, while extended records are filed by id, so D10's offset
            // is added back before the search.
            const int record = expFindExtendedRecord(b + DCODE_FIRST);
            // Without an extended record the alias has nothing to stand for: it stays as written.
            if (record < 0) {
                o.append(block, add, star - add);
                continue;
            }
            std::vector<DcodeAlias> &aliases = DcodeAliasList[size_t(slot)];
            if (aliases.size() >= size_t(EXP_ALIAS_MAX)) {
                *error =
                    "D" + std::to_string(n) + " has more than " + std::to_string(EXP_ALIAS_MAX) + " aliases.";
                return 1;
            }
            // The first layer that aliases D12 keeps the number 12; the next one gets the lowest
            // free number, say 57, so that the joined file holds both apertures.
            if (!gExpDcodeTaken[n]) {
                dcode = int(n);
            } else {
                dcode = expFreeDcode();
                if (!dcode) {
                    *error = "No free D-code is left for an alias of D" + std::to_string(n) + ".";
                    return 1;
                }
            }
            gExpDcodeTaken[dcode] = true;
            // expRewriteSample reads this table when it meets a selection of the aperture, so
            // definition and selections change together.
            gExpDcodeRemap[n] = dcode;
            aliases.push_back({record, dcode - DCODE_FIRST});
            // From here the extended record supplies type and size, while n still holds the number
            // the file used.
            slot = record;
        }
        ApertureRecord r;
        const bool inUse = aptGetRecord(slot, &r) && r.inUse;
        if (inUse && r.type == APT_DCPOINTER) {
            // No entry for this layer: the file's own definition is all there is.
            o.append(block, add, star - add);
        } else if (n <= 999 && inUse && body.size() >= 2 && body[1] == ',' && r.type != APT_CUSTOM) {
            // Reached when the template name is one character long, as in "C,0.0500", where the
            // comma comes second. A longer name, such as that of a macro in the file, takes the
            // next branch and keeps its own parameters.
            const std::string def = expStandardDefinition(dcode, r, &o);  // a macro goes first
            o += def;
        } else if ((n <= 999 && inUse && !body.empty()) || dcode != n) {
            // A D-code past 999 keeps its definition; an alias still needs its own number.
            o += "ADD" + std::to_string(dcode) + body;
        } else {
            // The number is unchanged here, and the record is not in use, the definition has no
            // body or the number is past 999: nothing is to be replaced.
            o.append(block, add, star - add);
        }
    }
    // The layer's polarity replaces the first level the file gives.
    if (polarity >= 0 && !gExpLpWritten) {
        // With polarity 0, "%LPC*%" becomes "%LPD*%". The flag then stops expRewriteSample from
        // inserting a level of its own.
        const size_t lp = o.find("LP");
        if (lp != std::string::npos && lp + 2 < o.size()) {
            o[lp + 2] = polarity == 0 ? 'D' : 'C';
            gExpLpWritten = true;
        }
    }
    *out = o;
    return 0;
}

namespace {

// The reader set from the aperture file, as the loader sets it.
void expSetReader()
{
    gbrSetFormat(gAptFormat);
    int zero = 0;
    // The second letter tells "on" from "off". Leading suppression (1) wins over trailing (2) if
    // both are on; 0 means neither.
    if (gAptSuppressLeading[0] && gAptSuppressLeading[1] == 'n') zero = 1;
    else if (gAptSuppressTrailing[0] && gAptSuppressTrailing[1] == 'n') zero = 2;
    gbrSetZeroSuppression(zero);
    gbrSetQuadrantMode(gAptCirAng);
    gbrSetAbsoluteMode(gAptAbsolute);
}

// What the walk of the text before a command writes: parameter blocks rewritten, G codes
// kept, everything else (line breaks, stray text) dropped.
int expWriteLeadingText(const std::string &text, int polarity, int layer, std::string *out,
                        std::string *error)
{
    size_t k = 0;
    while (k < text.size()) {
        if (text[k] == '%') {
            const size_t close = text.find('%', k + 1);
            const size_t end = close == std::string::npos ? text.size() : close;
            // The slice begins with the opening "%" and stops short of the closing one, which is
            // added back with the sample's line end. A block that runs to the end of the text is
            // closed the same way.
            std::string block = text.substr(k, end - k) + "%" + expLineEnd(), rewritten;
            if (expRewriteApertureDefs(block, polarity, layer, &rewritten, error)) return 1;
            *out += rewritten;
            k = close == std::string::npos ? text.size() : close + 1;
        } else if (text[k] == 'G') {
            size_t end = text.find_first_of("*%", k);
            if (end == std::string::npos) end = text.size();
            *out += text.substr(k, end - k) + gExpTerminator;
            // The terminator just written replaces the "*", so that is skipped; a "%" is left in
            // place because it opens the next block.
            k = end < text.size() && text[end] == '*' ? end + 1 : end;
        } else {
            ++k;
        }
    }
    return 0;
}

}  // namespace

// Writes one sample by walking the source command by command. Returns 0 when done and nonzero with
// *error set otherwise; the text is a phrase that expLayerBox puts into its sentence. A failure
// can leave a partly written sample, which expPrepareApertures deletes.
int expRewriteSample(const char *source, const char *sample, int polarity, int layer, std::string *error)
{
    expSetReader();
    FILE *probe = std::fopen(source, "rb");
    if (!probe) {
        *error = "cannot be opened";
        return 1;
    }
    // Must come before any output, since the lines written below take their ending from it. The
    // binary open keeps a "\r" visible.
    expDetectLineEnd(probe);
    std::fclose(probe);
    gbrClearState();
    if (gbrOpen(source, 0) != GBR_OPEN_OK) {
        *error = "cannot be read as a Gerber file";
        return -1;
    }
    FILE *out = std::fopen(sample, "wb");
    if (!out) {
        gbrClose();
        *error = std::string("its sample ") + sample + " cannot be created";
        return 1;
    }
    for (int &d : gExpDcodeRemap) d = 0;
    gExpLpWritten = false;
    bool lpNeeded = false;
    int result = 0;
    std::string text;
    const GerberReader &r = gGerberReader;
    for (;;) {
        const int status = gbrNextCommand();
        const std::string b = r.blockText ? std::string(r.blockText, r.blockLength) : std::string();
        text.clear();
        // Splits the block into the text before the command and the command itself. The command
        // starts after the last "%" or, if that lies further on, after the last "*" but one:
        // "%LPD*%G01*X0D02*" gives "%LPD*%G01*" and "X0D02*".
        size_t start = b.rfind('%');
        start = start == std::string::npos ? 0 : start + 1;
        const size_t last = b.rfind('*');
        if (last != std::string::npos && last > 0) {
            const size_t before = b.rfind('*', last - 1);
            if (before != std::string::npos && before >= start) start = before + 1;
        }
        // The leading text has to go first: its definitions fill the remap table and its level may
        // set gExpLpWritten, and both are read below for the command.
        if (expWriteLeadingText(b.substr(0, start), polarity, layer, &text, error)) {
            result = 1;
            break;
        }
        std::string command = b.substr(start);
        // Line breaks before the command go, and so does all from its last "*" on, so that
        // "\r\nX0D02*" ends with the sample's terminator exactly once.
        const size_t lead = command.find_first_not_of("\r\n");
        command.erase(0, lead == std::string::npos ? command.size() : lead);
        const size_t cut = command.rfind('*');
        if (cut != std::string::npos) command.erase(cut);
        command += gExpTerminator;
        if (status == GBR_END) {
            // At the end the block may be empty; without this test a lone "*" would be written.
            if (!b.empty()) text += command;
            std::fwrite(text.data(), 1, text.size(), out);
            break;
        }
        if (status != GBR_COMMAND) {
            std::fwrite(text.data(), 1, text.size(), out);
            break;
        }
        // The file has drawn nothing under a level of its own so far. The first move, draw or
        // flash then gets the layer's level put before it, for example "%LPC*%" for polarity 1.
        // Later this would be too late, as the level applies to what follows it.
        if (!gExpLpWritten) {
            const int op = r.operation & ~GBR_OP_NOTHING;
            if (r.operation & GBR_OP_NOTHING) {
                if (op == GBR_OP_MOVE) lpNeeded = true;
            } else if (op == GBR_OP_DRAW || op == GBR_OP_MOVE || op == GBR_OP_FLASH) {
                lpNeeded = true;
            }
            if (lpNeeded && polarity >= 0) {
                text += std::string("%LP") + (polarity == 0 ? 'D' : 'C') + "*%" + expLineEnd();
                gExpLpWritten = true;
            }
        }
        // The last "D" is the one that selects: with D12 remapped to 57, "G54D12*" becomes
        // "G54D57*". Numbers that were not remapped read zero from the table and stay.
        if (r.apertureSelected) {
            const size_t d = command.rfind('D');
            if (d != std::string::npos) {
                size_t e = d + 1;
                while (e < command.size() && std::isdigit(static_cast<unsigned char>(command[e]))) ++e;
                const long n =
                    e > d + 1 && e - d - 1 < 6 ? std::strtol(command.c_str() + d + 1, nullptr, 10) : -1;
                if (n >= DCODE_FIRST && n <= DCODE_LAST && gExpDcodeRemap[n])
                    command =
                        command.substr(0, d) + "D" + std::to_string(gExpDcodeRemap[n]) + command.substr(e);
            }
        }
        if (!b.empty()) text += command;
        std::fwrite(text.data(), 1, text.size(), out);
    }
    gbrClose();
    // The results of fwrite are not tested, so a full disk shows up when the last buffered data is
    // written out here. An earlier error keeps its own text.
    if (std::fclose(out) != 0 && !result) {
        *error = std::string("its sample ") + sample + " cannot be written";
        result = 1;
    }
    return result;
}

// ---- run log -------------------------------------------------------------------------------
FILE *gExecLog = nullptr;

// Starts an empty log in the work directory and closes one still open first. If it cannot be
// created gExecLog stays null, and expLogCommand then does nothing.
bool expOpenExecLog()
{
    expCloseExecLog();
    char path[APP_PATH_MAX];
    pathJoin(path, gWorkDir, "execcall.log");
    gExecLog = std::fopen(path, "wb");
    return gExecLog != nullptr;
}

void expLogCommand(const char *program, const char *args)
{
    if (!gExecLog) return;
    std::fprintf(gExecLog, "%s %s\n", program, args);
    // Puts the line on disk before the program is started, so that it survives if the run goes
    // wrong.
    std::fflush(gExecLog);
}

void expCloseExecLog()
{
    if (gExecLog) std::fclose(gExecLog);
    gExecLog = nullptr;
}

// ---- samples and assembly -------------------------------------------------------------------
namespace {

bool expFileExists(const char *path)
{
    // An empty path counts as missing. A directory counts as existing, as its attributes can be
    // read too.
    return path[0] && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// "<stem>_<i>.smp" of the layer file, in the work directory.
std::string expSamplePath(const char *layerPath, int i)
{
    // The index keeps apart layers of the same name from different directories: top.gbr as the
    // first entry gives "top_0.smp".
    char name[APP_PATH_MAX], stem[APP_PATH_MAX], ext[APP_PATH_MAX], path[APP_PATH_MAX];
    pathSplit(layerPath, nullptr, name);
    pathSplitExt(name, stem, ext);
    const std::string file = std::string(stem) + "_" + std::to_string(i) + ".smp";
    // A path too long for the buffer is returned whole instead of joined, so that
    // expWriteSampleFiles can measure and refuse it. The 2 stands for the separator and the
    // closing zero.
    if (std::strlen(gWorkDir) + file.size() + 2 > sizeof path) return std::string(gWorkDir) + "/" + file;
    pathJoin(path, gWorkDir, file.c_str());
    return path;
}

void expBox(const char *caption, const std::string &text)
{
    MessageBoxA(HWND(), text.c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
}

// The box of an export that stopped at one layer (index into the layer table), saying why.
void expLayerBox(int layer, const std::string &why)
{
    char name[APP_PATH_MAX];
    pathSplit(gLayerTable[layer].path, nullptr, name);
    expBox("RS274X Export", std::string("The export stopped at layer ") + std::to_string(layer + 1) + ", " +
                                name + ":\r\n\r\n" + why + ".");
}

// The layer files of a job that is not RS-274X, assembled by setmorn, which reads them with
// the job's aperture file. F is removed first, so that a stopped export leaves no file that
// looks like its result. 0 done, 1 stopped after a box.
int expAssembleLayers(const char *output)
{
    // F is removed before the assembly: it must not be one of the files it reads.
    if (pathIsSameFile(output, gJobPath) == 1 || pathIsSameFile(output, gAptPath) == 1 ||
        lyrIsInputFile(output)) {
        expBox("RS274X Export", std::string(output) +
                                    " is the job, its aperture file or a loaded layer; the export does not "
                                    "write over it.");
        return 1;
    }
    DeleteFileA(output);
    if (!gAptPath[0] || !expFileExists(gAptPath)) {
        expBox("RS274X Export", std::string("The aperture file\r\n\r\n") +
                                    (gAptPath[0] ? gAptPath : "(none named by the job)") +
                                    "\r\n\r\ncannot be found: the layers cannot be read without it.");
        return 1;
    }
    std::vector<OutputLayerEntry> layers;
    for (const ExpSampleEntry &s : gExpSampleFiles) layers.push_back(s.out);
    setmorn_ordinal_1(gWorkDir, 1);
    const int32_t result = setmorn_ordinal_2(layers.data(), gAptPath, output, 0, 0, int32_t(layers.size()));
    setmorn_ordinal_3();
    const std::string why = setmorn_last_error();
    // Codes from SETMORN_BAD_LAYER on carry the index of the entry that failed: SETMORN_BAD_LAYER
    // + 2 is gExpSampleFiles[2], whose layer field gives the row in the layer table for the box.
    if (result >= SETMORN_BAD_LAYER && result - SETMORN_BAD_LAYER < int32_t(layers.size())) {
        expLayerBox(gExpSampleFiles[size_t(result - SETMORN_BAD_LAYER)].layer,
                    "it cannot be read with the aperture file " + std::string(gAptPath) + ": " + why);
        return 1;
    }
    // A result code of success is not enough: the output was deleted above, so its presence shows
    // that this run wrote it.
    if (result != SETMORN_DONE || !expFileExists(output)) {
        expBox("RS274X Export", std::string("The layers could not be assembled into\r\n\r\n") + output +
                                    (why.empty() ? std::string() : "\r\n\r\n" + why) + ".");
        return 1;
    }
    return 0;
}

}  // namespace

// Lists the shown layers first, then writes their samples if the job is RS-274X. Returns the
// number of entries even when a sample failed; the caller has to look at *failed, which is -1 on
// success. count may be null, failed may not.
int expWriteSampleFiles(int *count, int *failed, std::string *error)
{
    expBeginRun();
    gExpSampleFiles.clear();
    *failed = -1;
    for (int k = 0; k < MAX_LAYERS && int(gExpSampleFiles.size()) < EXP_SAMPLE_MAX; ++k) {
        const LayerEntry &e = gLayerTable[k];
        if (!e.path[0] || !e.shown || !expFileExists(e.path)) continue;
        ExpSampleEntry s{};
        s.keepPolarity = 1;
        // Looks at the entries right after this one that have no file on disk, up to the first
        // real file or empty row. A member or generated entry among them means that the file's own
        // levels must stay, so the layer's polarity is not applied.
        for (int j = k + 1; j < MAX_LAYERS && gLayerTable[j].path[0] && !expFileExists(gLayerTable[j].path);
             ++j) {
            if (lyrIsMemberEntry(gLayerTable[j].path) || lyrIsGeneratedEntry(gLayerTable[j].path)) {
                s.keepPolarity = 0;
                break;
            }
        }
        appCopy(s.out.path, sizeof s.out.path, e.path);
        s.out.paint = e.polarity == POLARITY_PAINT ? 1 : 0;
        s.layer = k;
        gExpSampleFiles.push_back(s);
    }
    const int n = int(gExpSampleFiles.size());
    if (count) *count = n;
    if (gCmdLineFormat != APP_FORMAT_274X) return n;
    for (int i = 0; i < n; ++i) {
        ExpSampleEntry &s = gExpSampleFiles[size_t(i)];
        // -1 keeps the levels of the file, 0 writes dark for a painted layer and 1 writes clear
        // for the others.
        const int polarity = s.keepPolarity == 0 ? -1 : (s.out.paint ? 0 : 1);
        const std::string sample = expSamplePath(s.out.path, i);
        if (sample.size() >= sizeof s.out.path) {
            *failed = i;
            *error = "the work directory's path is too long";
            return n;
        }
        if (expRewriteSample(s.out.path, sample.c_str(), polarity, s.layer, error) != 0) {
            *failed = i;
            return n;
        }
        // Done after success, so entries before *failed name samples while *failed and those after
        // it still name the user's layer files. The cleanup in expPrepareApertures depends on
        // this.
        appCopy(s.out.path, sizeof s.out.path, sample.c_str());
    }
    return n;
}

void expDeleteSamples()
{
    // In other formats no samples were written and the paths are those of the layer files
    // themselves, which deleting would destroy.
    if (gCmdLineFormat != APP_FORMAT_274X) return;
    for (const ExpSampleEntry &s : gExpSampleFiles) DeleteFileA(s.out.path);
}

// Runs the whole export and returns 0 when done, or nonzero; the failures it finds itself in
// writing and joining samples return 1. With fromUnion set the exporter is passed over. *count is
// set once the layers have been listed.
int expPrepareApertures(const char *output, int fromUnion, int deleteSamples, int *count)
{
    if (!fromUnion && expUsesExporter()) return expRunExporter(output);
    int n = 0, failed = -1;
    std::string error;
    expWriteSampleFiles(&n, &failed, &error);
    if (count) *count = n;
    if (failed >= 0) {
        const int layer = gExpSampleFiles[size_t(failed)].layer;
        expLayerBox(layer, error);
        // Stops before the failed entry, whose path is still the layer file. Its half-written
        // sample is deleted below by the name rebuilt from the layer table.
        for (int i = 0; i < failed; ++i) DeleteFileA(gExpSampleFiles[size_t(i)].out.path);
        // The failed one may have been begun.
        DeleteFileA(expSamplePath(gLayerTable[layer].path, failed).c_str());
        return 1;
    }
    if (gCmdLineFormat != APP_FORMAT_274X) return expAssembleLayers(output);
    int result = 0;
    if (!catExpOpenList(output)) {
        expBox("RS274X Export", std::string("Cannot open the list of samples for\r\n\r\n") + output);
        result = 1;
    } else {
        for (int i = 0; i < n && !result; ++i)
            if (!catExpAddLine(gExpSampleFiles[size_t(i)].out.path)) result = 1;
        if (!result && !catExpRun()) {
            expBox("RS274X Export", std::string("The samples could not be joined into\r\n\r\n") + output);
            result = 1;
        }
    }
    (void)fromUnion;
    // A nonzero debug level keeps the samples for inspection, also after a failed join.
    if (deleteSamples && !gDebugLevel) expDeleteSamples();
    return result;
}

// Has zentrap scan the first n samples into a job and an aperture file. The samples must still
// exist, so they must not have been deleted by expPrepareApertures before.
void expRunZentrapScan(const char *job, const char *apt, int n, double arcResolution, double chordError)
{
    char program[APP_PATH_MAX];
    pathJoinExe(program, gProgramDir, "zentrap");
    if (!expFileExists(program)) {
        expBox(nullptr, std::string("Cannot locate ") + program);
        return;
    }
    // Besides bounding the loop below, n of at least 1 makes gExpSampleFiles[0] valid, which the
    // command line names first.
    if (n < 1 || n > int(gExpSampleFiles.size())) return;
    std::string list = std::string(job) + ".lst";
    // The arguments are wrapped in double quotes, so a quote inside a path would end it early. The
    // list file needs no test of its own, as its path is the job's plus ".lst".
    for (const std::string &p :
         {std::string(job), std::string(apt), std::string(gExpSampleFiles[0].out.path)})
        if (p.find('"') != std::string::npos) {
            expBox(nullptr, "The path " + p + " holds a double quote; zentrap cannot be started.");
            return;
        }
    FILE *f = sysFopenText(list.c_str(), "w+t");
    if (!f) {
        expBox(nullptr, "Cannot open " + list);
        return;
    }
    // One line per sample with its number counted from one: the first reads "<path>,1,0".
    for (int i = 0; i < n; ++i) std::fprintf(f, "%s,%d,0\n", gExpSampleFiles[size_t(i)].out.path, i + 1);
    std::fclose(f);
    // Room for the four paths, plus 128 for the option names and the two numbers.
    char args[4 * APP_PATH_MAX + 128];
    std::snprintf(args, sizeof args, "\"%s\"  -apt \"%s\" -job \"%s\" -lst \"%s\" -arcres %lf -arcsag %lf",
                  gExpSampleFiles[0].out.path, apt, job, list.c_str(), arcResolution, chordError);
    expLogCommand(program, args);
    LONG code = 0;
    const int status = runProgram(HWND(), program, gWorkDir, args, &code, 1, nullptr);
    if (status == RUN_STARTED) {
        if (!gDebugLevel) DeleteFileA(list.c_str());
    } else {
        char text[APP_PATH_MAX + 64];
        std::snprintf(text, sizeof text, "(%ld)Error occurred in executing %s.", long(code), program);
        expBox(nullptr, text);
    }
}
