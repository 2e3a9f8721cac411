#ifndef CORVANE_TESTS_DEATH_MATCHERS_H
#define CORVANE_TESTS_DEATH_MATCHERS_H

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "io/Failure.h"

// Success when `run` fails with status 1 and its message, followed by the line feed the
// executables print after it, holds a match of the regular expression `pattern`.
template <typename Run>
::testing::AssertionResult RunFails(Run&& run, const std::string& pattern) {
  try {
    run();
  } catch (const RunError& error) {
    std::string printed = std::string(error.what()) + "\n";
    if (error.status() != kStatusFailure) {
      return ::testing::AssertionFailure() << "status " << error.status() << ": " << printed;
    }
    if (!std::regex_search(printed, std::regex(pattern, std::regex::extended))) {
      return ::testing::AssertionFailure() << "message " << printed << " does not match "
                                           << pattern;
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "completed without a failure";
}

#define EXPECT_RUN_FAILS(statement, pattern) EXPECT_TRUE(RunFails([&] { statement; }, pattern))

#endif
