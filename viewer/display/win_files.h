// What the polygon-window and step-and-repeat window editors share: the text files they
// read line by line (any line length, LF or CR LF), user-unit coordinates turned into
// database units only when the product fits 32 bits, the report of a file that could not be
// written and the placement of their dialogs at the view's upper right corner.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/wintypes.h"

struct FileStream;

// Reads a file one line at a time (the line end, LF, not included; a CR before it stays and
// counts as white space to the word splitter).
class WinLineReader {
public:
    explicit WinLineReader(const char *path);
    ~WinLineReader();
    WinLineReader(const WinLineReader &) = delete;
    WinLineReader &operator=(const WinLineReader &) = delete;
    bool ok() const { return fs_ != nullptr; }
    // False at the end of the file with nothing read.
    bool next(std::string &line);

private:
    FileStream *fs_ = nullptr;
    std::string buffer_;
    size_t pos_ = 0;
    bool eof_ = false;
};

// True when the line holds nothing but white space.
bool winLineBlank(const std::string &line);
// A count or integer field: leading digits as atoi reads them, saturated to the int range.
int winParseInt(const char *word);
// A coordinate word in user units as database units (times gDbPerUserUnit, halves away from
// zero). False when the word does not start with a number followed by white space or its
// end, or when the result leaves the 32-bit range.
bool winUserToDb(const char *word, int32_t *out);
// A database coordinate in user units, as the files hold it.
double winDbToUser(int32_t value);

// The box "Error: Failure to write\r\n\r\n<path>" (caption "Velto") after the partial file is
// deleted.
void winReportWriteFailure(const char *path);

// Moves the dialog (size kept) so that its right edge is on the view's right edge and its top
// on the view's top, the whole dialog on the desktop.
void winPlaceAtView(HWND dialog);

// The position word of a view mouse hook (client pixels) in window units, through the hook's
// device context of the view (null: one of the view's own).
POINT winClickPoint(HDC viewDc, LPARAM position);

// The pair of check boxes "Define Window(s)" and "Delete Window (Select Vertex)" after the
// command of one of them: when it is checked, the other is unchecked (its command run) and the
// define state becomes 1 (define) or 2 (delete). True when the define box was just checked.
bool winDefineDeleteBoxes(HWND dialog, int id, int defineId, int deleteId, int *state);

// A mouse move of a window editor's rubber band (only while its state is 1): a missing anchor
// (WIN_NO_ANCHOR) takes the current point, the band drawn by xorBand is erased, the current
// point becomes the mouse position (window units) and the band is drawn again.
void winRubberMove(POINT &anchor, POINT &current, int state, HDC viewDc, LPARAM position, void (*xorBand)());
