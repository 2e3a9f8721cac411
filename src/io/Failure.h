#ifndef CORVANE_FAILURE_H
#define CORVANE_FAILURE_H

#include <iostream>
#include <string>

// Exit statuses of the program.
constexpr int kStatusCompleted = 0;
constexpr int kStatusFailure = 1;
constexpr int kStatusCommandLine = 2;

// Ends the process with `status` after the caller has printed its own report. Every failure
// ends here, and only here: Failure.cpp exits, while the fuzzing build links a replacement
// that unwinds back to the fuzz target, so a refused input is an outcome there, not a crash.
[[noreturn]] void EndProcess(int status);

// Ends the run after a detected failure: prints `message` and a newline on standard
// output, then ends the process with `status`.
[[noreturn]] inline void Fail(const std::string& message, int status = kStatusFailure) {
  std::cout << message << std::endl;
  EndProcess(status);
}

#endif
