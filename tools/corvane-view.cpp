// corvane-view: one self-contained HTML page that shows a complex file in 3-D, optionally
// over the input points it was built from.
#include <charconv>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "complexfile/ComplexFileReader.h"
#include "homology/PersistenceFile.h"
#include "io/Failure.h"
#include "io/FileNames.h"
#include "io/ProgramStart.h"
#include "io/Progress.h"
#include "io/TextIO.h"
#include "points/PointCloud.h"
#include "threads/ThreadTeam.h"
#include "view/PageBuilder.h"
#include "view/ViewScene.h"
#include "view/ViewerResources.h"

namespace {

// Turns one command line into one HTML page. RunView answers a lone help request itself, and
// otherwise has ParseArguments fill an Arguments value, where a non-empty string coming back means
// refusal. WritePage then gathers the complex text, the optional points and the optional
// persistence record, has a scene built from them, renders the page in memory and writes it last.
const char* const kUsage =
    "Usage: corvane-view COMPLEX_FILE [-I POINT_FILE] [--max-points N] -O PAGE.html\n"
    "Writes PAGE.html, one page that needs no network, showing the complex in COMPLEX_FILE\n"
    "(a complex file as corvane writes it) in 3-D: landmarks, edges and translucent triangles,\n"
    "coloured by dimension, with its simplex counts and Betti numbers over Z/2. When\n"
    "PREFIX_persistence.txt (corvane --persistence) lies beside PREFIX_complex.txt, the page\n"
    "also shows the persistence diagram and a scale slider that draws the complex at a scale.\n"
    "  -I POINT_FILE     also draw the input points, each coloured like its nearest landmark\n"
    "  --max-points N    draw at most N input points, evenly thinned (default 200000)\n"
    "  -O PAGE.html      the page to write\n"
    "  -h                print this help and exit\n";

// An empty name means the argument was not given: ParseArguments refuses that for the complex and
// the page, while an empty pointFile means no points are drawn.
struct Arguments {
  std::string complexFile;
  std::string pointFile;
  std::string pageFile;
  std::size_t mostPoints = View::kDefaultMostPoints;
};

bool IsHelp(const char* argument) {
  return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

// A lone "-" is not an option, so ParseArguments takes it as the complex file's name.
bool IsOption(const char* argument) {
  return argument[0] == '-' && argument[1] != '\0';
}

// The whole text must be digits: "12x" stops before the end, "-1" and "+5" do not parse, and a
// number too large for size_t sets the error. A refused "0" has already been stored in count, so
// the caller must not use count after false.
bool ParseCount(const char* text, std::size_t& count) {
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, count);
  return error == std::errc() && stop == end && count > 0;
}

// What is wrong when the page is one of the files it is drawn from, under any spelling or
// link: writing it would destroy that input.
std::string PageReplacingAnInput(const Arguments& arguments) {
  // The point file is optional, so its empty name is skipped rather than compared with the page.
  for (const std::string* input : {&arguments.complexFile, &arguments.pointFile}) {
    if (!input->empty() && FileNames::SameFile(*input, arguments.pageFile)) {
      return "the page to write, " + arguments.pageFile + ", is the input file " + *input;
    }
  }
  return "";
}

// An empty string when the arguments are complete, else what is wrong with them.
std::string ParseArguments(int argc, char** argv, Arguments& arguments) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    bool takesValue = word == "-I" || word == "-O" || word == "--max-points";
    // Checked before any branch advances i, so each argv[++i] below stays inside the array. The
    // value is taken whatever it looks like: "-I -O" names a point file "-O".
    if (takesValue && i + 1 == argc) return "option " + word + " needs a value";
    if (word == "-I") {
      arguments.pointFile = argv[++i];
    } else if (word == "-O") {
      arguments.pageFile = argv[++i];
    } else if (word == "--max-points") {
      if (!ParseCount(argv[++i], arguments.mostPoints)) {
        // i has already moved on, so argv[i] is the refused value and not the option.
        return "--max-points expects a whole number above 0, not " + std::string(argv[i]);
      }
    } else if (IsOption(argv[i])) {
      return "unknown option " + word;
    } else if (arguments.complexFile.empty()) {
      arguments.complexFile = word;
    } else {
      return "expected one complex file name";
    }
  }
  if (arguments.complexFile.empty()) return "expected one complex file name";
  if (arguments.pageFile.empty()) return "expected the page to write (-O PAGE.html)";
  // Comes last because the options may stand in any order, so the names can be compared only once
  // the loop has seen them all.
  return PageReplacingAnInput(arguments);
}

// The coordinates of a point file's points, one point after another.
std::vector<float> ReadPointFile(const std::string& name, int& dimension) {
  PointCloud points;
  points.ReadPointsFromFile(name.c_str());
  dimension = static_cast<int>(points.Dimension());
  // Copies Size() * Dimension() floats, for example 300 for 100 points in 3-D, because the cloud
  // itself is destroyed on return.
  return std::vector<float>(points.Data(), points.Data() + points.Size() * points.Dimension());
}

// The record of the persistence file beside the complex file, when there is one to read.
std::optional<Homology::PersistenceRecord> PersistenceBeside(const std::string& complexFile) {
  const std::string name = Homology::PersistenceFileBeside(complexFile);
  std::string text;
  // Having no such file is not an error: the page is then built without a persistence record.
  if (name.empty() || !TextIO::ReadWholeFile(name, text)) return std::nullopt;
  // The line feed the reading appends would make one more, empty line.
  text.pop_back();
  return Homology::ParsePersistenceText(text, name);
}

int WritePage(const Arguments& arguments) {
  threads::FitTeam();
  Progress::Run progress;
  std::string text = ComplexFileReader::ReadComplexFileText(arguments.complexFile);
  // Nothing is read here; the lambda is handed over for BuildScene to use. It holds arguments by
  // reference, which stays valid throughout this call.
  CloudInput cloud{arguments.pointFile,
                   [&](int& dimension) { return ReadPointFile(arguments.pointFile, dimension); },
                   arguments.mostPoints};
  const std::optional<Homology::PersistenceRecord> persistence =
      PersistenceBeside(arguments.complexFile);
  // Null pointers stand for the inputs that are absent. The others point at locals of this
  // function, which outlive the call.
  ViewScene scene =
      View::BuildScene(text, arguments.complexFile, arguments.pointFile.empty() ? nullptr : &cloud,
                       persistence ? &*persistence : nullptr);
  std::string page = View::BuildPage(scene, View::PageTemplate(), View::PageScript());
  // Reading and building are finished by now, so a failure in either leaves an existing page file
  // as it was.
  TextIO::WriteWholeFileOrFail(arguments.pageFile, page);
  std::cout << "Page written to " << arguments.pageFile << "\n" << std::flush;
  return kStatusCompleted;
}

}  // namespace

static int RunView(int argc, char** argv) {
  // Help counts only as the sole argument. In "-h x" ParseArguments meets "-h" as an unknown
  // option, and the command line is refused.
  if (argc == 2 && IsHelp(argv[1])) {
    std::cout << kUsage;
    return FlushStandardOutput(kStatusCompleted);
  }
  Arguments arguments;
  std::string problem = ParseArguments(argc, argv, arguments);
  if (!problem.empty()) {
    std::cerr << "ERROR: " << problem << "\n" << kUsage;
    return kStatusCommandLine;
  }
  return ReportFailures([&] { return WritePage(arguments); },
                        "Out of memory: the page needs more memory than is available");
}

int main(int argc, char** argv) {
  return StartProgram("corvane-view", argc, argv, RunView);
}
