// `--version` on every program: the project's version on one line, status 0, nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "ProcessRunner.h"

namespace {

using testing_support::RunProcess;
using testing_support::ScratchDir;
using testing_support::SiblingTool;

TEST(VersionOption, EveryProgramPrintsTheProjectVersion) {
  ASSERT_TRUE(std::regex_match(CORVANE_VERSION, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
  ScratchDir scratch;
  for (const std::string program : {"corvane", "corvane-betti", "corvane-sample", "corvane-suggest",
                                    "corvane-topology", "corvane-view"}) {
    const std::string path = SiblingTool(program);
    // corvane-view is left out of builds without the viewer's npm packages.
    if (program == "corvane-view" && !std::filesystem::exists(path)) continue;
    testing_support::ProcessResult result = RunProcess(path, {"--version"}, scratch.path());
    EXPECT_EQ(result.status, 0) << program;
    EXPECT_EQ(result.out, program + " " + CORVANE_VERSION + "\n");
    EXPECT_EQ(result.err, "") << program;
    // Only alone: beside other words it is an unknown option, as before.
    EXPECT_NE(RunProcess(path, {"--version", "x"}, scratch.path()).status, 0) << program;
  }
}

}  // namespace
