#ifndef CORVANE_COMMAND_LINE_H
#define CORVANE_COMMAND_LINE_H

#include <cstdint>
#include <string>

#include "run/RunParameters.h"

// The licence notice printed by -l.
extern const char* strLicense;

// What one run of corvane is asked to do.
struct RunSettings {
  int type = 0;  // 0: point cloud; any other value: weighted graph
  std::string inputFile;
  std::string outputPrefix;
  RunParameters parameters;
  std::uint64_t memoryLimit = 0;  // bytes; 0: the memory available to the process
};

// Binds the command line to `run`. True when the run may go ahead; false after an "ERROR: "
// line on standard error.
bool ParseCommand(int argc, char** argv, RunSettings& run);

#endif
