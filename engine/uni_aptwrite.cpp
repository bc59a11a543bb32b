// Writing side of the engine's aperture configuration: the format keys as key lines (with the
// foreign lines of another file merged in front), one aperture line of the table, and the
// conversion of the table's sizes between inch and millimetre. The run itself only reads
// configurations; these serve tools that write one back.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/uni_aptconfig.h"
#include "platform/sys/textfile.h"

namespace {

// Keys that uniWriteFormatKeys writes itself, so a merged file's own lines of them go.
bool uniIsFormatKeyLine(const char *key)
{
    if (strncmp(key, "A:", 2) == 0) return true;
    if (strcmp(key, "SUPPRESS") == 0 || strcmp(key, "OFFSET0") == 0) return true;
    for (int k = 0; k < UNI_FORMAT_KEY_COUNT; k++)
        if (strcmp(key, UNI_FORMAT_KEY_NAMES[k]) == 0) return true;
    return false;
}

int32_t uniScaleSize(int32_t size, double factor)
{
    double v = std::round((double)size * factor);
    if (v > 2147483647.0) return INT32_MAX;
    if (v < -2147483647.0) return -INT32_MAX;
    return (int32_t)v;
}

}  // namespace

int uniWriteFormatKeys(FILE *out, const char *mergePath)
{
    if (!out) return 1;
    if (mergePath && *mergePath) {
        FILE *in = sysFopenText(mergePath, "rt");
        if (!in) return 1;
        char line[1024];
        while (fgets(line, sizeof line, in)) {
            line[strcspn(line, "\r\n")] = '\0';
            char *p = line;
            while (*p == ' ' || *p == '\t') p++;
            if (!*p) continue;
            size_t k = strcspn(p, " \t");
            char key[1024];
            snprintf(key, sizeof key, "%.*s", (int)k, p);
            const char *value = p + k;
            while (*value == ' ' || *value == '\t') value++;
            if (uniIsFormatKeyLine(key)) continue;
            fprintf(out, "%s %s\n", key, value);
        }
        fclose(in);
    }
    for (int k = 0; k < UNI_KEY_SUPPRESS_CR; k++)
        if (gUniFormat.value[k][0]) fprintf(out, "%s %s\n", UNI_FORMAT_KEY_NAMES[k], gUniFormat.value[k]);
    // The suppression keys are bare lines, present when in force, as the reader takes them.
    if (strcmp(gUniFormat.value[UNI_KEY_SUPPRESS_CR], "on ") == 0) fputs("SUPPRESS CR\n", out);
    const char *suppress = gUniFormat.value[UNI_KEY_SUPPRESS];
    if (suppress[0] && suppress[1] == 'n') fputs("SUPPRESS LEADING\n", out);
    else if (suppress[0] == 't') fputs("SUPPRESS TRAILING\n", out);
    fprintf(out, "OFFSET0 %s %s\n", gUniFormat.value[UNI_KEY_OFFSET0],
            gUniFormat.offsetY[0] ? gUniFormat.offsetY : "0.0");
    if (gUniFormat.aptTitle[0]) fprintf(out, "A:%s\n", gUniFormat.aptTitle);
    fflush(out);
    return ferror(out) ? 1 : 0;
}

int uniPrintApertureTable(FILE *out, int32_t dcode, const UniParsedAptLine *line)
{
    if (!out || !line || !line->text || !line->kind || !line->shape) return 3;
    const char letter = dcode < 0 ? 'A' : 'D';
    const long number = dcode < 0 ? -(long)dcode : (long)dcode;
    fprintf(out, "%c%-3ld %-32s %s %-7s %-7.15s %-7s", letter, number, line->text, line->kind, line->shape,
            line->hasSize1 ? line->size1.c_str() : "", line->hasSize2 ? line->size2.c_str() : "");
    if (line->hasTool) {
        fprintf(out, " ( %-4s ", line->tool.c_str());
        if (line->hasToolSize) fprintf(out, "%.7s ", line->toolSize.c_str());
        fputs(")", out);
    }
    fputs("\n", out);
    return ferror(out) ? 3 : 0;
}

void uniConvertApertureUnits(int toInch)
{
    // Only a table in the other unit changes; the inch flag follows the conversion.
    if ((toInch != 0) == (gUniFormat.inch != 0)) return;
    const double factor = toInch ? 1.0 / 25.4 : 25.4;
    for (UniApertureEntry &e : gUniApertures) {
        // Shapes only: a custom aperture's sizes are a reference number and an orientation.
        if (e.type < UNI_SHAPE_ROUND || e.type > UNI_SHAPE_THMSQ) continue;
        e.xSize = uniScaleSize(e.xSize, factor);
        e.ySize = uniScaleSize(e.ySize, factor);
        e.thirdSize = uniScaleSize(e.thirdSize, factor);
    }
    gUniFormat.inch = toInch ? 1 : 0;
}
