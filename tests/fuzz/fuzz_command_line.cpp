// The command-line parser: every line of the input is one argument word.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CommandWords.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

// The program name comes first, as in argv. The bytes "--dim\n2" give corvane, --dim and 2; an
// empty line gives an empty word, while a final line end adds none.
static std::vector<std::string> SplitWords(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"corvane"};
  std::string word;
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] == '\n') {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[k]));
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunSettings settings;
  bool accepted = false;
  // The refusal list is empty, so a RunError from the parser aborts the target; a command line may
  // be turned down only by returning false.
  fuzz::CompletesOrRefuses({},
                           [&] { accepted = fuzz::ParseWords(SplitWords(data, size), settings); });
  if (accepted) {
    const RunParameters& run = settings.parameters;
    // The squares are tested because a finite scale can still overflow: 1e20 fits a float, but its
    // square, 1e40, becomes infinite.
    const float epsilonSquare = run.epsilon.Value() * run.epsilon.Value();
    const float deltaSquare = run.delta.Value() * run.delta.Value();
    fuzz::Require(std::isfinite(epsilonSquare) && run.epsilon.Value() >= 0, "usable epsilon");
    fuzz::Require(std::isfinite(deltaSquare) && run.delta.Value() >= 0, "usable delta");
    fuzz::Require(run.dim >= 0, "usable dim");
  }
  return 0;
}
