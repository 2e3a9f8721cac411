#ifndef CORVANE_PROGRAM_START_H
#define CORVANE_PROGRAM_START_H

#include "io/FileNames.h"
#include "io/StagedFiles.h"
#include "io/TextIO.h"

// The start of every executable: line feeds written as they are, the arguments in UTF-8 on
// every platform, and the temporaries of a run removed when a signal stops it. Returns what
// body(argc, argv) returns.
template <typename Body>
int StartProgram(int argc, char** argv, Body&& body) {
  TextIO::UseBinaryConsole();
  StagedFiles::RemoveTemporariesOnSignals();
  FileNames::Arguments arguments(argc, argv);
  return body(arguments.count(), arguments.values());
}

#endif
