// Termination requests from outside the program: SIGTERM, SIGHUP and SIGINT. The handler
// only sets a flag and writes a byte into a pipe whose read end the display waits watch, so
// that a blocked GetMessage wakes at once; the message loop then serves the request as the
// end of the session (winEndSession in platform/win/window.h). Nothing else is done inside
// the handler.
#pragma once

// Installs the handlers, once, from a program's main. A signal the program was started
// with ignored (nohup, a background job) stays ignored. Programs that never look at a
// message queue do not call it and keep the default end.
void sysTakeTerminationSignals();

// True while a request has come and not yet been taken.
bool sysTerminationRequested();

// Takes the request: true once per request (the flag is cleared), false when none waits.
bool sysTakeTerminationRequest();

// The pipe's read end for a wait to watch, emptied of earlier wake-ups first; -1 before
// sysTakeTerminationSignals and while a request waits that the loop could not serve yet
// (the wait then sleeps its time instead of waking again and again).
int sysTerminationWaitFd();
