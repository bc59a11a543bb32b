// The translation step: one KDV library per job, one layer structure per layer pass, the
// interpretation of each layer's Gerber commands into runs, paths, regions and flashes,
// and the limits, attribute entries and aperture cells written around them.
#include "engine/uni_translate.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "common/gerber_reader.h"
#include "common/helpers.h"
#include "engine/kdv_writer.h"
#include "engine/uni_aptconfig.h"
#include "engine/uni_layers.h"
#include "engine/uni_messages.h"
#include "engine/uni_options.h"
#include "platform/sys/textfile.h"
#include "platform/win/messagebox.h"

// Drives the translation of Gerber layers into one KDV library, one uniTranslateLayer call per
// pass, with the pass index in gUniTranslation choosing the work. Pass 0 opens the library and
// leaves structure TOP open. Passes from 0 up reference a new layer structure from TOP, fill it by
// interpreting the Gerber file and end it; pass -2 writes the limits, and pass -4 ends TOP and
// closes the library. gUniRun carries rotation, extents, point buffer and the open-library flag
// between these calls, so their order matters. A failure or cancel after the Gerber file is open
// closes the library and clears that flag.
UniTranslationState gUniTranslation = {0, 1000, 0, 0};
UniRunState gUniRun;

// Adding 0.5 before floor, or subtracting it before ceil, moves halves away from zero: 2.5 gives 3
// and -2.5 gives -3.
int32_t uniRoundToInt32(double v)
{
    double r = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    // The negated comparison is also true for NaN, which a plain r <= test would let through to
    // the cast. Casting NaN or an out-of-range double to int32_t is undefined, so both ends are
    // settled before the last line.
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (r >= 2147483647.0) return INT32_MAX;
    return (int32_t)r;
}

int uniWarnOpenFailure(int status, const char *path)
{
    static const char *const TEXTS[] = {"Memory error when reading gerber file '%s'.",
                                        "Error occurred in opening gerber file '%s'.",
                                        "Invalid data in gerber file '%s'."};
    // Folding any other status into 2 keeps which - 1 inside the three texts: a status of 7 shows
    // the opening error.
    int which = status >= 1 && status <= 3 ? status : 2;
    char text[UNI_PATH_SIZE + 64];
    snprintf(text, sizeof text, TEXTS[which - 1], path);
    uniMessageBox(HWND(), text, nullptr, MB_OK | MB_ICONWARNING);
    return which;
}

namespace {

constexpr const char *UNI_SCAN_REPORT = "gbrscan.scn";
constexpr size_t UNI_STRUCTURE_NAME_MAX = 32;

// Colours cycle through 1 to 7 and 0 is never returned: layer 6 gives 6, layer 7 gives 7, layer 8
// gives 1.
int uniColourOf(int layer)
{
    int c = layer % 7;
    return c == 0 ? 7 : c;
}

// Square and rectangle apertures are the tool apertures: they get tool numbers and sizes.
bool uniIsToolAperture(const UniApertureEntry &e)
{
    return e.type == UNI_SHAPE_SQUARE || e.type == UNI_SHAPE_RECT;
}

// The second argument of gdsWriteProperty must match the type behind the pointer: 1 goes with
// int16_t here, 3 with int32_t and 2 with double in the two helpers below. The value is cut to 16
// bits, so callers have to keep it in that range.
int uniProp16(const char *name, int value)
{
    int16_t v = (int16_t)value;
    return kdv::gdsWriteProperty(name, 1, &v);
}

int uniProp32(const char *name, int32_t value) { return kdv::gdsWriteProperty(name, 3, &value); }

int uniPropReal(const char *name, double value) { return kdv::gdsWriteProperty(name, 2, &value); }

// Starts with an inverted box, minimum above maximum, so that the first coordinate compared with
// it replaces both sides.
void uniResetScanExtents()
{
    gUniRun.scanMinX = gUniRun.scanMinY = DBL_MAX;
    gUniRun.scanMaxX = gUniRun.scanMaxY = -DBL_MAX;
}

// The result points either into the job's layer table or into the caller's buffer, so the buffer
// must live as long as the name is used.
const char *uniNameOfLayer(const char *tag, const char *path, char *buffer, size_t size)
{
    // Tags count from 1. A tag that is not a number makes atoi return 0, hence position -1, and
    // the file name is used instead.
    int pos = atoi(tag) - 1;
    if (pos >= 0 && pos < UNI_MAX_LAYERS && gUniJobLayers.name[pos][0]) return gUniJobLayers.name[pos];
    char file[UNI_PATH_SIZE] = "";
    pathSplit(path, nullptr, file);
    // Cuts at the first dot, not the last: "top.art.gbr" becomes "top".
    if (char *dot = strchr(file, '.')) *dot = '\0';
    snprintf(buffer, size, "%s", file);
    return buffer;
}

// Structure names given in this run, in upper case: "TOP" from the start.
std::vector<std::string> gUniStructureNames;

std::string uniUpper(std::string text)
{
    // toupper is undefined for negative values other than EOF, so characters above 127 go through
    // unsigned char first.
    for (char &c : text) c = (char)toupper((unsigned char)c);
    return text;
}

// Compares in upper case, so names that differ only in case count as the same: "Top" is taken just
// as "TOP" is.
bool uniNameTaken(const std::string &name)
{
    std::string upper = uniUpper(name);
    // rfind with start position 0 can match only at the beginning, which makes it a prefix test:
    // "SR_1" is reserved, "MYSR_1" is not.
    if (upper == "TOP" || upper.rfind("SR_", 0) == 0) return true;
    for (const std::string &n : gUniStructureNames)
        if (n == upper) return true;
    return false;
}

// A layer structure's name, unique in the library: a name that is taken (another layer
// of the same name, "TOP", a step-and-repeat name) or longer than the limit gets its
// first characters and a counter.
std::string uniUniqueStructureName(const std::string &wanted)
{
    std::string name = wanted.empty() ? "L" : wanted;
    if (name.size() > UNI_STRUCTURE_NAME_MAX || uniNameTaken(name)) {
        // Keeping 28 characters leaves four for the underscore and the counter, so the result
        // stays within 32 up to counter 999. A free 40-character name becomes its first 28
        // characters plus "_1".
        std::string base = name.substr(0, UNI_STRUCTURE_NAME_MAX - 4);
        for (int counter = 1;; counter++) {
            name = base + "_" + std::to_string(counter);
            if (!uniNameTaken(name)) break;
        }
    }
    // Recording the name here is what makes the next layer of the same name get a counter; the
    // list is emptied at pass 0.
    gUniStructureNames.push_back(uniUpper(name));
    return name;
}

void uniScanHeader()
{
    // Mode "w" empties the report of an earlier run; the layer blocks are appended to it
    // afterwards. A report that cannot be opened is skipped without failing the translation.
    FILE *f = sysFopenText(UNI_SCAN_REPORT, "w+t");
    if (!f) return;
    std::string stars(79, '*');
    fprintf(f, "%s\r\n", stars.c_str());
    fputs("  G E R B E R   F I L E S   I N F O R M A T I O N\r\n", f);
    fprintf(f, "%s\r\n%s\r\n", stars.c_str(), stars.c_str());
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    fprintf(f, "Date/Time:\t%d-%d-%d ", t.tm_mon + 1, t.tm_mday, t.tm_year);
    char clock[32];
    snprintf(clock, sizeof clock, "%2d:%2d:%2d:00\n", t.tm_hour, t.tm_min, t.tm_sec);
    // The %2d fields pad with spaces, which become zeros here: " 9: 5: 3:00" turns into
    // "09:05:03:00".
    for (char *c = clock; *c; c++)
        if (*c == ' ') *c = '0';
    fputs(clock, f);
    fclose(f);
}

void uniScanLayerBlock(const char *layerPath, int64_t fileSize)
{
    FILE *f = sysFopenText(UNI_SCAN_REPORT, "a+t");
    if (!f) return;
    // A section end of 0 means that the data runs to the end of the file. With start 1000, end 0
    // and a file of 5000 bytes the report shows 4000.
    int64_t end = gUniTranslation.sectionEnd > 0 ? gUniTranslation.sectionEnd : fileSize;
    long bytes = (long)(end - gUniTranslation.sectionStart);
    const char *units = gUniFormat.value[UNI_KEY_APTUNITS];
    fprintf(f, "Gerber File:\t%s  (%ld bytes)\r\n", layerPath, bytes);
    fprintf(f, "  Gerber units:\t%s\r\n", units);
    // Extents are kept in library units; the report gives them in the aperture unit.
    auto num = [](double v) {
        char text[64];
        numFormatReal(v / gUniFormat.unitFactor, 1e-10, text, 63);
        return std::string(text);
    };
    fprintf(f, "  Extents Min:\t(%s,%s) %s\r\n", num(gUniRun.scanMinX).c_str(), num(gUniRun.scanMinY).c_str(),
            units);
    fprintf(f, "  Extents Max:\t(%s,%s) %s\r\n\r\n", num(gUniRun.scanMaxX).c_str(),
            num(gUniRun.scanMaxY).c_str(), units);
    fclose(f);
}

}  // namespace

// ---- Run lists ------------------------------------------------------------------------

void uniInitRunLists()
{
    uniResetApertureTable();
    for (UniApertureEntry &e : gUniApertures) e.flags = 0;
}

// Goes further than uniInitRunLists: entries are also marked free and lose their sizes. Tool
// number -1 lies outside the numbers from 3 up that uniWriteToolProperties hands out.
void uniFreeRunLists()
{
    uniResetApertureTable();
    for (UniApertureEntry &e : gUniApertures) {
        e.type = UNI_TYPE_FREE;
        e.xSize = e.ySize = 0;
        e.toolNumber = -1;
        e.flags = 0;
    }
}

// ---- Names and properties -------------------------------------------------------------

void uniMakeCellName(char *buffer, int32_t key, const char *name)
{
    char base[64];
    if (name && *name) snprintf(base, sizeof base, "%.28s", name);
    else if (key < 0) snprintf(base, sizeof base, "F_A%d", (int)(10 - key));
    else snprintf(base, sizeof base, "F_%03d", (int)(key + 10));
    snprintf(buffer, 64, "%.28s_%02d", base, (int)gUniRun.layerNumber);
}

// Numbers the tool apertures in table order from 3 and stores the number in the entry as well as
// writing the sizes. rotationClass must be set before the call.
int uniWriteToolProperties()
{
    int count = 0;
    for (int i = 0; i < UNI_APT_REGION; i++)
        if (uniIsToolAperture(gUniApertures[i])) count++;
    // At an angle that is not a multiple of a right angle the rectangles no longer lie along the
    // axes, so neither a count nor sizes are written, and this is not an error.
    if (gUniRun.rotationClass == 0) return 0;
    int r = uniProp16("TOOLCOUNT", count);
    int tool = 3;
    for (int i = 0; i < UNI_APT_REGION; i++) {
        UniApertureEntry &e = gUniApertures[i];
        if (!uniIsToolAperture(e)) continue;
        e.toolNumber = tool++;
        double w = e.xSize, h = e.ySize;
        // A quarter turn exchanges the sides: a 20 by 10 aperture is written as 10 wide and 20
        // high.
        if (gUniRun.rotationClass == -1) std::swap(w, h);
        r |= uniProp32("TOOLWIDTH", uniRoundToInt32(w * gUniFormat.gbrToDb));
        r |= uniProp32("TOOLHEIGHT", uniRoundToInt32(h * gUniFormat.gbrToDb));
    }
    return r ? UNI_MSG_WRITE_ERROR : 0;
}

int uniWritePlotProperties(const char *kdvPath)
{
    int r = 0;
    if (tolower((unsigned char)gUniFormat.value[UNI_KEY_APTUNITS][0]) != 'i') r |= uniProp16("PAPERUNIT", 7);
    r |= uniPropReal("PLTSCALE", 1.0);
    char command[UNI_PATH_SIZE + 16];
    // The doubled percent sign leaves a literal %s in the stored command, followed by the library
    // path.
    snprintf(command, sizeof command, "copy %%s %s", kdvPath);
    r |= kdv::gdsWriteProperty("COMMAND_STRING", 0, command);
    r |= uniProp16("FILLON", gUniFormat.fillMode != 0 ? 1 : 0);
    r |= uniProp16("MAXPEN", 0);
    if (uniWriteToolProperties() != 0) return UNI_MSG_WRITE_ERROR;
    return r ? UNI_MSG_WRITE_ERROR : 0;
}

// The pass index selects the parts: negative passes write the extents, pass 0 the attribute
// entries, and passes above -2 the flash cells if these are switched on. Later parts are skipped
// once a write has failed.
int uniWriteLimitsAndCells()
{
    kdv::GdsWriter &w = kdv::gGdsWriter;
    // The writer mode is global state. It is saved here and put back at the single exit, so a
    // failed write does not leave the caller in another mode.
    int savedMode = w.mode;
    w.mode = GDS_MODE_DIRECT;
    int r = 0;
    const double dbu = gUniFormat.dbUnit;
    if (gUniTranslation.passIndex < 0) {
        // Extents are in user units and are divided by the database unit: 1.5 with a unit of 0.001
        // is stored as 1500.
        r |= uniProp32("$LIM_LT", uniRoundToInt32(gUniRun.minX / dbu));
        r |= uniProp32("$LIM_TP", uniRoundToInt32(gUniRun.maxY / dbu));
        r |= uniProp32("$LIM_RG", uniRoundToInt32(gUniRun.maxX / dbu));
        r |= uniProp32("$LIM_BT", uniRoundToInt32(gUniRun.minY / dbu));
    }
    const double toUser = uniUserPerGerber();
    if (!r && gUniTranslation.passIndex == 0) {
        for (int i = 0; i < UNI_APT_REGION && !r; i++) {
            const UniApertureEntry &e = gUniApertures[i];
            bool flashed = (e.flags & UNI_FLAG_FLASHED) != 0;
            char text[64];
            // A flashed aperture is listed under the name of its cell, built by the same function
            // that names the cell below, so the two agree. Others are listed by their width as
            // text.
            if (flashed) uniMakeCellName(text, i, e.name);
            else snprintf(text, sizeof text, "%.5lf", e.xSize * toUser);
            // The flag is 0 only for an aperture that was flashed and never drawn with; drawn,
            // mixed and untouched entries get 1.
            int flag = flashed ? ((e.flags & UNI_FLAG_DRAWN) ? 1 : 0) : 1;
            r |= kdv::gdsWriteAttributeEntry(i + 10, text, flag, e.type, e.xSize * toUser, e.ySize * toUser,
                                             0.0, e.configuredTool, e.toolSize);
        }
    }
    if (!r && gUniFormat.flashCells && gUniTranslation.passIndex > -2) {
        // The count is written before the cells, so these two loops must use the same conditions
        // as the two writing loops below.
        int count = 0;
        for (int i = 0; i < UNI_APT_REGION; i++)
            if (gUniApertures[i].flags & UNI_FLAG_FLASHED) count++;
        for (int i = UNI_APT_BANK_FIRST; i < UNI_APT_ENTRIES; i++)
            if (gUniApertures[i].used) count++;
        r |= uniProp16("FLASHCOUNT", count);
        // The properties above go out in direct mode, whereas the cell structures are written in
        // mode 0.
        w.mode = 0;
        auto cell = [&](UniApertureEntry &e, int32_t key) {
            char name[64];
            uniMakeCellName(name, key, e.name);
            int q = kdv::gdsBeginStructure(name);
            q |= uniProp16("SETCOLOR", uniColourOf(gUniRun.layerNumber));
            q |= uniWriteApertureCell(&e, key, 0.0, 0.0);
            q |= kdv::gdsEndStructure();
            return q;
        };
        for (int i = 0; i < UNI_APT_REGION && !r; i++)
            if (gUniApertures[i].flags & UNI_FLAG_FLASHED) r |= cell(gUniApertures[i], i);
        // In the bank entries, used holds the key plus one, so that 0 can mean unused: a value of
        // 5 writes the cell for key 4.
        for (int i = UNI_APT_BANK_FIRST; i < UNI_APT_ENTRIES && !r; i++)
            if (gUniApertures[i].used) r |= cell(gUniApertures[i], gUniApertures[i].used - 1);
    }
    w.mode = savedMode;
    return r ? UNI_MSG_WRITE_ERROR : 0;
}

// ---- Layer passes ---------------------------------------------------------------------

int uniInterpretLayerFile(const char *tag) { return uniInterpretGerber(0, 0, 0, tag); }

// Writes what must stand ahead of the layers and returns with TOP still open, ready for the layer
// references. libraryOpen is set only after each of these writes has succeeded.
static int uniOpenLibrary(const char *kdvPath)
{
    kdv::gGdsWriter.mode = 0;
    if (kdv::gdsOpenLibrary(kdvPath, uniLibraryUnitMetres(), gUniFormat.dbUnit, "", 0) != 0)
        return UNI_MSG_WRITE_ERROR;
    int r = uniPropReal("ARCRES", atof(gUniFormat.value[UNI_KEY_ARCRES]));
    // The chord error is a length of the aperture file, the property one of the library.
    r |= uniPropReal("ARCSAG", atof(gUniFormat.value[UNI_KEY_ARCSAG]) * gUniFormat.unitFactor);
    char top[] = "TOP";
    r |= kdv::gdsWriteProperty("$TOPSTR$", 0, top);
    int j = 0;
    // Layer numbers follow list position from 1. Positions beyond the job's layer table take
    // colour 0 and the file name up to its first dot.
    for (const UniLayerNode *n = gUniLayerList; n; n = n->next, j++) {
        char buffer[UNI_PATH_SIZE];
        const char *name = j < UNI_MAX_LAYERS && gUniJobLayers.name[j][0] ? gUniJobLayers.name[j] : nullptr;
        if (!name) {
            pathSplit(n->path, nullptr, buffer);
            if (char *dot = strchr(buffer, '.')) *dot = '\0';
            name = buffer;
        }
        r |= kdv::gdsWriteLayerInfo(j + 1, 0, j < UNI_MAX_LAYERS ? gUniJobLayers.dxfColour[j] : 0, name);
    }
    for (int row = 0; row < UNI_MAX_MERGE_GROUPS; row++) {
        const UniMergeRow &m = gUniOptions.merge.rows[row];
        if (m.count != 0) r |= kdv::gdsWriteMergeGroup(row, m.entries, UNI_MAX_MERGE_ENTRIES + 1);
    }
    // The class is -1 for 90 degrees either way, 1 for 0 or 180 and 0 for other angles; the
    // tolerance absorbs rounding in the given angle. It has to be known before
    // uniWritePlotProperties, whose tool sizes depend on it.
    double rot = gUniOptions.rotation;
    if (std::fabs(std::fabs(rot) - 90.0) <= 1e-7) gUniRun.rotationClass = -1;
    else if (std::fabs(rot) <= 1e-7 || std::fabs(std::fabs(rot) - 180.0) <= 1e-7) gUniRun.rotationClass = 1;
    else gUniRun.rotationClass = 0;
    gUniRun.sine = std::sin(rot * 3.141592653589793 / 180.0);
    gUniRun.cosine = std::cos(rot * 3.141592653589793 / 180.0);
    if (r) return UNI_MSG_WRITE_ERROR;
    if (uniWritePlotProperties(kdvPath) != 0) return UNI_MSG_WRITE_ERROR;
    if (kdv::gdsBeginStructure("TOP") != 0) return UNI_MSG_WRITE_ERROR;
    gUniRun.libraryOpen = 1;
    return 0;
}

int uniTranslateLayer(const char *kdvPath, const char *layerPath, const char *tag, char *nameBuffer)
{
    UniTranslationState &t = gUniTranslation;
    int status = 0;
    const char *statusName = kdvPath;
    int64_t fileSize = 0;

    if (t.passIndex >= 0) {
        // used marks belong to one layer; left standing, they would make uniWriteLimitsAndCells
        // write cells for bank apertures of the previous layer.
        for (UniApertureEntry &e : gUniApertures) e.used = 0;
        if (t.passIndex == 0) {
            if (gUniOptions.scan) uniScanHeader();
            // Run extents start inverted at pass 0 only, as they are to cover the whole library,
            // while the scan extents are reset after each layer.
            gUniRun.minX = gUniRun.minY = DBL_MAX;
            gUniRun.maxX = gUniRun.maxY = -DBL_MAX;
            uniResetScanExtents();
            gUniRun.libraryOpen = 0;
            gUniStructureNames.clear();
        }
        try {
            // Reserving up front avoids repeated copying while a long run grows, and brings a lack
            // of memory to light before the Gerber file is opened.
            gUniRun.points.clear();
            gUniRun.points.reserve(UNI_POINT_AREA);
        } catch (const std::bad_alloc &) {
            if (nameBuffer) snprintf(nameBuffer, UNI_PATH_SIZE, "%s", kdvPath);
            return UNI_MSG_NO_MEMORY;
        }
        // The section limits are set before gbrOpen. An end of 0 in the driver's state is passed
        // on as -1.
        gbrSetSectionStart(t.sectionStart);
        gbrSetSectionEnd(t.sectionEnd > 0 ? t.sectionEnd : -1);
        // Layers may be sections of one file. Step-and-repeat state is cleared only for a layer at
        // the file's start, so a later section continues with what the previous one left active.
        if (t.sectionStart == 0) gUniRun.srActive = gUniRun.srPending = 0;
        int open = gbrOpen(layerPath, 0);
        if (open != 0) {
            int which = uniWarnOpenFailure(open, layerPath);
            gbrClose();
            gUniRun.points.clear();
            gUniRun.points.shrink_to_fit();
            if (nameBuffer) snprintf(nameBuffer, UNI_PATH_SIZE, "%s", layerPath);
            return which;
        }
        gbrGetProgress(nullptr, &fileSize);
        char file[UNI_PATH_SIZE] = "";
        pathSplit(layerPath, nullptr, file);
        // A cancel given since the last look ends the passes here, so that nothing more
        // is translated once the user has pressed Cancel.
        if (uniShowProgress("Scanning gerber file:", file, "0%")) status = -1;

        gbrSetFormat(gUniFormat.value[UNI_KEY_FORMAT]);
        const char *sup = gUniFormat.value[UNI_KEY_SUPPRESS];
        // The second letter is tested first and wins over a leading "t". Checking sup[0]
        // beforehand keeps an empty setting from being read past its terminator.
        int zs = 0;
        if (sup[0] && tolower((unsigned char)sup[1]) == 'n') zs = 1;
        else if (tolower((unsigned char)sup[0]) == 't') zs = 2;
        gbrSetZeroSuppression(zs);
        gUniRun.zeroSuppression = zs;
        gUniRun.userPerGerber = uniUserPerGerber();

        if (status == 0 && t.passIndex == 0) status = uniOpenLibrary(kdvPath);

        if (status == 0) {
            char buffer[UNI_PATH_SIZE];
            std::string layerName =
                uniUniqueStructureName(uniNameOfLayer(tag, layerPath, buffer, sizeof buffer));
            // The writer calls get a modifiable, null-terminated copy of the name, which lives
            // until both have returned.
            std::vector<char> nameText(layerName.begin(), layerName.end());
            nameText.push_back('\0');
            char *name = nameText.data();
            // The reference is written while TOP is still the open structure; starting the layer
            // structure first would place the reference inside the layer itself.
            if (kdv::gdsWriteSRefD(name, 0.0, 0.0, 1.0, 0.0, 0, 0, 0) != 0) status = UNI_MSG_WRITE_ERROR;
            else if (kdv::gdsBeginStructure(name) != 0) status = UNI_MSG_WRITE_ERROR;
        }
        if (status == 0) {
            try {
                status = uniInterpretLayerFile(tag);
            } catch (const std::bad_alloc &) {
                // The run buffer met the memory bound: the layer ends with the low-memory
                // message, and what it queued goes.
                status = UNI_MSG_NO_MEMORY;
                uniFreeNestedQueue();
            }
            if (status == 20 || status == UNI_MSG_NO_MEMORY) statusName = layerPath;
        }
        // Runs after a failed or cancelled interpretation too.
        if (gUniRun.libraryOpen) {
            kdv::gdsSetMode(GDS_MODE_DIRECT);
            int r = uniProp16("$INSERT$TOP$", 1);
            kdv::gdsRestoreMode();
            if (kdv::gdsEndStructure() != 0 || r) {
                // An earlier status is kept, so the message tells of the first cause and not of a
                // write error that followed it.
                if (status == 0) status = UNI_MSG_WRITE_ERROR;
            }
        }
    } else if (t.passIndex == -2) {
        // With every layer switched off no library was opened: nothing to write to.
        if (gUniRun.libraryOpen) status = uniWriteLimitsAndCells();
    } else if (t.passIndex == -4) {
        if (gUniRun.libraryOpen) {
            kdv::gdsSetMode(GDS_MODE_DIRECT);
            int r = uniProp16("$TOP$TOP$", 1);
            kdv::gdsRestoreMode();
            if (kdv::gdsEndStructure() != 0 || r) status = UNI_MSG_WRITE_ERROR;
        }
    }

    // A cancel (-1) ends the library just as an error does. With the flag cleared, a later pass -2
    // writes nothing.
    if (status != 0) {
        kdv::gdsCloseAll();
        gUniRun.libraryOpen = 0;
    } else if (t.passIndex == -4) {
        if (kdv::gdsCloseLibrary() != 0) status = UNI_MSG_WRITE_ERROR;
        gUniRun.libraryOpen = 0;
    }
    if (t.passIndex >= 0) {
        uniShowProgress(nullptr, nullptr, "100%");
        gUniRun.points.clear();
        // clear alone keeps the capacity; shrink_to_fit asks for the reserved memory to be given
        // back between layers.
        gUniRun.points.shrink_to_fit();
        if (gUniOptions.scan) {
            uniScanLayerBlock(layerPath, fileSize);
            uniResetScanExtents();
        }
        // The key base moves on only after a layer that runs to the end of its file, so sections
        // of one file share a base. Pass 0 moves it from 1000 to 2000, pass 1 to 3000.
        if (!(t.sectionEnd > 0)) t.aliasKeyBase = (t.passIndex + 2) * 1000;
        gbrClose();
    }
    // Filled on success as well: the library path, unless the interpretation ended with a status
    // that concerns the layer file.
    if (nameBuffer) snprintf(nameBuffer, UNI_PATH_SIZE, "%s", statusName);
    return status;
}
