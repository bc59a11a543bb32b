// zentrap: the RS-274X scanner. Shared declarations of its three modules: the file scan
// (ztScan*), the aperture shapes and macros (ztShape*, ztMacro*) and the program (main).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One closed outline in aperture units; dark outlines are filled, clear ones are holes.
struct ZtContour {
    bool dark = true;
    std::vector<std::pair<double, double>> points;  // not closed; the writer closes it
};

// Chord settings for curves.
struct ZtArcSettings {
    double arcRes = 9.0;  // degrees per chord at most
    double arcSag = 0.0;  // largest sagitta (aperture units), 0: no limit
};

// One %AD of a file.
struct ZtApertureDef {
    int dcode = 0;
    std::string templateName;
    std::vector<double> params;
    int64_t offset = 0;  // of the block's '%'
};

// One %AM of a file: its name and its primitives and assignments as written.
struct ZtMacro {
    std::string name;
    std::vector<std::string> statements;  // blanks removed, without the '*'
};

// One part of a file that the loaders see as a layer: the file itself (offset 0) or a
// member that starts at a polarity change.
struct ZtPart {
    int64_t offset = 0;
    bool clear = false;  // drawn with clear polarity
};

struct ZtFileScan {
    std::string path;
    std::string source;      // the input that a converted copy at path was made from, else empty
    bool hasFormat = false;  // %FS seen
    bool hasUnits = false;   // %MO, or G70/G71 before the data
    int intDigits = 3, decDigits = 4;
    int yIntDigits = 3, yDecDigits = 4;
    bool suppressLeading = true, suppressTrailing = false;
    bool absolute = true;
    bool metric = false;
    bool negative = false;  // %IPNEG
    // The file states its format or unit again with other values (%MO, %FS, G70/G71 in the
    // data), scales or offsets its image (%SF, %OF, %IO), or rotates it (%IR, degrees): the
    // loaders read one format and unit and no image transform, so the file is read through
    // a converted copy that applies them.
    bool formatChanges = false;
    int imageRotation = 0;
    bool includes = false;  // %IF: the copy holds the included files' text in their place
    std::vector<ZtApertureDef> apertures;
    std::vector<ZtMacro> macros;
    std::vector<ZtPart> parts;
    std::vector<std::string> warnings;
    // The shared reader's pass over these bytes certainly notes no fault (the scan saw only
    // constructs whose reading it knows); false says nothing either way.
    bool readerClean = false;
};

// Scans one file's bytes, which a NUL must follow (as a std::string's does); false with *error
// set when the data is not Gerber at all.
bool ztScanData(std::string_view data, ZtFileScan *scan, std::string *error);

// The shared reader's pass over a file as the loaders will make it: what it found wrong with
// the data, empty when nothing. A set *stop ends the pass early (false returned, the text
// then means nothing); true when the pass ran to its end.
bool ztReaderFault(const std::string &path, const std::atomic<bool> *stop, std::string *fault);

// True when the reader's pass over a scanned file cannot find a fault, so that it need not run.
bool ztReaderPassNeedless(const ZtFileScan &scan);

// Outlines of one aperture definition; false when the template is unknown (*error set).
// A macro's clear primitives are holes; with boolean set the result is exact, disjoint
// outlines each followed by its holes.
bool ztShapeOutlines(const ZtApertureDef &def, const std::vector<ZtMacro> &macros, const ZtArcSettings &arc,
                     bool boolean, std::vector<ZtContour> *out, std::string *error);

// Evaluates one macro expression with the given variables ($1 is vars[1]); false on a
// syntax error.
bool ztMacroEval(const std::string &text, const std::vector<double> &vars, double *value);

// Number of chords of a full circle of radius r.
int ztCircleChords(double r, const ZtArcSettings &arc);

// Gerber text of outlines: "G90*", "G01*", then each outline selected by D10002 (dark) or
// D10003 (clear), in integer units of 10^-decDigits, closed, CR LF line ends.
std::string ztOutlineText(const std::vector<ZtContour> &contours, int decDigits);
