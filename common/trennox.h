// trennox: the in-process RS-274X rewrite and split utility. A caller builds an argument
// vector as for a program's main and calls trxMain; the result and the existence of the
// output file tell what happened. The state is global: one run at a time.
#pragma once

// Largest record trennox reads, in characters.
constexpr int TRX_MAX_RECORD = 4194304;
// D-codes 0 to TRX_MAX_DCODES - 1 are tracked.
constexpr int TRX_MAX_DCODES = 10240;
// Longest macro name kept, in characters (one less than this).
constexpr int TRX_MAX_MACRO_NAME = 128;
// Longest last record of a split range, in characters (one less than this).
constexpr int TRX_MAX_SPLIT_TAIL = 1024;
// Longest file name taken from the options (input, output, split base, log).
constexpr int TRX_MAX_NAME = 1023;
// Default largest region outline written whole.
constexpr int TRX_DEFAULT_MAX_VERTICES = 4096;

// The engine builds trennox with this set to 1: inside a region an I/J record without a
// G code is a plain vertex at its end point instead of an arc.
extern int gTrxEngineBuild;

// Runs trennox: 0, -1 for unusable options or input (or an input beyond trennox's
// limits), the number of records with errors (positive), or minus the number of draws
// with macro apertures (unless -macro_draws_ok) or of uses of zero-area apertures.
int trxMain(int argc, char **argv);
