// corvane-betti: the Betti numbers over Z/2 and the Euler characteristic of a complex file
// that corvane wrote.
#include <cstring>
#include <iostream>

#include "homology/BettiNumbers.h"
#include "homology/ComplexFileReader.h"
#include "io/Failure.h"
#include "io/ProgramStart.h"
#include "io/Progress.h"

namespace {

const char* const kUsage =
    "Usage: corvane-betti COMPLEX_FILE\n"
    "Prints the Betti numbers over Z/2 of the complex in COMPLEX_FILE, a complex file as\n"
    "corvane writes it: one line \"betti[d] = N\" for each dimension d from 0 to the top\n"
    "dimension of the complex, then \"euler = X\", its Euler characteristic.\n"
    "  -h    print this help and exit\n";

bool IsHelp(const char* argument) {
  return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

bool IsOption(const char* argument) {
  return argument[0] == '-' && argument[1] != '\0';
}

}  // namespace

static int RunBetti(int argc, char** argv) {
  if (argc == 2 && IsHelp(argv[1])) {
    std::cout << kUsage;
    return FlushStandardOutput(kStatusCompleted);
  }
  if (argc != 2 || IsOption(argv[1])) {
    std::cerr << "ERROR: expected one complex file name\n" << kUsage;
    return kStatusCommandLine;
  }
  return FlushStandardOutput(ReportFailures(
      [&] {
        Progress::Run progress;
        ListedComplex complex = ComplexFileReader::ReadComplexFile(argv[1]);
        std::cout << Homology::BettiReport(complex);
        return kStatusCompleted;
      },
      "Out of memory: the complex needs more memory than is available"));
}

int main(int argc, char** argv) {
  return StartProgram("corvane-betti", argc, argv, RunBetti);
}
