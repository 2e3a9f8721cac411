#ifndef CORVANE_VERSION_OPTION_H
#define CORVANE_VERSION_OPTION_H

#include <cstring>
#include <iostream>

#include "io/Failure.h"

// CORVANE_VERSION is the CMake project's version, defined for every source of the build.

// True for `PROGRAM --version` and nothing else on the command line.
inline bool AsksForVersion(int argc, char** argv) {
  return argc == 2 && std::strcmp(argv[1], "--version") == 0;
}

// Prints "PROGRAM VERSION" and ends the program with status 0.
inline int PrintVersion(const char* program) {
  std::cout << program << " " << CORVANE_VERSION << "\n";
  return FlushStandardOutput(kStatusCompleted);
}

#endif
