// The run log "execcall.log" of the export and of the union's sample stage: one line per
// child, "<program> <arguments>", written before the child starts and flushed at once.
#pragma once

#include <cstdio>

extern FILE *gExecLog;

// Creates the log anew in the work directory; false when it cannot be created.
bool expOpenExecLog();
// Appends a child's line (nothing when no log is open).
void expLogCommand(const char *program, const char *args);
void expCloseExecLog();
