#ifndef CORVANE_TESTS_DEATH_MATCHERS_H
#define CORVANE_TESTS_DEATH_MATCHERS_H

#include <gtest/gtest.h>
#include <unistd.h>

// The program reports failures on standard output; a death test only sees standard error,
// so the dying child sends its standard output there before running the statement.
#define EXPECT_RUN_FAILS(statement, message) \
  EXPECT_EXIT(                               \
      {                                      \
        dup2(STDERR_FILENO, STDOUT_FILENO);  \
        statement;                           \
      },                                     \
      ::testing::ExitedWithCode(1), message)

#endif
