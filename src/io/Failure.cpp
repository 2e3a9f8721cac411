/*
 * Flushes standard output, then ends the process with the given status.
 */
#include "io/Failure.h"

#include <cstdlib>
#include <iostream>

void EndProcess(int status) {
  std::cout.flush();
  std::exit(status);
}
