#ifndef CORVANE_FUZZ_SUPPORT_H
#define CORVANE_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "points/PointCloud.h"

// Shared machinery of the fuzz targets: the captured console, the per-process scratch
// directory and the checks that turn a wrong outcome into a crash libFuzzer can report.
namespace fuzz {

// Runs once per process: captures standard output (cleared before every input) so that a
// failure's message can be inspected, silences standard error and makes the scratch
// directory, which is removed when the process exits.
void Initialize();

// Path of `name` in the scratch directory.
std::string ScratchPath(const std::string& name);
// Writes the bytes to the scratch file `name` and returns its path.
std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);

// Runs `stage` and returns true when it completed. A failure is an accepted outcome only
// when it has status 1 and its message starts with one of `refusals`; any other ending
// aborts, which libFuzzer reports as a finding.
bool CompletesOrRefuses(const std::vector<std::string_view>& refusals,
                        const std::function<void()>& stage);

// Runs `read` on `text` written to the scratch file `name`, and again on the same text spelled
// with a byte order mark and CR LF line ends and with lone CR line ends (when the text holds
// no CR and no mark of its own). Every spelling must end alike: the same refusal, or the same
// description that `read` returns of what it read. True when the text was read.
bool ReadsAlikeInEverySpelling(std::string_view text, const std::string& name,
                               const std::vector<std::string_view>& refusals,
                               const std::function<std::string(const std::string& path)>& read);

// Exact text of a float for the descriptions.
std::string Exactly(float value);

// Aborts with `what` when `condition` does not hold.
void Require(bool condition, const char* what);

// Every point has the set's dimension, finite coordinates (a number beyond the range of a
// float is refused) and lies in the box of the two corners.
void CheckPointCloud(const PointCloud& set);

// The vertex count in the header of a graph file as its reader takes it: integer number
// `position` (from 0) of the first data line, or 0 when it cannot be read. Inputs that
// announce a huge graph are skipped: the reader rightly allocates every announced vertex.
int AnnouncedCount(std::string_view text, bool minusAllowed, int position);

// Refusal messages of the readers.
inline const std::vector<std::string_view> kPointFileRefusals = {"Invalid dimension ",
                                                                 "Invalid point at line "};
inline const std::vector<std::string_view> kNpyFileRefusals = {
    "Invalid .npy file ", "Invalid dimension 0", "Invalid point at index "};
inline const std::vector<std::string_view> kComplexFileRefusals = {"Invalid complex file "};
inline const std::vector<std::string_view> kWeightedGraphRefusals = {
    "Invalid header at line ", "Invalid coordinate row at line ", "Invalid edge at line ",
    "Missing coordinate rows in "};

}  // namespace fuzz

#endif
