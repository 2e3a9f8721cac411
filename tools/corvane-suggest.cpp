// corvane-suggest: run parameters read from a point file or .npy array: the neighbour counts
// as a function of the scale, the intrinsic dimension, and the --epsilon, --delta and --dim
// that follow from them.
//
//   corvane-suggest -I FILE [--sample N] [--seed S] [--json]
//
// Exit status: 0 when the suggestion is printed, 2 for a rejected command line, 1 for any
// other failure.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

#include "io/Failure.h"
#include "io/ProgramStart.h"
#include "io/Progress.h"
#include "points/PointCloud.h"
#include "suggest/Suggestion.h"

namespace {

const char* const kUsage =
    "Usage: corvane-suggest -I FILE [--sample N] [--seed S] [--json]\n"
    "Reads the points of FILE (a point file or a .npy array, as corvane --type 0 reads them)\n"
    "and prints, from N of them drawn with seed S, their neighbour counts within radii from a\n"
    "quarter to twice the suggested epsilon, an estimate of their intrinsic dimension, and\n"
    "the suggested --epsilon, --delta and --dim with the expected number of landmarks.\n"
    "  -I FILE     the points\n"
    "  --sample N  the number of points sampled (default 1000)\n"
    "  --seed S    the seed of the sample (default 1)\n"
    "  --json      one JSON object instead of the table\n"
    "  -h          print this help and exit\n";

struct Options {
  std::string input;
  std::uint64_t sample = 1000;
  std::uint64_t seed = 1;
  bool json = false;
};

bool ReadWhole(const char* text, std::uint64_t& value, std::uint64_t limit) {
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, value);
  return error == std::errc() && stop == end && stop != text && value <= limit;
}

// False, with the error printed, for a command line this tool does not take.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int k = 1; k < argc; ++k) {
    const std::string word = argv[k];
    const bool hasValue = k + 1 < argc;
    if (word == "--json") {
      options.json = true;
    } else if (word == "-I" && hasValue) {
      options.input = argv[++k];
    } else if (word == "--sample" && hasValue) {
      if (!ReadWhole(argv[++k], options.sample, 100000000) || options.sample == 0) {
        std::cerr << "ERROR: --sample must be a whole number from 1 to 100000000\n";
        return false;
      }
    } else if (word == "--seed" && hasValue) {
      if (!ReadWhole(argv[++k], options.seed, 4294967295u)) {
        std::cerr << "ERROR: --seed must be a whole number from 0 to 4294967295\n";
        return false;
      }
    } else {
      std::cerr << "ERROR: unexpected argument '" << word << "'\n" << kUsage;
      return false;
    }
  }
  if (options.input.empty()) {
    std::cerr << "ERROR: expected -I FILE\n" << kUsage;
    return false;
  }
  return true;
}

}  // namespace

static int RunSuggest(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::cout << kUsage;
    return FlushStandardOutput(kStatusCompleted);
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) return kStatusCommandLine;
  return FlushStandardOutput(ReportFailures(
      [&] {
        Progress::Run progress;
        PointCloud points;
        points.ReadPointsQuietly(options.input.c_str());
        const suggest::Suggestion suggestion =
            suggest::Suggest(points, static_cast<std::size_t>(options.sample),
                             static_cast<std::uint32_t>(options.seed));
        std::cout << (options.json ? suggest::FormatJson(suggestion)
                                   : suggest::FormatTable(suggestion));
        return kStatusCompleted;
      },
      "Out of memory: the points need more memory than is available"));
}

int main(int argc, char** argv) {
  return StartProgram("corvane-suggest", argc, argv, RunSuggest);
}
