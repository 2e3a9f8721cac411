#ifndef CORVANE_PROGRAM_START_H
#define CORVANE_PROGRAM_START_H

#include "io/FileNames.h"
#include "io/StagedFiles.h"
#include "io/TextIO.h"
#include "io/VersionOption.h"

// The start of every executable: line feeds written as they are, the arguments in UTF-8 on
// every platform, `PROGRAM --version` answered, and the temporaries of a run removed when a
// signal stops it. Returns what body(argc, argv) returns.
template <typename Body>
int StartProgram(const char* program, int argc, char** argv, Body&& body) {
  TextIO::UseBinaryConsole();
  StagedFiles::RemoveTemporariesOnSignals();
  FileNames::Arguments arguments(argc, argv);
  if (AsksForVersion(arguments.count(), arguments.values())) return PrintVersion(program);
  return body(arguments.count(), arguments.values());
}

#endif
