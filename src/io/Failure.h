#ifndef CORVANE_FAILURE_H
#define CORVANE_FAILURE_H

#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

#include "RunError.h"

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
