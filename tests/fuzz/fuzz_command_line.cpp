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
  fuzz::CompletesOrRefuses({},
                           [&] { accepted = fuzz::ParseWords(SplitWords(data, size), settings); });
  if (accepted) {
    const float epsilonSquare = settings.epsilon * settings.epsilon;
    const float deltaSquare = settings.delta * settings.delta;
    fuzz::Require(std::isfinite(epsilonSquare) && settings.epsilon >= 0, "usable epsilon");
    fuzz::Require(std::isfinite(deltaSquare) && settings.delta >= 0, "usable delta");
    fuzz::Require(settings.dim >= 0, "usable dim");
  }
  return 0;
}
