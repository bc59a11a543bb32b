// A recorder stand-in for a sibling program whose inner working lies outside this system:
// it records how it was started, creates the output file its caller looks for, and ends with
// the exit code a test asks for. <NAME> below is the program's name in upper case.
//
//   <NAME>_RECORD     a file to which each run appends "run <n>", "cwd <directory>" and then
//                     each of its n arguments as "<length>:<bytes>", a line each
//   <NAME>_EXIT       the exit code (decimal; 0 when unset)
//   <NAME>_NO_OUTPUT  when set, no output file is created
//   <NAME>_DELAY_MS   milliseconds to wait before anything is recorded
// An argument "-gbroutput:<file>" (quotes taken off by the command-line rules) names the
// output file, which is created with a short RS-274X text.
#pragma once

// The whole program: returns only through sysExitProcess.
[[noreturn]] void recRun(const char *name, int argc, char **argv);

// The same for a program whose output its caller names in another way: output (when not
// empty and <NAME>_NO_OUTPUT is unset) receives text, written under a temporary name beside
// it and renamed when complete.
[[noreturn]] void recRunWithOutput(const char *name, int argc, char **argv, const char *output,
                                   const char *text);
