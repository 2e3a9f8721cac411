// corvane-sample: writes a point file of a shape of known topology, the test input for a
// corvane run.
//
//   corvane-sample SHAPE [options] -O FILE
//   corvane-sample -h
//
// Exit status: 0 when the file is written, 2 for a rejected command line, 1 for any other
// failure.

#include <boost/program_options.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/Failure.h"
#include "io/ProgramStart.h"
#include "io/Progress.h"
#include "points/PointCloud.h"
#include "points/Samplers.h"
#include "threads/ThreadTeam.h"

namespace po = boost::program_options;

namespace {

// ---- Command line ----

// A real parameter is read as a decimal number, a whole one as a decimal integer; either must
// then fit the parameter's kind.
template <typename Number>
bool ParseNumber(const std::string& text, double& value) {
  // If nothing can be read, or the number is out of range, from_chars leaves this at 0 and reports
  // an error; callers must look at the result before using the value.
  Number number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Whole numbers travel as double too, which is exact up to 2^53.
  value = static_cast<double>(number);
  // The text has to be used up: "12k" stops at the k and is refused, and so is "1.5" for a whole
  // parameter.
  return error == std::errc() && end == text.data() + text.size();
}

// Only kPositiveReal is read as a real number; another kind of real parameter would need its own
// case here, or its decimals would be refused. The range check runs only on a number that was read
// completely.
double ParseValue(const ShapeParameter& parameter, const std::string& text) {
  double value = 0;
  bool complete = parameter.kind == ShapeParameterKind::kPositiveReal
                      ? ParseNumber<double>(text, value)
                      : ParseNumber<long long>(text, value);
  if (!complete || !ShapeValueFits(parameter, value)) {
    throw ShapeError("the argument ('" + text + "') for option '--" + parameter.name +
                     "' is invalid: expected " + ShapeValueExpectation(parameter));
  }
  return value;
}

// What the command line asks for. When helpOnly is set, the values and the output name have not
// been filled in and must not be used.
struct Request {
  ShapeValues values;
  std::string outputFile;
  bool helpOnly = false;
};

// Builds the option table from the shape's parameter list, so a new parameter needs no change
// here. The table keeps pointers into texts and outputFile, which must therefore outlive the
// parsing.
po::options_description ShapeOptions(const Shape& shape, std::map<std::string, std::string>& texts,
                                     std::string& outputFile) {
  po::options_description options(std::string("corvane-sample ") + shape.name + " options");
  auto add = options.add_options();
  add("help,h", "print this help");
  for (const ShapeParameter& parameter : shape.parameters) {
    // Taken as text, so that ParseValue does the reading and words the errors. A std::map does not
    // move its entries as others are added, so the stored address stays good.
    auto* value = po::value<std::string>(&texts[parameter.name]);
    if (parameter.defaultText != nullptr) {
      // A default is text as well and later passes through the same ParseValue as a typed
      // argument.
      value->default_value(parameter.defaultText);
    } else {
      value->required();
    }
    add(parameter.name, value, parameter.help);
  }
  // The empty part before the comma means that there is no long name, only -O.
  add(",O", po::value<std::string>(&outputFile)->required(), "output point file");
  return options;
}

void PrintShapeHelp(const Shape& shape, const po::options_description& options) {
  std::cout << shape.name << ": " << shape.summary << "\n" << options << std::endl;
}

Request ParseShapeOptions(const Shape& shape, const std::vector<std::string>& arguments) {
  Request request;
  std::map<std::string, std::string> texts;
  po::options_description options = ShapeOptions(shape, texts, request.outputFile);
  // No abbreviated option names: --R and --r are different options.
  int style = po::command_line_style::default_style & ~po::command_line_style::allow_guessing;
  po::variables_map map;
  // An empty positional table makes every stray word an error instead of being ignored.
  po::positional_options_description noPositional;
  // Unknown options and stray words throw here, so they are refused even beside --help.
  po::store(po::command_line_parser(arguments)
                .options(options)
                .positional(noPositional)
                .style(style)
                .run(),
            map);
  // Must precede notify, which enforces the required options; otherwise "SHAPE -h" would fail for
  // want of -O.
  if (map.count("help")) {
    PrintShapeHelp(shape, options);
    request.helpOnly = true;
    return request;
  }
  // Only now are texts and the output name written, so the loop below cannot move above this call.
  po::notify(map);
  for (const ShapeParameter& parameter : shape.parameters) {
    request.values[parameter.name] = ParseValue(parameter, texts[parameter.name]);
  }
  // Takes all the values together, so it has to wait until the last one is read.
  RequireShapeSize(shape, request.values);
  return request;
}

void PrintOverview() {
  std::cout << "Usage: corvane-sample SHAPE [options] -O FILE\n"
               "Writes a point file of a shape of known topology.\n\n";
  for (const Shape& shape : Shapes()) {
    // These two only give the options something to point at; nothing is parsed into them.
    std::map<std::string, std::string> texts;
    std::string outputFile;
    PrintShapeHelp(shape, ShapeOptions(shape, texts, outputFile));
  }
}

// Takes one request from the arguments to the written file: find the shape, parse its options,
// generate the points, check them, write them. A refusal is thrown rather than returned, and
// RunOrRefuse turns it into a status.
int Run(int argc, char** argv) {
  if (argc < 2) throw ShapeError("no shape given; corvane-sample -h lists the shapes");
  std::string first = argv[1];
  if (first == "-h" || first == "--help") {
    PrintOverview();
    return FlushStandardOutput(kStatusCompleted);
  }
  const Shape& shape = FindShape(first);
  // The first two entries are the program and the shape; with no more than those the vector is
  // empty, and missing required options are reported by the parser.
  Request request = ParseShapeOptions(shape, std::vector<std::string>(argv + 2, argv + argc));
  if (request.helpOnly) return FlushStandardOutput(kStatusCompleted);
  threads::FitTeam();
  Progress::Run progress;
  PointCloud set;
  {
    // The inner block ends the stage as soon as the points exist, so checking and writing are not
    // counted as sampling.
    Progress::Stage stage("sampling");
    shape.generate(request.values, set);
  }
  // Checked before the file is written, so a set refused here leaves no output from this run.
  RequireFinitePoints(set);
  set.WriteBackToFile(request.outputFile.c_str());
  return kStatusCompleted;
}

// Boost's errors derive from std::logic_error but not from std::invalid_argument, hence two
// handlers. Exceptions of other types pass through to ReportFailures in RunSample.
int RunOrRefuse(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const po::error& e) {
    std::cerr << "ERROR: " << e.what() << std::endl;
  } catch (const std::invalid_argument& e) {
    std::cerr << "ERROR: " << e.what() << std::endl;
  }
  // Reached only after one of the handlers, since the try block returns on success.
  return kStatusCommandLine;
}

}  // namespace

static int RunSample(int argc, char** argv) {
  return ReportFailures([&] { return RunOrRefuse(argc, argv); },
                        "Out of memory: the shape needs more memory than is available");
}

int main(int argc, char** argv) {
  return StartProgram("corvane-sample", argc, argv, RunSample);
}
