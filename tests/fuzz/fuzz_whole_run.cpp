// A whole run of the program on a tiny input. The first five bytes choose the settings: the
// road, -g, epsilon and delta (byte / 32, so 0 to 7.97) and dim (0 to 4); the rest is the
// point file or the weighted-graph file. Inputs of more than a few dozen lines or vertices
// are skipped so that every run, the flag complex included, stays fast.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "CommandWords.h"
#include "FuzzSupport.h"
#include "cli/Driver.h"
#include "io/TextIO.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

namespace {

constexpr std::size_t kSettingBytes = 5;
constexpr long kMostLines = 32;
constexpr int kMostVertices = 32;

// Multiples of 1/32 are written exactly in six decimals.
std::string Scale(std::uint8_t byte) {
  return std::to_string(byte / 32.0);
}

std::vector<std::string> CommandLine(const std::uint8_t* settings, const std::string& input,
                                     const std::string& prefix) {
  return {"corvane",
          "--type",
          std::to_string(settings[0] & 1),
          "-I",
          input,
          "-O",
          prefix,
          "-g",
          std::to_string(settings[1] & 1),
          "--epsilon",
          Scale(settings[2]),
          "--delta",
          Scale(settings[3]),
          "--dim",
          std::to_string(settings[4] % 5)};
}

bool TooLarge(const std::uint8_t* settings, std::string_view file) {
  if (std::count(file.begin(), file.end(), '\n') > kMostLines) return true;
  bool weightedGraph = (settings[0] & 1) != 0;
  return weightedGraph && fuzz::AnnouncedCount(file, true, 1) > kMostVertices;
}

std::vector<std::string_view> RunRefusals() {
  std::vector<std::string_view> refusals = fuzz::kPointFileRefusals;
  // A point file that opens with the array magic bytes is read as an array.
  refusals.insert(refusals.end(), fuzz::kNpyFileRefusals.begin(), fuzz::kNpyFileRefusals.end());
  refusals.insert(refusals.end(), fuzz::kWeightedGraphRefusals.begin(),
                  fuzz::kWeightedGraphRefusals.end());
  return refusals;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSettingBytes) return -1;
  std::string_view file(reinterpret_cast<const char*>(data) + kSettingBytes, size - kSettingBytes);
  if (TooLarge(data, file)) return -1;
  const std::string input =
      fuzz::WriteInput("input.txt", data + kSettingBytes, size - kSettingBytes);
  const std::string prefix = fuzz::ScratchPath("run");
  const std::string outputs[] = {prefix + "_stat.txt", prefix + "_complex.txt"};
  for (const std::string& output : outputs) std::filesystem::remove(output);

  std::vector<std::string> words = CommandLine(data, input, prefix);
  std::vector<char*> argv = fuzz::ArgumentVector(words);
  static const std::vector<std::string_view> refusals = RunRefusals();
  int status = -1;
  if (!fuzz::CompletesOrRefuses(
          refusals, [&] { status = RunCommand(static_cast<int>(words.size()), argv.data()); })) {
    return 0;
  }
  fuzz::Require(status == 0, "a run that is not refused completes");
  for (const std::string& output : outputs) {
    fuzz::Require(std::filesystem::exists(output), "both output files written");
  }
  return 0;
}
