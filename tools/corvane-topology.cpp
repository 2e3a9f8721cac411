// corvane-topology: the Betti numbers of a point cloud with no parameter given, and the
// evidence they rest on (see src/topology/Topology.h).
//
//   corvane-topology -I FILE [--max-dim N] [--epsilon E] [--delta D] [--dim K] [-O PREFIX]
//                    [--view PAGE]
//
// Exit status: 0 when the numbers are printed, 2 for a rejected command line, 1 for any
// other failure.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "io/Failure.h"
#include "io/FileNames.h"
#include "io/ProgramStart.h"
#include "io/Progress.h"
#include "io/StagedFiles.h"
#include "points/PointCloud.h"
#include "run/Run.h"
#include "topology/Topology.h"
#include "topology/TopologyPage.h"
#ifdef CORVANE_TOOL_PAGES
#include "view/ViewerResources.h"
#endif

namespace {

const char* const kUsage =
    "Usage: corvane-topology -I FILE [--max-dim N] [--epsilon E] [--delta D] [--dim K]\n"
    "                        [-O PREFIX] [--view PAGE]\n"
    "Reads the points of FILE (a point file or a .npy array), chooses the scales from them,\n"
    "runs at two deltas with births and prints \"betti[d] = N\" for d from 0 to N, then the\n"
    "evidence: the parameters, and per dimension the scales its classes hold over, the\n"
    "longest life of any other class and why an answer is doubtful.\n"
    "  -I FILE      the points\n"
    "  --max-dim N  the highest dimension read (default 2)\n"
    "  --epsilon E  the scale the classes must be born by (default: from the data)\n"
    "  --delta D    the first run's delta (default: three times epsilon)\n"
    "  --dim K      the complex's top dimension (default: N + 1)\n"
    "  -O PREFIX    also write the first run's files, persistence file included\n"
    "  --view PAGE  also write corvane-view's page of the first run over the points, with\n"
    "               the answer and its evidence beside the persistence diagram\n"
    "  -h           print this help and exit\n";

const ParameterNames kNames{"the argument for option '--epsilon'",
                            "the argument for option '--delta'", "the argument for option '--dim'"};

struct Options {
  std::string input;
  std::string prefix;
  std::string page;
  topology::Choice choice;
};

bool ReadScale(const char* text, float& value) {
  char* end = nullptr;
  value = std::strtof(text, &end);
  return end != text && *end == '\0';
}

bool ReadCount(const char* text, int& value) {
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, value);
  return error == std::errc() && stop == end && stop != text && value >= 0;
}

#ifdef CORVANE_TOOL_PAGES
// Whether two names are one file, there already or not: the page would replace it.
bool SameName(const std::string& first, const std::string& second) {
  return FileNames::SameFile(first, second) ||
         FileNames::Path(first).lexically_normal() == FileNames::Path(second).lexically_normal();
}
#endif

// What is wrong with the page asked for: writing over the input would destroy it, and over
// a file of -O would replace that file.
std::string PageProblem(const Options& options) {
  if (options.page.empty()) return "";
#ifndef CORVANE_TOOL_PAGES
  return "this build has no pages: it was built without the viewer's npm packages";
#else
  if (FileNames::SameFile(options.input, options.page)) {
    return "the page to write, " + options.page + ", is the input file " + options.input;
  }
  if (options.prefix.empty()) return "";
  const RunOutputs outputs(options.prefix, true);
  for (const std::string& name :
       {outputs.StatisticsName(), outputs.ComplexName(), outputs.PersistenceName()}) {
    if (SameName(name, options.page)) {
      return "the page to write, " + options.page + ", is the output file " + name;
    }
  }
  return "";
#endif
}

#ifdef CORVANE_TOOL_PAGES
// The page's file is opened before the work, so a folder that cannot take it ends the run at
// once; it goes into place with the run's files once the reading is done.
void OpenPage(const Options& options, StagedFiles& outputs) {
  if (!options.page.empty() && !outputs.Open(options.page)) {
    Fail("Can NOT open file " + options.page);
  }
}

void StagePage(const topology::TopologyResult& result, const PointCloud& points,
               const Options& options, StagedFiles& outputs) {
  if (options.page.empty()) return;
  outputs.Stage(options.page, topology::PageOf(result, points, options.input, View::PageTemplate(),
                                               View::PageScript()));
}
#endif

// False, with the error printed, for a command line this tool does not take.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int k = 1; k < argc; ++k) {
    const std::string word = argv[k];
    if (k + 1 >= argc) {
      std::cerr << "ERROR: unexpected argument '" << word << "'\n" << kUsage;
      return false;
    }
    const char* value = argv[++k];
    float scale = 0;
    int count = 0;
    bool read = true;
    if (word == "-I") {
      options.input = value;
    } else if (word == "-O") {
      options.prefix = value;
    } else if (word == "--view") {
      options.page = value;
    } else if (word == "--epsilon" && (read = ReadScale(value, scale))) {
      options.choice.epsilon = scale;
    } else if (word == "--delta" && (read = ReadScale(value, scale))) {
      options.choice.delta = scale;
    } else if (word == "--dim" && (read = ReadCount(value, count))) {
      options.choice.dim = count;
    } else if (word == "--max-dim" && (read = ReadCount(value, count))) {
      options.choice.maxDim = count;
    } else {
      std::cerr << "ERROR: "
                << (read ? "unexpected argument '" + word + "'\n"
                         : "the argument for option '" + word + "' is invalid\n")
                << kUsage;
      return false;
    }
  }
  if (options.input.empty()) {
    std::cerr << "ERROR: expected -I FILE\n" << kUsage;
    return false;
  }
  const std::string problem = PageProblem(options);
  if (!problem.empty()) {
    std::cerr << "ERROR: " << problem << "\n" << kUsage;
    return false;
  }
  return true;
}

// A given value refused before the points are read, as corvane refuses it.
void CheckGivenValues(const topology::Choice& choice) {
  RunParameters::Checked(choice.epsilon.value_or(0), choice.delta.value_or(0),
                         choice.dim.value_or(0), false, kNames);
}

}  // namespace

static int RunTopology(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::cout << kUsage;
    return FlushStandardOutput(kStatusCompleted);
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) return kStatusCommandLine;
  return FlushStandardOutput(ReportFailures(
      [&] {
        CheckGivenValues(options.choice);
        // The page and the -O files go into place together or not at all.
        StagedFiles outputs;
#ifdef CORVANE_TOOL_PAGES
        OpenPage(options, outputs);
#endif
        Progress::Run progress;
        PointCloud points;
        points.ReadPointsQuietly(options.input.c_str());
        const topology::TopologyResult result =
            topology::ReadTopology(points, options.choice, kNames);
        if (!options.prefix.empty()) result.run->Stage(options.prefix, outputs);
#ifdef CORVANE_TOOL_PAGES
        StagePage(result, points, options, outputs);
#endif
        outputs.Commit();
        std::cout << topology::BettiLines(result.reading) << topology::EvidenceText(result.reading);
        return kStatusCompleted;
      },
      "Out of memory: the run needs more memory than is available"));
}

int main(int argc, char** argv) {
  return StartProgram("corvane-topology", argc, argv, RunTopology);
}
