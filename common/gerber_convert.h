// Coordinate format conversion of RS-274X text: a file written in one coordinate format and
// unit is rewritten in another, so that layers from different exports can be read with one
// format (a film of several layers, one aperture file for several layers). It owns no state.
#pragma once

#include <string>
#include <vector>

// One block of RS-274X text: a parameter block without its percent signs, or a data block
// without its closing '*'.
struct GerberTextBlock {
    bool param;
    std::string text;
};

// Blocks in file order; line ends are dropped, blanks too except inside parameter blocks and
// comments. A data block left without its '*' before a parameter block ends there.
std::vector<GerberTextBlock> gbrSplitBlocks(const std::string &text);

// The commands of a parameter block's text, without their '*'; blanks dropped except in
// attributes.
std::vector<std::string> gbrParamCommands(const std::string &param);

// A coordinate format: digits per axis, the zeros left out, the notation and the unit.
struct GerberCoordFormat {
    int xInt = 3, xDec = 4, yInt = 3, yDec = 4;
    char omission = 'L';  // 'L' leading zeros left out, 'T' trailing ones, 'D' none
    bool absolute = true;
    bool metric = false;
};

// The format a file states: its first %FS and its unit (%MO, or G70/G71 before the data);
// what it does not state keeps the default (3.4, leading zeros left out, absolute, inch).
GerberCoordFormat gbrStatedFormat(const std::string &text, bool *hasFormat = nullptr,
                                  bool *hasUnits = nullptr);

// The number after a letter of a parameter command (%SFA0.5B1.5: 'A' gives 0.5), looked for
// after the two-letter code; fallback when the letter or its number is missing.
double gbrLetterValue(const std::string &command, char letter, double fallback);

// Whether two formats write the same coordinates alike (digits, zeros, notation and unit).
bool gbrSameCoordFormat(const GerberCoordFormat &a, const GerberCoordFormat &b);

// The format as its two commands, each ended by '*', without the percent signs:
// "FSLAX24Y24*", "MOIN*".
std::string gbrFormatCommand(const GerberCoordFormat &f);
std::string gbrUnitCommand(const GerberCoordFormat &f);

struct GerberConversion {
    std::string text;
    int beyondFormat = 0;      // coordinates with more digits than the target's format holds
    int unrotatedRepeats = 0;  // step-and-repeat blocks left as they are under a rotation
};

// The text in the target format. The file is read with the format statements it makes as it
// makes them (%FS, %MO, G70/G71, G90/G91); the result begins with the target's %FS and %MO
// and has no other format statement. Coordinates and arc offsets are converted; with a
// change of unit also the sizes of the aperture definitions, the lengths of macro primitives
// (as "(expression)x25.4" or "/25.4" where they are not plain numbers), step-and-repeat
// steps and image offsets. Every block is written on a line of its own ended by lineEnd.
// Image scale (%SF) and offset (%OF, %IO) are applied to the points; the result has neither.
// A rotation (90, 180 or 270 degrees counterclockwise about the origin, as %IR gives it) turns
// the points, arc offsets, rectangle, obround and polygon apertures and macro primitives; the
// result then has no %IR. Step-and-repeat steps are not turned (counted in unrotatedRepeats).
GerberConversion gbrConvertFormat(const std::string &text, const GerberCoordFormat &target,
                                  const char *lineEnd = "\n", int rotation = 0);
