// corvane-betti: the Betti numbers over Z/2 and the Euler characteristic of a complex file
// that corvane wrote, or of its sub-complex at a scale from the persistence file beside it.
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "complexfile/ComplexFileReader.h"
#include "homology/BettiNumbers.h"
#include "homology/PersistenceFile.h"
#include "io/Failure.h"
#include "io/ProgramStart.h"
#include "io/Progress.h"
#include "threads/ThreadTeam.h"

namespace {

// Prints Betti numbers and the Euler characteristic in one of two ways. Given just a complex file,
// it reads the complex and lets Homology::BettiReport write the report. With --at it does not read
// the complex: the file's name leads to the persistence file beside it, whose pairs and births
// give the report at that scale. RunBetti picks the way from the argument count, and command line
// errors are answered before any file is read.
const char* const kUsage =
    "Usage: corvane-betti COMPLEX_FILE\n"
    "       corvane-betti --at SCALE COMPLEX_FILE\n"
    "Prints the Betti numbers over Z/2 of the complex in COMPLEX_FILE, a complex file as\n"
    "corvane writes it: one line \"betti[d] = N\" for each dimension d from 0 to the top\n"
    "dimension of the complex, then \"euler = X\", its Euler characteristic.\n"
    "  --at SCALE  the same for the simplices born by SCALE, read from PREFIX_persistence.txt\n"
    "              beside COMPLEX_FILE (PREFIX_complex.txt), which corvane --persistence\n"
    "              writes; the top dimension of the run is marked \"(top dimension)\": its\n"
    "              classes never die for want of higher simplices\n"
    "  -h          print this help and exit\n";

bool IsHelp(const char* argument) {
  return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

// A lone "-" counts as a file name, and an empty argument is no option either; the first test
// fails on it before a second character is looked at.
bool IsOption(const char* argument) {
  return argument[0] == '-' && argument[1] != '\0';
}

// The report of the simplices born by `scale`: the Betti numbers from the pairs, the Euler
// characteristic from the births.
std::string ReportAtScale(const std::string& complexFile, float scale) {
  const std::string name = Homology::PersistenceFileBeside(complexFile);
  // The persistence file is found by name alone, so a complex file that was renamed away from the
  // pattern cannot be used with --at.
  if (name.empty()) Fail("--at needs a complex file named PREFIX_complex.txt: " + complexFile);
  const Homology::PersistenceRecord record = Homology::ReadPersistenceFile(name);
  // Births are compared in the unit of the record's kind, so the scale has to be converted before
  // either count below uses it.
  const float birth = Homology::BirthOfScale(record.kind, scale);
  const std::vector<std::int64_t> betti = Homology::BettiNumbersAt(record.diagram, birth);
  std::string report;
  std::int64_t euler = 0;
  // One pass fills both parts of the report, and births must have an entry for each dimension that
  // betti has.
  for (std::size_t d = 0; d < betti.size(); ++d) {
    report += "betti[" + std::to_string(d) + "] = " + std::to_string(betti[d]);
    report += d + 1 == betti.size() ? " (top dimension)\n" : "\n";
    std::int64_t born = 0;
    // Each comparison adds 0 or 1, and a simplex born exactly at the scale is included.
    for (float simplexBirth : record.filtration.births[d]) born += simplexBirth <= birth;
    // Even dimensions add and odd ones subtract. With births {0,0,0}, {3,1,2}, {3} and a birth of
    // 2, this gives 3 - 2 + 0 = 1.
    euler += d % 2 == 0 ? born : -born;
  }
  return report + "euler = " + std::to_string(euler) + "\n";
}

// The scale of --at as --epsilon reads it, a float of at least 0.
bool ReadScale(const char* text, float& scale) {
  // The comparison is also false for NaN, so that is refused along with negative scales.
  return TextIO::ReadExactFloat(text, scale) == TextIO::NumberRead::kExact && scale >= 0;
}

int ReportAt(const char* scaleText, const char* complexFile) {
  float scale = 0.0f;
  // A bad scale is a command line error, so it is answered with the usage before the file is
  // looked for.
  if (!ReadScale(scaleText, scale)) {
    std::cerr << "ERROR: --at expects a scale of at least 0, not " << scaleText << "\n" << kUsage;
    return kStatusCommandLine;
  }
  return FlushStandardOutput(ReportFailures(
      [&] {
        // The report is complete as a string before the first character is printed, so a failure
        // while building it leaves no partial report.
        std::cout << ReportAtScale(complexFile, scale);
        return kStatusCompleted;
      },
      "Out of memory: the persistence file needs more memory than is available"));
}

}  // namespace

static int RunBetti(int argc, char** argv) {
  // Must come before the general check below, which would reject -h as an option.
  if (argc == 2 && IsHelp(argv[1])) {
    std::cout << kUsage;
    return FlushStandardOutput(kStatusCompleted);
  }
  // The scale itself is not tested for a leading dash, so "--at -1 FILE" gets the specific message
  // of ReportAt rather than the general one.
  if (argc == 4 && std::strcmp(argv[1], "--at") == 0 && !IsOption(argv[3])) {
    return ReportAt(argv[2], argv[3]);
  }
  if (argc != 2 || IsOption(argv[1])) {
    std::cerr << "ERROR: expected one complex file name\n" << kUsage;
    return kStatusCommandLine;
  }
  return FlushStandardOutput(ReportFailures(
      [&] {
        // The thread team is set up before the complex is read and its homology computed, so it is
        // in place for both.
        threads::FitTeam();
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
