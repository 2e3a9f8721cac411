#ifndef CORVANE_FUZZ_COMMAND_WORDS_H
#define CORVANE_FUZZ_COMMAND_WORDS_H

#include <string>
#include <vector>

#include "cli/Driver.h"

namespace fuzz {

// The argument vector of `words`, null-terminated; it points into the words.
inline std::vector<char*> ArgumentVector(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// The seven run settings with the program's start values.
struct RunSettings {
  int type = 0;
  std::string inputFile;
  std::string outputPrefix;
  bool useGraphDistance = false;
  float epsilon = 0.05f;
  float delta = 0.0f;
  int dim = 0;
};

// ParseCommand on `words`, the program name first; true when the run may go ahead.
inline bool ParseWords(std::vector<std::string> words, RunSettings& s) {
  std::vector<char*> argv = ArgumentVector(words);
  return ParseCommand(static_cast<int>(words.size()), argv.data(), s.type, s.inputFile,
                      s.outputPrefix, s.useGraphDistance, s.epsilon, s.delta, s.dim);
}

}  // namespace fuzz

#endif
