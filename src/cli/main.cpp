#include "cli/Driver.h"
#include "io/TextIO.h"
#include "io/VersionOption.h"

int main(int argc, char** argv) {
  TextIO::UseBinaryConsole();
  if (AsksForVersion(argc, argv)) return PrintVersion("corvane");
  return RunCorvane(argc, argv);
}
