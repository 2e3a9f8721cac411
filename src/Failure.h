#ifndef CORVANE_FAILURE_H
#define CORVANE_FAILURE_H

#include <string>

// Exit statuses of the program.
constexpr int kStatusCompleted = 0;
constexpr int kStatusFailure = 1;
constexpr int kStatusCommandLine = 2;

// Ends the run after a detected failure: prints `message` and a newline on standard
// output, then ends the process with `status`. Every failure goes through here so that a
// fuzzing build can replace this one function with one that unwinds instead.
[[noreturn]] void Fail(const std::string& message, int status = kStatusFailure);

// Ends the process with `status` after the caller has printed its own report.
[[noreturn]] void EndProcess(int status);

#endif
