/*
 * Checks the text form of a persistence record: births and pairs written by PersistenceFileText
 * must come back unchanged through ParsePersistenceText, two small files are pinned character by
 * character, and malformed texts must be refused with the line at fault. Both scale kinds are
 * covered, since a distance is written as the root of the stored birth and a weight as the birth
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "homology/PersistenceFile.h"
#include "io/Failure.h"

using Homology::Filtration;
using Homology::PersistenceDiagram;
using Homology::ScaleKind;

namespace {

constexpr float kNever = std::numeric_limits<float>::infinity();

// Births whose shown values are hard to read back: 0, the least float, values whose root or
// decimal sits near a rounding boundary, and the range a run's squares take.
std::vector<float> AwkwardBirths() {
  std::vector<float> births = {0.0f,
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::min(),
                               1e-30f,
                               0.1f,
                               1.0f / 3.0f,
                               1.0f,
                               std::nextafter(1.0f, 2.0f),
                               std::nextafter(1.0f, 0.0f),
                               0.0625f,
                               2.5e10f,
                               3.4e37f};
  std::mt19937 random(3);
  // The patterns from 0 to 0x7f7fffff are exactly the non-negative finite floats; the next one up
  // is infinity. Drawing patterns instead of values spreads the births over all magnitudes, down
  // to the subnormal ones.
  std::uniform_int_distribution<std::uint32_t> bits(0, 0x7f7fffffu);
  for (int k = 0; k < 20000; ++k) {
    const std::uint32_t pattern = bits(random);
    float value;
    std::memcpy(&value, &pattern, sizeof value);
    births.push_back(value);
  }
  return births;
}

}  // namespace

TEST(PersistenceFile, EveryBirthReadsBackExactly) {
  for (ScaleKind kind : {ScaleKind::kDistance, ScaleKind::kWeight}) {
    Filtration filtration;
    filtration.births = {AwkwardBirths(), {0.5f}};
    PersistenceDiagram diagram = {{{0.0f, 0.1f}, {0.0f, kNever}}, {{1e-30f, 2.5e10f}}};
    const std::string text = Homology::PersistenceFileText(filtration, diagram, kind);
    const Homology::PersistenceRecord record = Homology::ParsePersistenceText(text, "file");
    EXPECT_EQ(record.kind, kind);
    ASSERT_EQ(record.filtration.births.size(), 2u);
    for (std::size_t k = 0; k < filtration.births[0].size(); ++k) {
      // Compared for exact equality, not nearness: for distances the reader has to land on the
      // very float whose root was written.
      ASSERT_EQ(record.filtration.births[0][k], filtration.births[0][k])
          << "birth " << filtration.births[0][k] << " as "
          << (kind == ScaleKind::kDistance ? "distance" : "weight");
    }
    EXPECT_EQ(record.filtration.births[1], filtration.births[1]);
    EXPECT_EQ(record.diagram, diagram);
  }
}

TEST(PersistenceFile, WorkedFile) {
  Filtration filtration;
  filtration.births = {{0.0f, 0.0f}, {0.25f}};
  const PersistenceDiagram diagram = {{{0.0f, 0.25f}, {0.0f, kNever}}, {}};
  // The header ends with the top dimension, and each section line gives a dimension and a count,
  // so the empty dimension 1 still has its "pairs 1 0". The stored 0.25 shows as 0.5 here and as
  // 0.25 for weights.
  EXPECT_EQ(Homology::PersistenceFileText(filtration, diagram, ScaleKind::kDistance),
            "persistence distance 1\npairs 0 2\n0 0.5\n0 inf\npairs 1 0\n"
            "births 0 2\n0\n0\nbirths 1 1\n0.5\n");
  EXPECT_EQ(Homology::PersistenceFileText(filtration, diagram, ScaleKind::kWeight),
            "persistence weight 1\npairs 0 2\n0 0.25\n0 inf\npairs 1 0\n"
            "births 0 2\n0\n0\nbirths 1 1\n0.25\n");
}

TEST(PersistenceFile, RefusesWhatIsNoPersistenceFile) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "line 1: expected the header"},
      {"persistence length 0\n", "line 1: expected the header"},
      {"persistence distance 0\npairs 1 0\n", "line 2: expected \"pairs 0 COUNT\""},
      {"persistence distance 0\npairs 0 1\n0\n", "line 3: expected a birth and a death"},
      {"persistence distance 0\npairs 0 1\n0 -1\n", "line 3: malformed value"},
      {"persistence distance 0\npairs 0 0\nbirths 0 1\ninf\n", "line 4: expected a birth"},
      {"persistence distance 0\npairs 0 0\nbirths 0 0\n0\n", "line 4: expected the end"},
      {"persistence weight 0\npairs 0 0\nbirths 0 2\n0\n", "line 5: expected a birth"},
  };
  for (const Case& c : cases) {
    try {
      Homology::ParsePersistenceText(c.text, "run_persistence.txt");
      // Reached only if nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const RunError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << e.what() << " for " << c.text;
      EXPECT_NE(std::string(e.what()).find("run_persistence.txt"), std::string::npos);
    }
  }
}

TEST(PersistenceFile, LiesBesideTheComplexFile) {
  // The suffix is replaced together with its underscore, and folder and prefix are kept.
  // complex.txt lacks the underscore and so gets the same answer as run.txt.
  EXPECT_EQ(Homology::PersistenceFileBeside("out/run_complex.txt"), "out/run_persistence.txt");
  EXPECT_EQ(Homology::PersistenceFileBeside("_complex.txt"), "_persistence.txt");
  EXPECT_EQ(Homology::PersistenceFileBeside("run.txt"), "");
  EXPECT_EQ(Homology::PersistenceFileBeside("complex.txt"), "");
}
