// Test-only dump of the Gerber reader's command stream (see gerber_dump.h).
#include "tests/common/gerber_dump.h"

#include <cstdio>

#include "common/gerber_reader.h"

// Turns what the Gerber reader delivers into text that can be compared line by line. The file dump
// sets the reader's global settings, then opens each byte range, scans its preamble and pulls
// commands until the reader reports something other than a command or a new layer. Each command is
// printed from the shared gGerberReader state, so it has to be formatted before the next one is
// fetched. Block text is escaped on the way out, which keeps a command on one line.
std::string gerberEscape(const char *text, size_t length)
{
    std::string out;
    for (size_t k = 0; k < length; ++k) {
        // Without the unsigned cast, a byte such as 0xE4 could be negative where char is signed,
        // and %02X would print it sign-extended as FFFFFFE4.
        unsigned char c = (unsigned char)text[k];
        char buf[8];
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\' || c == '"') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out;
}

std::string gerberDumpCommand(int result)
{
    const GerberReader &r = gGerberReader;
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "%d op=%d ap=%d xy=%d,%d prev=%d,%d ij=%d,%d ip=%d mq=%d inc=%d mm=%d "
                  "ls=%d rsa=%d pol=%d/%d sel=%d rs=%d hc=%d d=%d",
                  result, r.operation, r.apertureIndex, r.x, r.y, r.prevX, r.prevY, r.i, r.j, r.interpolation,
                  r.multiQuadrant, r.incremental, r.metric, r.linearScale, r.regionSavedAperture, r.polarity,
                  r.polarityGiven, r.apertureSelected, r.regionStarted, r.hasCoordinates, r.dFunction);
    std::string line = buf;
    if (r.stepRepeatRead) {
        // The stepRepeat pointer is followed only when the flag says a step-and-repeat was read.
        // Like the box and the rejected D code below, it adds text only when present.
        std::snprintf(buf, sizeof buf, " sr=%d,%d,%d,%d", r.stepRepeat->xRepeat, r.stepRepeat->yRepeat,
                      r.stepRepeat->xStep, r.stepRepeat->yStep);
        line += buf;
    }
    if (r.interpolation == GBR_BOX) {
        std::snprintf(buf, sizeof buf, " box=%d,%d,%d,%d uv=%d,%d", r.boxX1, r.boxY1, r.boxX2, r.boxY2,
                      r.boxU, r.boxV);
        line += buf;
    }
    if (r.dCodeRejected) {
        std::snprintf(buf, sizeof buf, " rejected=D%d", r.rejectedDCode);
        line += buf;
    }
    // The length is passed along with the pointer, so a zero byte inside the block is shown as
    // \x00 and does not end the text.
    if (r.blockText) line += " \"" + gerberEscape(r.blockText, r.blockLength) + "\"";
    return line;
}

std::string gerberDumpFile(const std::string &path, const GerberDumpOptions &options)
{
    // These settings are global and would carry over from an earlier dump. The caller's setup runs
    // after the resets, otherwise they would undo its choices.
    gbrResetSettings();
    gbrSetOffset(0, 0);
    gbrSetVariants(GerberVariants{});
    if (options.setup) options.setup();
    std::vector<std::pair<int64_t, int64_t>> sections = options.sections;
    if (sections.empty()) sections.push_back({0, -1});
    std::string out;
    char buf[160];
    int count = 0;
    for (size_t s = 0; s < sections.size(); ++s) {
        gbrSetSectionStart(sections[s].first);
        gbrSetSectionEnd(sections[s].second);
        // A failing open ends the whole dump, but the text of the sections already read is kept in
        // front of the error code.
        int rc = gbrOpen(path.c_str(), 0);
        if (rc != 0) {
            std::snprintf(buf, sizeof buf, "open %d\n", rc);
            return out + buf;
        }
        // The heading appears only with several sections, so a dump of a single range has the same
        // form as one of the whole file.
        if (sections.size() > 1) {
            std::snprintf(buf, sizeof buf, "section %lld-%lld\n", (long long)sections[s].first,
                          (long long)sections[s].second);
            out += buf;
        }
        if (options.crBlockEnd) {
            std::snprintf(buf, sizeof buf, "cr %d\n", gbrUseCrBlockEnd());
            out += buf;
        }
        gbrScanPreamble();
        std::snprintf(buf, sizeof buf, "preamble kind=%d sr=%d pol=%d/%d\n", gGerberReader.fileKind,
                      gGerberReader.stepRepeatRead, gGerberReader.polarity, gGerberReader.polarityGiven);
        out += buf;
        for (;;) {
            int res = gbrNextCommand();
            if (res == GBR_NEW_LAYER) {
                out += "-2 layer=\"" + gGbrMaskLayerName + "\"\n";
                // A new layer does not count towards maxCommands and leaves the two flags cleared
                // below as they are.
                continue;
            }
            // The count runs on across sections and rises only for real commands, because the
            // first test short-circuits. With maxCommands 2, two commands are printed and the
            // third only ends the section, so the end line then shows the command code as its
            // result.
            if (res != GBR_COMMAND || ++count > options.maxCommands) {
                std::snprintf(buf, sizeof buf, "end %d error=%d\n", res, gbrGetError());
                out += buf;
                break;
            }
            out += gerberDumpCommand(res) + "\n";
            // The caller acts on the step-and-repeat once, as the loaders do.
            gGerberReader.stepRepeatRead = 0;
            gGerberReader.polarityGiven = 0;
        }
        gbrClose();
    }
    return out;
}
