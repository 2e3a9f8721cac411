/*
 * Hands the arguments and RunCorvane to StartProgram, returning its result.
 */
#include "cli/Driver.h"
#include "io/ProgramStart.h"

int main(int argc, char** argv) {
  return StartProgram("corvane", argc, argv, RunCorvane);
}
