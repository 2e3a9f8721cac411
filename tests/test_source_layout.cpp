// README's "Source layout" names every folder of src/ as it is on disk, so a new subsystem
// cannot land without its line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProcessRunner.h"

namespace {

// Cuts from the heading to the next second-level heading. The search for that one starts at begin
// + 1 so it cannot match the same heading again. If none follows, npos minus begin is still past
// the end, and substr stops at the end of the text. A missing heading gives an empty string.
std::string SourceLayoutSection() {
  const std::string readme =
      testing_support::ReadFileText(std::filesystem::path(CORVANE_SOURCE_ROOT) / "README.md");
  const std::size_t begin = readme.find("\n## Source layout\n");
  if (begin == std::string::npos) return "";
  return readme.substr(begin, readme.find("\n## ", begin + 1) - begin);
}

}  // namespace

TEST(SourceLayout, NamesEveryFolderOfTheSourceTree) {
  const std::string section = SourceLayoutSection();
  ASSERT_FALSE(section.empty()) << "README.md has no \"## Source layout\" section";
  int folders = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(CORVANE_SOURCE_ROOT) / "src")) {
    if (!entry.is_directory()) continue;
    ++folders;
    // The backticks and the slash make the match exact, so a folder name inside a longer word does
    // not count.
    const std::string name = "`" + entry.path().filename().string() + "/`";
    EXPECT_NE(section.find(name), std::string::npos) << name << " is missing from the layout";
  }
  EXPECT_GT(folders, 0);
  for (const char* outside : {"`python/`", "`tools/`", "`viewer/`", "`bench/`"}) {
    EXPECT_NE(section.find(outside), std::string::npos) << outside << " is missing from the layout";
  }
}
