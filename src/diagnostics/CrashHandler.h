#pragma once
// Writes a crash report ("Kestrin-<time>.crash" in $XDG_STATE_HOME/kestrin/DiagnosticReports/)
// when the process dies of SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT, of an uncaught C++
// exception or of a Qt fatal message, and then lets it die as it would have.
//
// The signal handler allocates nothing, takes no lock and calls no Qt: everything it needs (the
// folder, the version, the loaded modules with their build ids) is worked out beforehand, and it
// runs on a stack of its own so that a stack overflow is reported too. The backtrace is written
// as module + offset; Kestrin fills in the function names at the next launch
// (CrashReports::symbolicate).

#include <cstddef>

namespace CrashHandler {

// First thing at start. `version` and `build` are copied.
void install(const char *version, const char *build);
// Reads the list of loaded modules again, after a library was loaded (the application library).
void refreshModules();

// The pieces of a report, exposed for tests: the file name for a UTC time in seconds, and the
// fixed-width hexadecimal form of addresses. Both write into `out` (NUL-terminated) and return
// the length written.
std::size_t fileName(char *out, std::size_t size, long long unixSeconds);
std::size_t hex(char *out, std::size_t size, unsigned long long value);

} // namespace CrashHandler
