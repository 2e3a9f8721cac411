#ifndef CORVANE_FAILURE_H
#define CORVANE_FAILURE_H

#include <iostream>
#include <new>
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

// A file that cannot be opened, read or written: the same message and status, told apart so
// that a front end can report it as an operating-system failure rather than as bad input.
class FileError : public RunError {
 public:
  explicit FileError(const std::string& message) : RunError(message, kStatusFailure) {}
};

// Ends the run after a detected failure.
[[noreturn]] inline void Fail(const std::string& message, int status = kStatusFailure) {
  throw RunError(message, status);
}

[[noreturn]] inline void FailFile(const std::string& message) {
  throw FileError(message);
}

// Runs `body`, which returns an exit status, and turns its failures into their message on
// standard output and their status: the executables' end of every run.
template <typename Body>
int ReportFailures(Body&& body, const char* outOfMemoryMessage) {
  try {
    return body();
  } catch (const RunError& e) {
    std::cout << e.what() << std::endl;
    return e.status();
  } catch (const std::bad_alloc&) {
    std::cout << outOfMemoryMessage << std::endl;
  } catch (const std::length_error&) {
    std::cout << outOfMemoryMessage << std::endl;
  }
  return kStatusFailure;
}

// The end of a tool whose product is what it prints: `status` once all of it has reached
// standard output, otherwise status 1 after a message on standard error (a full disk, say),
// since the product is lost.
inline int FlushStandardOutput(int status) {
  if (std::cout.flush()) return status;
  std::cerr << "Can NOT write standard output" << std::endl;
  return kStatusFailure;
}

#endif
