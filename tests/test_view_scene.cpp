// The parts of corvane-view's page: the scene of a complex file, the placement of its
// landmarks, the input points and the page text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "io/Failure.h"
#include "view/ForceLayout.h"
#include "view/NearestLandmark.h"
#include "view/PageBuilder.h"
#include "view/PrincipalAxes.h"
#include "view/ViewScene.h"

namespace {

// Checks how a complex file's text becomes a drawable scene and then a page. Most tests pass a
// small complex to View::BuildScene as a string and compare the scene's arrays with values worked
// out by hand; the others call PrincipalAxes, NearestLandmark or View::BuildPage directly. Input
// points arrive through a callback that returns the coordinates and sets their dimension, so no
// test here touches the disk. Random data comes from generators with fixed seeds, which keeps a
// failure repeatable. Distance is the Euclidean reference the geometric checks rely on.
double Distance(const float* a, const float* b, int dimension) {
  double sum = 0;
  // Widening to double before subtracting keeps float rounding out of the reference distance.
  for (int k = 0; k < dimension; ++k) sum += (double{a[k]} - b[k]) * (double{a[k]} - b[k]);
  return std::sqrt(sum);
}

// A solid tetrahedron on 0..3 and a lone triangle on 4..6, in R^3.
const char* const kTetrahedronAndTriangle =
    "3 7\n0 0 0 \n1 0 0 \n0 1 0 \n0 0 1 \n5 0 0 \n6 0 0 \n5 1 0 \n"
    "2 1 0 \n2 2 0 \n2 3 0 \n2 2 1 \n2 3 1 \n2 3 2 \n2 5 4 \n2 6 4 \n2 6 5 \n"
    "3 2 1 0 \n3 3 1 0 \n3 3 2 0 \n3 3 2 1 \n3 6 5 4 \n4 3 2 1 0 \n\n";

}  // namespace

TEST(ViewScene, GroupsTrianglesByTheirHighestCoface) {
  // Simplex lines give a vertex count and then landmark ordinals, so "3 6 5 4" is the lone
  // triangle. The title keeps only the last part of the path.
  ViewScene scene = View::BuildScene(kTetrahedronAndTriangle, "dir/shape.txt", nullptr);
  EXPECT_EQ(scene.title, "shape.txt");
  EXPECT_EQ(scene.simplexCounts, (std::vector<std::size_t>{7, 9, 5, 1}));
  // Two solid pieces make two components, with no loops or voids.
  EXPECT_EQ(scene.betti, (std::vector<std::int64_t>{2, 0, 0, 0}));
  // One triangle has no coface and four are faces of the tetrahedron. The array of triangles
  // follows the same order, so the lone triangle 4, 5, 6 must come first.
  EXPECT_EQ(scene.trianglesByTop, (std::vector<std::size_t>{1, 4}));
  // Five triangles of three ordinals each make 15 entries; the nine edges below make 18.
  ASSERT_EQ(scene.triangles.size(), 15u);
  EXPECT_EQ(std::vector<std::uint32_t>(scene.triangles.begin(), scene.triangles.begin() + 3),
            (std::vector<std::uint32_t>{4, 5, 6}));
  EXPECT_EQ(scene.edges.size(), 18u);
  EXPECT_EQ(scene.placement, Placement::kCoordinates);
  // Landmarks are stored as x, y, z triples, so this is the y of landmark 6, the point (5, 1, 0).
  EXPECT_EQ(scene.landmarks[3 * 6 + 1], 1.0f);
}

TEST(ViewScene, PadsFewerThanThreeCoordinatesWithZeros) {
  // The third value of each landmark is the added zero: the drawing arrays have a stride of three
  // even for a complex in the plane.
  ViewScene scene = View::BuildScene("2 2\n1 2 \n3 4 \n2 1 0 \n\n", "flat.txt", nullptr);
  EXPECT_EQ(scene.landmarks, (std::vector<float>{1, 2, 0, 3, 4, 0}));
}

// Points of a 3-D subspace of R^5 in general position keep their distances on its three
// principal axes, landmarks and input points alike.
TEST(ViewScene, PrincipalAxesOfFlatPointsKeepTheirDistances) {
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> uniform(-1, 1);
  // The rows are orthonormal, so a, b and c are distances along them. The factors 3, 2 and 1 below
  // give the three directions clearly different spreads.
  const double basis[3][5] = {{0.6, 0.8, 0, 0, 0}, {0, 0, 0.6, 0, 0.8}, {-0.48, 0.36, 0, 0.8, 0}};
  std::vector<float> points;
  for (int i = 0; i < 40; ++i) {
    float a = uniform(generator) * 3, b = uniform(generator) * 2, c = uniform(generator);
    for (int k = 0; k < 5; ++k) {
      // Adding k moves the flat away from the origin, so the axes have to describe the spread
      // about the centre rather than the raw coordinates.
      points.push_back(static_cast<float>(a * basis[0][k] + b * basis[1][k] + c * basis[2][k] + k));
    }
  }
  PrincipalAxes axes(points, 5);
  std::vector<float> projected = axes.ProjectAll(points);
  for (int i = 0; i < 40; ++i) {
    for (int j = i + 1; j < 40; ++j) {
      EXPECT_NEAR(Distance(&projected[3 * i], &projected[3 * j], 3),
                  Distance(&points[5 * i], &points[5 * j], 5), 1e-4);
    }
  }

  std::string text = "5 40\n";
  for (std::size_t i = 0; i < points.size(); ++i) {
    // std::to_string keeps six decimals, so the landmarks read back differ slightly from the
    // points; the tolerance of 1e-4 below covers that.
    text += std::to_string(points[i]) + (i % 5 == 4 ? " \n" : " ");
  }
  text += "\n";
  // The limit of 100 exceeds the 40 points, so none is dropped and the cloud can be compared with
  // the landmarks entry by entry.
  CloudInput cloud{"points.txt",
                   [&](int& dimension) {
                     dimension = 5;
                     return points;
                   },
                   100};
  ViewScene scene = View::BuildScene(text, "five.txt", &cloud);
  EXPECT_EQ(scene.placement, Placement::kPrincipalAxes);
  ASSERT_EQ(scene.cloud.positions.size(), scene.landmarks.size());
  // The cloud holds the same points as the landmarks and must fall on them. Axes of its own, with
  // even one direction flipped, would fail here.
  for (std::size_t i = 0; i < scene.landmarks.size(); ++i) {
    EXPECT_NEAR(scene.cloud.positions[i], scene.landmarks[i], 1e-4);
  }
}

TEST(ViewScene, ForceLayoutOfAGraphWithoutCoordinates) {
  std::string text = "0 12\n";
  // With dimension 0 a landmark line holds a single number and no coordinates. The edges below
  // refer to ordinals 0 to 11, not to these numbers 0, 10, 20 and so on.
  for (int i = 0; i < 12; ++i) text += std::to_string(10 * i) + "\n";
  std::vector<std::uint32_t> edges;
  for (int i = 0; i < 12; ++i) {
    int j = (i + 1) % 12;
    // The larger ordinal goes first, as in the other complexes here; the closing edge, i = 11 and
    // j = 0, becomes "2 11 0".
    text += "2 " + std::to_string(std::max(i, j)) + " " + std::to_string(std::min(i, j)) + " \n";
  }
  ViewScene scene = View::BuildScene(text + "\n", "cycle.txt", nullptr);
  EXPECT_EQ(scene.placement, Placement::kForceLayout);
  EXPECT_EQ(scene.betti, (std::vector<std::int64_t>{1, 1}));
  // Exact equality is intended: the same file must give the same picture, so the layout may not
  // depend on an unseeded generator or on timing.
  EXPECT_EQ(View::BuildScene(text + "\n", "cycle.txt", nullptr).landmarks, scene.landmarks);
  // Laid out as a ring: neighbours close, the opposite landmark far.
  const float* p = scene.landmarks.data();
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(std::isfinite(p[3 * i]) && std::isfinite(p[3 * i + 1]) &&
                std::isfinite(p[3 * i + 2]));
    double neighbour = Distance(p + 3 * i, p + 3 * ((i + 1) % 12), 3);
    double opposite = Distance(p + 3 * i, p + 3 * ((i + 6) % 12), 3);
    // In a regular 12-gon the opposite corner is about 3.9 times as far as the neighbour, so a
    // factor of 2 accepts an uneven ring but not a folded one.
    EXPECT_GT(opposite, 2 * neighbour) << i;
  }
}

TEST(ViewScene, ThinsTheCloudEvenlyAndColoursByNearestLandmark) {
  std::vector<float> points;
  for (int i = 0; i < 10; ++i) points.insert(points.end(), {float(i), 0.0f});
  CloudInput cloud{"points.txt",
                   [&](int& dimension) {
                     dimension = 2;
                     return points;
                   },
                   4};
  ViewScene scene = View::BuildScene("2 2\n0 0 \n9 0 \n2 1 0 \n\n", "line.txt", &cloud);
  ASSERT_TRUE(scene.hasCloud);
  // The total still counts the points before thinning, 10 rather than the 4 kept.
  EXPECT_EQ(scene.cloud.totalCount, 10u);
  // Kept point i is the one at floor(i * 10 / 4), which gives 0, 2, 5 and 7, each padded to three
  // coordinates.
  EXPECT_EQ(scene.cloud.positions, (std::vector<float>{0, 0, 0, 2, 0, 0, 5, 0, 0, 7, 0, 0}));
  // The landmarks lie at x = 0 and x = 9, so the point at 5 is 5 away from the first and 4 from
  // the second and takes ordinal 1.
  EXPECT_EQ(scene.cloud.nearest, (std::vector<std::uint32_t>{0, 0, 1, 1}));
}

TEST(ViewScene, RefusesCoordinatesThatAreNotNumbers) {
  try {
    View::BuildScene("2 1\n0 zero \n\n", "bad.txt", nullptr);
    // Reached only if nothing was thrown; without it an accepted file would let the test pass.
    FAIL() << "accepted a coordinate that is not a number";
  } catch (const RunError& e) {
    EXPECT_STREQ(e.what(),
                 "Invalid complex file bad.txt, line 2: landmark coordinate 2 is not a number");
    EXPECT_EQ(e.status(), kStatusFailure);
  }
}

// Against a scan of every landmark, with repeated landmarks so that ties decide.
TEST(NearestLandmark, AgreesWithAFullScanAndBreaksTiesBySmallestOrdinal) {
  std::mt19937 generator(11);
  // Seven values a coordinate give 7 cells in one dimension and 49 in two, fewer than the 60
  // landmarks, so repeats are certain there.
  std::uniform_int_distribution<int> grid(0, 6);
  for (int dimension : {1, 2, 4}) {
    std::vector<float> landmarks;
    for (int i = 0; i < 60 * dimension; ++i) landmarks.push_back(float(grid(generator)));
    NearestLandmark search(landmarks, dimension);
    for (int q = 0; q < 300; ++q) {
      std::vector<float> point;
      // Odd queries are shifted by half a cell, which puts them midway between grid values and
      // makes different landmarks tie as well.
      for (int k = 0; k < dimension; ++k) point.push_back(grid(generator) + 0.5f * (q % 2));
      std::uint32_t expected = 0;
      for (std::uint32_t l = 1; l < 60; ++l) {
        // The strict comparison keeps the earlier landmark on a tie. Grid and half-grid values are
        // exact in floating point, so equal distances compare as equal.
        if (Distance(&landmarks[l * dimension], point.data(), dimension) <
            Distance(&landmarks[expected * dimension], point.data(), dimension)) {
          expected = l;
        }
      }
      EXPECT_EQ(search.Find(point.data()), expected) << "dimension " << dimension;
    }
  }
}

TEST(PageBuilder, FillsTheMarkersAndKeepsTheSceneInsideItsScriptElement) {
  ViewScene scene;
  // The title tries to close the script element and also contains a marker. The first must come
  // out escaped, and the second must stay as text, which a second replacement pass over the filled
  // page would break.
  scene.title = "a</script><b>&\"\\@CORVANE_SCRIPT@";
  scene.landmarks = {1.0f, -2.0f, 0.5f};
  scene.simplexCounts = {1};
  scene.betti = {1};
  std::string page =
      View::BuildPage(scene, "<x>@CORVANE_SCENE@</x><y>@CORVANE_SCRIPT@</y>", "code();");
  EXPECT_EQ(
      page,
      "<x>{\"title\":\"a\\u003c/script\\u003e\\u003cb\\u003e\\u0026\\\"\\\\@CORVANE_SCRIPT@\","
      "\"coordinateCount\":0,\"placement\":\"coordinates\",\"simplexCounts\":[1],"
      "\"betti\":[1],\"trianglesByTop\":[],\"landmarks\":\"AACAPwAAAMAAAAA/\","
      "\"edges\":\"\",\"triangles\":\"\",\"cloud\":null}</x><y>code();</y>");
}

// Each edge and triangle of the scene takes the birth of its own line of the complex file,
// whatever order the scene draws them in; a persistence file of another complex is refused.
TEST(ViewScene, EdgesAndTrianglesCarryTheBirthsOfTheirLines) {
  // The lines list the edges 2-1, 1-0, 2-0 and the triangle 2-1-0; births as weights.
  const char* const text = "0 3\n0\n1\n2\n2 2 1 \n2 1 0 \n2 2 0 \n3 2 1 0 \n\n";
  Homology::PersistenceRecord record;
  record.kind = Homology::ScaleKind::kWeight;
  // Births are grouped by dimension and follow the order of the lines: edge 2-1 is born at 3, 1-0
  // at 1 and 2-0 at 2.
  record.filtration.births = {{0, 0, 0}, {3, 1, 2}, {3}};
  // Edges 1-0 and 2-0 join components at 1 and 2, and one component never dies. The loop closes
  // and is filled at 3, so dimension 1 has no pair.
  record.diagram = {{{0, 1}, {0, 2}, {0, std::numeric_limits<float>::infinity()}}, {}, {}};
  ViewScene scene = View::BuildScene(text, "run_complex.txt", nullptr, &record);
  ASSERT_TRUE(scene.hasScales);
  EXPECT_EQ(scene.scales.kind, "weight");
  EXPECT_EQ(scene.scales.top, 2);
  // The scene lists the edges as 0-1, 0-2, 1-2, unlike the file, so births copied in file order
  // would read 3, 1, 2 below.
  ASSERT_EQ(scene.edges, (std::vector<std::uint32_t>{0, 1, 0, 2, 1, 2}));
  EXPECT_EQ(scene.scales.edgeBirths, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(scene.scales.triangleBirths, (std::vector<double>{3}));
  EXPECT_TRUE(std::isinf(scene.scales.pairs[0][2].second));
  // JSON has no infinity, so a class that never dies is written with null as its death.
  EXPECT_NE(View::SceneJson(scene).find("\"pairs\":[[[0,1],[0,2],[0,null]],[],[]]"),
            std::string::npos);
  // Two births are left for three edges, so the record no longer fits the complex.
  record.filtration.births[1].pop_back();
  EXPECT_THROW(View::BuildScene(text, "run_complex.txt", nullptr, &record), RunError);
}
