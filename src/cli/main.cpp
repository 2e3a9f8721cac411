#include "cli/Driver.h"
#include "io/TextIO.h"

int main(int argc, char** argv) {
  TextIO::UseBinaryConsole();
  return RunCorvane(argc, argv);
}
