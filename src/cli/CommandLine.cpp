#include "cli/CommandLine.h"

#include <algorithm>
#include <boost/program_options.hpp>
#include <iostream>
#include <stdexcept>

#include "io/Failure.h"
#include "memory/MemoryBudget.h"

namespace po = boost::program_options;

const char* strLicense =
    "Corvane\n"
    "Copyright (c) the Corvane authors\n"
    "\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software and associated documentation files (the \"Software\"), to deal\n"
    "in the Software without restriction, including without limitation the rights\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
    "copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included in all\n"
    "copies or substantial portions of the Software.\n"
    "\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
    "SOFTWARE.";

// The run's values as the messages of the command line name them.
constexpr ParameterNames kOptionNames{"the argument for option '--epsilon'",
                                      "the argument for option '--delta'",
                                      "the argument for option '--dim'"};

// Values the option library accepts but a run cannot use: a negative or non-finite scale
// never terminates the subsampling, a negative dimension has no complex.
static bool CheckRunSettings(float epsilon, float delta, int dim, bool useGraphDistance,
                             RunSettings& run) {
  try {
    run.parameters = RunParameters::Checked(epsilon, delta, dim, useGraphDistance, kOptionNames);
    return true;
  } catch (const RunError& e) {
    std::cerr << "ERROR: " << e.what() << std::endl;
    return false;
  }
}

// Without the option the budget is the default one.
static bool ReadMemoryLimit(bool given, const std::string& text, std::uint64_t& bytes) {
  if (!given || memory::ParseSize(text, bytes)) return true;
  std::cerr << "ERROR: the argument for option '--memory-limit' must be a size such as 8G, 512M "
               "or 1000000 (bytes)"
            << std::endl;
  return false;
}

// The option library fills the placeholders of its messages by searching the whole message
// again after every replacement, so a word holding its own placeholder ("--dim %value%")
// would loop for ever. A command-line word cannot hold a NUL: its '%' signs stand as NULs
// while the message is formatted and are put back after.
class OptionErrorText : public po::error_with_option_name {
 public:
  static std::string Of(po::error& e) {
    auto* named = dynamic_cast<po::error_with_option_name*>(&e);
    if (named == nullptr) return e.what();
    NameShortOptionsAsTyped(*named);
    for (auto& entry : named->*&OptionErrorText::m_substitutions) {
      std::replace(entry.second.begin(), entry.second.end(), '%', '\0');
    }
    named->what();
    std::string text = named->*&OptionErrorText::m_message;
    std::replace(text.begin(), text.end(), '\0', '%');
    return text;
  }

 private:
  // Errors raised after parsing (a value that does not convert, an option given twice) name
  // every option with the long prefix, "--g" for -g; the options with a single-letter name
  // have no long form, so they are named as they are typed.
  static void NameShortOptionsAsTyped(po::error_with_option_name& e) {
    auto& substitutions = e.*&OptionErrorText::m_substitutions;
    std::string name = substitutions["option"];
    name.erase(0, name.find_first_not_of('-'));
    if (name.size() != 1) return;
    e.set_option_name("-" + name);
    e.set_original_token("-" + name);
    e.set_prefix(po::command_line_style::allow_dash_for_short);
  }
};

bool ParseCommand(int argc, char** argv, RunSettings& run) {
  bool useGraphDistance = false;
  float epsilon = 0.05f;
  float delta = 0.0f;
  int dim = 0;
  bool persistence = false;
  std::string memoryLimit;
  bool memoryLimitGiven = false;
  try {
    po::options_description options("Corvane Usage", 80, 40);
    options.add_options()(",h", "Help information;")(",l", "License information;")(
        "type", po::value<int>(&run.type)->required(),
        "Input data type: point cloud (0) or weighted graph (1);")(
        ",I", po::value<std::string>(&run.inputFile)->required(), "Input file name;")(
        ",O", po::value<std::string>(&run.outputPrefix)->required(), "Output file name prefix;")(
        ",g", po::value<bool>(&useGraphDistance)->default_value(false),
        "Subsample by Euclidean distance (false) or graph distance (true); for weighted graph "
        "input, it's always (true);")(
        "epsilon", po::value<float>(&epsilon),
        "Parameter for building the Rips graph on input samples; Not used for weighted graph "
        "input;")("delta", po::value<float>(&delta)->required(),
                  "Parameter for generating subsamples from input samples;")(
        "dim", po::value<int>(&dim)->required(),
        "The maximum dimension of simplices in output complex;")(
        "persistence", po::bool_switch(&persistence),
        "Also write the births of the simplices and their persistence pairs;")(
        "memory-limit", po::value<std::string>(&memoryLimit),
        "Memory the run may use, such as 8G or 512M; the memory available by default;");
    try {
      po::variables_map settings;
      // An empty positional table makes a stray word an error instead of being ignored.
      po::positional_options_description noPositional;
      po::store(po::command_line_parser(argc, argv).options(options).positional(noPositional).run(),
                settings);
      memoryLimitGiven = settings.count("memory-limit") != 0;
      if (settings.count("-h")) std::cout << options << std::endl;
      if (settings.count("-l")) std::cout << strLicense << std::endl;
      po::notify(settings);
    } catch (po::required_option& e) {
      std::cerr << "ERROR: " << OptionErrorText::Of(e) << std::endl;
      return false;
    } catch (po::error& e) {
      std::cerr << "ERROR: " << OptionErrorText::Of(e) << std::endl;
      return false;
    }
    if (!CheckRunSettings(epsilon, delta, dim, useGraphDistance, run)) return false;
    run.parameters.recordBirths = persistence;
    return ReadMemoryLimit(memoryLimitGiven, memoryLimit, run.memoryLimit);
  } catch (const std::exception& e) {
    std::cerr << "Unhandled Exception reached the top of main: " << e.what()
              << ", application will now exit" << std::endl;
    return false;
  }
}
