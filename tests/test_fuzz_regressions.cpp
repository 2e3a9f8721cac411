// Inputs the fuzz targets under tests/fuzz found to crash or hang the program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/CommandWords.h"

namespace {

// Parses `words` after the program name and ends the process with the run's status: 0 when
// the run may go ahead, 2 when the command line is refused.
[[noreturn]] void ParseAndExit(std::vector<std::string> words) {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::_Exit(124);
  }).detach();
  words.insert(words.begin(), "corvane");
  RunSettings settings;
  std::exit(fuzz::ParseWords(words, settings) ? 0 : 2);
}

}  // namespace

// The option library fills the placeholders of its messages ("%value%", "%canonical_option%",
// ...) by searching the whole message again after every replacement, so a word holding its
// own placeholder made the formatting loop for ever while the message grew. The watchdog in
// ParseAndExit turns such a hang into a failed test.
TEST(FuzzRegressions, WordsHoldingMessagePlaceholdersAreRefusedWithTheirMessage) {
  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  const std::vector<std::string> run{"--type", "0", "-I", "in", "-O", "out", "--delta", "1"};
  auto with = [&run](std::vector<std::string> extra) {
    extra.insert(extra.begin(), run.begin(), run.end());
    return extra;
  };
  const Case cases[] = {
      {with({"--dim", "%value%"}),
       "ERROR: the argument \\('%value%'\\) for option '--dim' is invalid"},
      {with({"--dim=%value%x"}),
       "ERROR: the argument \\('%value%x'\\) for option '--dim' is invalid"},
      {with({"--dim", "1", "--epsilon", "%value%"}),
       "ERROR: the argument \\('%value%'\\) for option '--epsilon' is invalid"},
      {with({"--dim", "1", "-g", "%value%"}),
       "ERROR: the argument \\('%value%'\\) for option '-g' is invalid. Valid choices"},
      {with({"--dim", "1", "--%canonical_option%"}),
       "ERROR: unrecognised option '--%canonical_option%'"},
      {with({"--dim", "1", "--%original_token%"}),
       "ERROR: unrecognised option '--%original_token%'"},
      {with({"--dim", "1", "--di%canonical_option%"}),
       "ERROR: unrecognised option '--di%canonical_option%'"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(ParseAndExit(c.words), ::testing::ExitedWithCode(2), c.error) << c.words.back();
  }
}
