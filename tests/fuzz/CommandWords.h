#ifndef CORVANE_FUZZ_COMMAND_WORDS_H
#define CORVANE_FUZZ_COMMAND_WORDS_H

#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace fuzz {

// The argument vector of `words`, null-terminated; it points into the words.
inline std::vector<char*> ArgumentVector(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// ParseCommand on `words`, the program name first; true when the run may go ahead.
inline bool ParseWords(std::vector<std::string> words, RunSettings& s) {
  std::vector<char*> argv = ArgumentVector(words);
  return ParseCommand(static_cast<int>(words.size()), argv.data(), s);
}

}  // namespace fuzz

#endif
