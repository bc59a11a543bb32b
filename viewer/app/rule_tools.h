// The rule-file tools of the Tools menu: the entity filter fostrel and its set-up, the
// adaptive sizing program jvktool and the sensitivity background program polmane. Each runs
// on the current job in the work directory; the waited ones write an RS-274X file into the
// output directory, which the viewer reports but does not load.
#pragma once

#include "platform/sys/wintypes.h"

// -fa and -nfa of jvktool: set from the aperture units by the first run, kept afterwards.
constexpr double RUL_JVK_UNSET = -2147483647.0;
extern double gJvkFa, gJvkNfa;

void rulRunEntityFilter();
void rulRunEntitySetup();
void rulRunAdaptiveSizing();
void rulRunSensitivityBackground();

// Commands 654, 655, 657 and 658; true when the command was one of them.
bool rulCommand(UINT command);
