// The comment by which the union tool marks the RS-274X files it writes, so that the film
// merge tool's flat mode can tell them from other files. Written once by the union
// pipeline (the quoted form); the film merge tool accepts both forms below.
#pragma once

// The signature text itself.
#define FLAT_SIGNATURE_TEXT "Corvane layer union output"
// The line the union pipeline writes (a line end follows it).
#define FLAT_SIGNATURE_LINE "G04 \"" FLAT_SIGNATURE_TEXT "\"*"
// The second accepted form: the same comment without the double quotes.
#define FLAT_SIGNATURE_LINE_BARE "G04 " FLAT_SIGNATURE_TEXT "*"
// How far into a file the film merge tool looks for it.
constexpr int FLAT_SIGNATURE_SEARCH_BYTES = 2080;
