// corvane --persistence through the built binaries: on the Euclidean road the simplices born
// by a scale are those of a run at that scale, and the Betti numbers read off the pairs are
// corvane-betti's of that run; the files do not depend on the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "homology/PersistenceFile.h"
#include "io/TextIO.h"

using testing_support::ProcessResult;
using testing_support::ReadFileText;
using testing_support::RunProcess;
using testing_support::ScratchDir;
using testing_support::SiblingTool;

namespace {

using Simplex = std::vector<int>;
// The landmark lines, then per dimension from 1 the simplices in file order.
struct ComplexFile {
  std::vector<std::string> landmarkLines;
  std::vector<std::vector<Simplex>> simplices;
};

ComplexFile ParseComplexFile(const std::string& text) {
  ComplexFile file;
  int landmarks = -1;
  TextIO::ForEachLine(text, [&](std::string_view line, std::size_t number) {
    if (number == 1) {
      TextIO::Scanner scanner(line);
      int coordinates = 0;
      scanner.ReadInt(coordinates);
      scanner.ReadInt(landmarks);
    } else if (static_cast<int>(file.landmarkLines.size()) < landmarks) {
      file.landmarkLines.emplace_back(line);
    } else if (!line.empty()) {
      TextIO::Scanner scanner(line);
      int count = 0;
      scanner.ReadInt(count);
      Simplex simplex(count);
      for (int& label : simplex) scanner.ReadInt(label);
      if (file.simplices.size() < simplex.size()) file.simplices.resize(simplex.size());
      file.simplices[count - 1].push_back(simplex);
    }
    return true;
  });
  return file;
}

std::string Shortest(float value) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

ProcessResult RunCorvane(const ScratchDir& dir, const std::string& input,
                         const std::string& epsilon, const std::string& delta, int dim,
                         const std::string& prefix, bool persistence,
                         const std::string& threads = "2") {
  std::vector<std::string> args = {
      "-I",        std::string(CORVANE_GOLDEN_DIR) + "/inputs/" + input,
      "--type",    "0",
      "--epsilon", epsilon,
      "--delta",   delta,
      "--dim",     std::to_string(dim),
      "-O",        prefix};
  if (persistence) args.push_back("--persistence");
  ProcessResult run = RunProcess(CORVANE_BINARY, args, dir.path(), {{"OMP_NUM_THREADS", threads}});
  EXPECT_EQ(run.status, 0) << run.err;
  return run;
}

// The numbers of a corvane-betti report: the Betti numbers, then the Euler characteristic;
// the mark of the top dimension is left out.
std::vector<long long> ReportNumbers(const std::string& report) {
  std::vector<long long> numbers;
  TextIO::ForEachLine(report, [&](std::string_view line, std::size_t) {
    const std::size_t equals = line.find("= ");
    long long value = 0;
    std::from_chars(line.data() + equals + 2, line.data() + line.size(), value);
    numbers.push_back(value);
    return true;
  });
  return numbers;
}

// A report up to a higher dimension than the complex's has Betti numbers 0 there.
std::vector<long long> PaddedTo(std::vector<long long> numbers, std::size_t size) {
  numbers.insert(numbers.end() - 1, size - std::min(size, numbers.size()), 0);
  return numbers;
}

struct Case {
  const char* input;
  const char* epsilon;
  const char* delta;
  int dim;
  std::vector<float> scales;
};

// Scales below epsilon, on edges' own lengths of dyadic grids and coincident points, and
// three scales that are births of the run (least, median and largest edge birth).
std::vector<float> ScalesOf(const Case& c, const Homology::PersistenceRecord& record) {
  std::vector<float> scales = c.scales;
  if (record.filtration.births.size() < 2 || record.filtration.births[1].empty()) return scales;
  std::vector<float> edges = record.filtration.births[1];
  std::sort(edges.begin(), edges.end());
  for (float birth : {edges.front(), edges[edges.size() / 2], edges.back()}) {
    scales.push_back(static_cast<float>(Homology::ScaleOfBirth(record.kind, birth)));
  }
  return scales;
}

}  // namespace

TEST(PersistenceRuns, SimplicesBornByAScaleAreARunAtThatScale) {
  const Case cases[] = {
      {"circle2d.txt", "0.25", "0.15", 2, {0.1f, 0.15f, 0.2f}},
      {"torus3d.txt", "0.45", "0.45", 3, {0.2f, 0.3f, 0.4f}},
      {"sphere3d.txt", "0.3", "0.25", 3, {0.15f, 0.22f}},
      {"clusters3d.txt", "0.2", "0.15", 3, {0.05f, 0.1f, 0.15f}},
      {"cube4d.txt", "0.3", "0.35", 3, {0.2f}},
      {"grid2d_dyadic.txt", "0.5", "0.375", 3, {0.125f, 0.25f, 0.375f}},
      {"grid3d_dyadic.txt", "1", "1", 3, {0.5f, 0.75f}},
      {"grid2d_f32_squares.txt", "1.000244140625", "1.000244140625", 3, {0.5001220703125f, 1.0f}},
      {"coincident.txt", "0.25", "0.2", 2, {0.0f, 0.1f, 0.2f}},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    RunCorvane(dir, c.input, c.epsilon, c.delta, c.dim, "whole", true);
    const ComplexFile wholeComplex =
        ParseComplexFile(ReadFileText(dir.path() / "whole_complex.txt"));
    const Homology::PersistenceRecord record = Homology::ParsePersistenceText(
        ReadFileText(dir.path() / "whole_persistence.txt"), "whole_persistence.txt");
    ASSERT_EQ(record.kind, Homology::ScaleKind::kDistance);
    for (float scale : ScalesOf(c, record)) {
      const std::string at = Shortest(scale);
      SCOPED_TRACE(std::string(c.input) + " at " + at);
      RunCorvane(dir, c.input, at, c.delta, c.dim, "cut", false);
      const ComplexFile cut = ParseComplexFile(ReadFileText(dir.path() / "cut_complex.txt"));
      ASSERT_EQ(cut.landmarkLines, wholeComplex.landmarkLines);
      const float birthBound = Homology::BirthOfScale(record.kind, scale);
      for (int d = 1; d <= c.dim; ++d) {
        std::set<Simplex> born;
        if (d < static_cast<int>(wholeComplex.simplices.size())) {
          for (std::size_t k = 0; k < wholeComplex.simplices[d].size(); ++k) {
            if (record.filtration.births[d][k] <= birthBound)
              born.insert(wholeComplex.simplices[d][k]);
          }
        }
        std::set<Simplex> separate;
        if (d < static_cast<int>(cut.simplices.size())) {
          separate.insert(cut.simplices[d].begin(), cut.simplices[d].end());
        }
        EXPECT_EQ(born, separate) << "dimension " << d;
      }
      const ProcessResult fromPairs =
          RunProcess(SiblingTool("corvane-betti"), {"--at", at, "whole_complex.txt"}, dir.path());
      const ProcessResult ofTheRun =
          RunProcess(SiblingTool("corvane-betti"), {"cut_complex.txt"}, dir.path());
      ASSERT_EQ(fromPairs.status, 0) << fromPairs.err;
      const std::vector<long long> numbers = ReportNumbers(fromPairs.out);
      EXPECT_EQ(numbers, PaddedTo(ReportNumbers(ofTheRun.out), numbers.size())) << fromPairs.out;
      EXPECT_NE(fromPairs.out.find("betti[" + std::to_string(c.dim) + "] = "), std::string::npos);
    }
  }
}

// The option adds its file and changes nothing else a run writes or prints.
TEST(PersistenceRuns, LeaveTheOtherFilesAndTheConsoleAsTheyAre) {
  ScratchDir dir;
  const ProcessResult plain = RunCorvane(dir, "torus3d.txt", "0.45", "0.45", 3, "plain", false);
  const ProcessResult with = RunCorvane(dir, "torus3d.txt", "0.45", "0.45", 3, "with", true);
  auto renamed = [](std::string text) {
    for (std::size_t at = text.find("with_"); at != std::string::npos; at = text.find("with_")) {
      text.replace(at, 5, "plain_");
    }
    return text;
  };
  EXPECT_EQ(renamed(with.out), plain.out);
  EXPECT_EQ(with.err, plain.err);
  EXPECT_EQ(ReadFileText(dir.path() / "with_stat.txt"),
            ReadFileText(dir.path() / "plain_stat.txt"));
  EXPECT_EQ(ReadFileText(dir.path() / "with_complex.txt"),
            ReadFileText(dir.path() / "plain_complex.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "plain_persistence.txt"));
}

TEST(PersistenceRuns, FilesAreTheSameOnEveryThreadCount) {
  ScratchDir dir;
  std::string oneThread;
  for (const char* threads : {"1", "2", "3", "8"}) {
    RunCorvane(dir, "torus3d.txt", "0.45", "0.3", 3, "run", true, threads);
    const std::string files = ReadFileText(dir.path() / "run_persistence.txt") +
                              ReadFileText(dir.path() / "run_complex.txt");
    if (oneThread.empty()) oneThread = files;
    EXPECT_TRUE(files == oneThread) << threads << " threads";
  }
}

namespace {

// The lifetimes of a dimension's classes, longest first; a class that never dies lives until
// epsilon, where the filtration ends.
std::vector<double> Lifetimes(const Homology::PersistenceRecord& record, int d, float epsilon) {
  std::vector<double> lifetimes;
  for (const Homology::PersistencePair& pair : record.diagram[d]) {
    const double death =
        std::isinf(pair.death) ? epsilon : Homology::ScaleOfBirth(record.kind, pair.death);
    lifetimes.push_back(death - Homology::ScaleOfBirth(record.kind, pair.birth));
  }
  std::sort(lifetimes.rbegin(), lifetimes.rend());
  return lifetimes;
}

}  // namespace

// 10^5 points of each shape: the true classes live a quarter of the filtration or more, and
// three times longer than any other class of their dimensions. Epsilon is the least of about 60
// expected neighbours that makes the torus's loops outlive the accidents that much.
TEST(PersistenceRuns, TrueClassesOfSampledShapesLiveThreeTimesLongerThanAnyOther) {
  struct Shape {
    std::vector<std::string> sample;
    float epsilon;
    const char* delta;
    // The number of true classes in dimensions 1 and 2.
    std::vector<std::size_t> trueClasses;
  };
  const Shape shapes[] = {
      {{"torus-uniform", "--R", "2", "--r", "0.8", "--count", "100000"}, 0.25f, "0.6", {2, 1}},
      {{"sphere-uniform", "--r", "1", "--count", "100000"}, 0.1f, "0.35", {0, 1}},
  };
  ScratchDir dir;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.sample[0]);
    std::vector<std::string> sample = shape.sample;
    sample.insert(sample.end(), {"-O", "shape.txt"});
    ASSERT_EQ(RunProcess(SiblingTool("corvane-sample"), sample, dir.path()).status, 0);
    const ProcessResult run =
        RunProcess(CORVANE_BINARY,
                   {"-I", "shape.txt", "--type", "0", "--epsilon", Shortest(shape.epsilon),
                    "--delta", shape.delta, "--dim", "3", "-O", "shape", "--persistence"},
                   dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Homology::PersistenceRecord record = Homology::ParsePersistenceText(
        ReadFileText(dir.path() / "shape_persistence.txt"), "shape_persistence.txt");
    for (int d = 1; d <= 2; ++d) {
      const std::vector<double> lifetimes = Lifetimes(record, d, shape.epsilon);
      const std::size_t real = shape.trueClasses[d - 1];
      ASSERT_GE(lifetimes.size(), real) << "dimension " << d;
      if (real == 0) continue;
      EXPECT_GE(lifetimes[real - 1], shape.epsilon / 4) << "dimension " << d;
      if (lifetimes.size() == real) continue;
      EXPECT_GE(lifetimes[real - 1], 3 * lifetimes[real])
          << "dimension " << d << ": class " << real << " lives " << lifetimes[real - 1]
          << ", the next " << lifetimes[real];
    }
  }
}

// On the graph-distance roads the filtration keeps the run's colours: at the largest birth it
// is the run's whole complex, and on the weighted-graph road every edge is born at a weight
// of the input.
TEST(PersistenceRuns, GraphDistanceRoadsFilterTheRunsOwnComplex) {
  struct Road {
    std::vector<std::string> args;
    Homology::ScaleKind kind;
  };
  const std::string inputs = std::string(CORVANE_GOLDEN_DIR) + "/inputs/";
  const Road roads[] = {
      {{"-I", inputs + "circle2d.txt", "--type", "0", "-g", "1", "--epsilon", "0.25", "--delta",
        "0.2", "--dim", "2"},
       Homology::ScaleKind::kDistance},
      {{"-I", inputs + "graph_dyadic.txt", "--type", "1", "--delta", "0.5", "--dim", "3"},
       Homology::ScaleKind::kWeight},
  };
  ScratchDir dir;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.args[1]);
    std::vector<std::string> args = road.args;
    args.insert(args.end(), {"-O", "road", "--persistence"});
    const ProcessResult run = RunProcess(CORVANE_BINARY, args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Homology::PersistenceRecord record = Homology::ParsePersistenceText(
        ReadFileText(dir.path() / "road_persistence.txt"), "road_persistence.txt");
    ASSERT_EQ(record.kind, road.kind);
    const std::vector<float>& edges = record.filtration.births[1];
    ASSERT_FALSE(edges.empty());
    const float last = *std::max_element(edges.begin(), edges.end());
    const std::string at = Shortest(static_cast<float>(Homology::ScaleOfBirth(road.kind, last)));
    const ProcessResult fromPairs =
        RunProcess(SiblingTool("corvane-betti"), {"--at", at, "road_complex.txt"}, dir.path());
    const ProcessResult whole =
        RunProcess(SiblingTool("corvane-betti"), {"road_complex.txt"}, dir.path());
    EXPECT_EQ(ReportNumbers(fromPairs.out), ReportNumbers(whole.out));
    if (road.kind != Homology::ScaleKind::kWeight) continue;
    const std::string graph = ReadFileText(inputs + "graph_dyadic.txt");
    std::set<float> weights;
    TextIO::ForEachLine(graph, [&](std::string_view line, std::size_t) {
      TextIO::Scanner scanner(line);
      int a = 0, b = 0;
      float w = 0;
      if (scanner.ReadInt(a) && scanner.ReadInt(b) && scanner.ReadFloat(w) && scanner.AtEnd()) {
        weights.insert(w);
      }
      return true;
    });
    for (float birth : edges) EXPECT_EQ(weights.count(birth), 1u) << birth;
  }
}
