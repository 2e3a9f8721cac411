#ifndef CORVANE_RUN_ERROR_H
#define CORVANE_RUN_ERROR_H

#include <stdexcept>
#include <string>

// Exit statuses of the program.
constexpr int kStatusCompleted = 0;
constexpr int kStatusFailure = 1;
constexpr int kStatusCommandLine = 2;

// A detected failure: the message the executables print on standard output and the exit
// status they end with. The core never ends the process itself, so a front end (the command
// line, a test, an interpreter) decides what a failure does.
class RunError : public std::runtime_error {
 public:
  RunError(const std::string& message, int status) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

#endif
