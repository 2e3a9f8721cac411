/*
 * Reports a failure and ends the process.
 */
#include "Failure.h"

#include <cstdlib>
#include <iostream>

void Fail(const std::string& message, int status) {
  std::cout << message << std::endl;
  EndProcess(status);
}

void EndProcess(int status) {
  std::cout.flush();
  // Static destructors still run, but objects on the stack are not destroyed.
  std::exit(status);
}
