/*
 * Turns the text of a complex file into the data of a 3-D picture: counts, Betti numbers, edges,
 * grouped triangles and a position for each landmark. BuildScene parses the text first, then
 * passes one ViewScene through the helpers, each filling its own part. Edges must be in the scene
 * before the landmarks are placed, because the force layout reads them. Triangles and their births
 * are walked in the same group order so that they stay aligned. Cloud points, when given, are
 * placed in the same frame as the landmarks, and input that does not fit together is reported
 * through Fail.
 */
#include "view/ViewScene.h"

#include <algorithm>

#include "complexfile/ComplexFileReader.h"
#include "homology/BettiNumbers.h"
#include "io/Failure.h"
#include "io/TextIO.h"
#include "view/ForceLayout.h"
#include "view/NearestLandmark.h"
#include "view/PrincipalAxes.h"

namespace View {
namespace {

// Accepts both separators on every platform: "a/b\c.txt" gives "c.txt", and a path without a
// separator comes back whole.
std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The reader checked the shape of the landmark lines (lines 2 .. L+1) but not their numbers,
// which take no part in the homology and which the picture needs.
std::vector<float> LandmarkCoordinates(std::string_view text, const ListedComplex& complex,
                                       const std::string& name) {
  std::vector<float> coordinates;
  coordinates.reserve(static_cast<std::size_t>(complex.landmarkCount) * complex.coordinateCount);
  TextIO::ForEachLine(text, [&](std::string_view line, std::size_t lineNumber) {
    if (lineNumber == 1) return true;
    if (lineNumber > static_cast<std::size_t>(complex.landmarkCount) + 1) return false;
    TextIO::Scanner scanner(line);
    for (int k = 0; k < complex.coordinateCount; ++k) {
      float value = 0;
      if (!scanner.ReadFloat(value)) {
        Fail("Invalid complex file " + name + ", line " + std::to_string(lineNumber) +
             ": landmark coordinate " + std::to_string(k + 1) + " is not a number");
      }
      coordinates.push_back(value);
    }
    return true;
  });
  return coordinates;
}

// Holds for dimensions 1 to 3 only: a larger one would write past each point's three slots, and
// zero would divide by zero. For dimension 2, {1, 2, 3, 4} becomes {1, 2, 0, 3, 4, 0}.
std::vector<float> PaddedToThree(const std::vector<float>& coordinates, int dimension) {
  std::size_t count = coordinates.size() / dimension;
  std::vector<float> positions(count * 3, 0.0f);
  for (std::size_t i = 0; i < count; ++i) {
    std::copy_n(&coordinates[i * dimension], dimension, &positions[i * 3]);
  }
  return positions;
}

// Keeps the table's order, on which the alignment of edgeBirths with the edges rests.
std::vector<std::uint32_t> AsOrdinals(const SimplexTable& table) {
  return std::vector<std::uint32_t>(table.labels.begin(), table.labels.end());
}

// The dimension of the highest simplex that has each triangle as a face (2 when none does).
std::vector<int> TriangleTops(const ListedComplex& complex) {
  // Callers make sure that the complex reaches dimension 2 before this lookup.
  const SimplexTable& triangles = complex.dimensions[2];
  std::vector<int> tops(triangles.count(), 2);
  // Dimensions rise, so a later write replaces a lower one and no maximum is needed: a triangle in
  // a tetrahedron gets 3, then 4 if a 4-simplex holds it too.
  for (int d = 3; d <= complex.topDimension(); ++d) {
    const SimplexTable& table = complex.dimensions[d];
    for (std::size_t position = 0; position < table.count(); ++position) {
      const int* s = table.simplex(position);
      for (int a = 0; a < table.size; ++a) {
        for (int b = a + 1; b < table.size; ++b) {
          for (int c = b + 1; c < table.size; ++c) {
            int triple[3] = {s[a], s[b], s[c]};
            // The result of find is used directly as an index, so each face of a listed simplex
            // must itself be in the triangle table.
            tops[triangles.find(triple)] = d;
          }
        }
      }
    }
  }
  return tops;
}

// The triangles grouped by top dimension, so the page draws each group in one colour.
void AddTriangles(const ListedComplex& complex, ViewScene& scene) {
  if (complex.topDimension() < 2) return;
  const SimplexTable& triangles = complex.dimensions[2];
  std::vector<int> tops = TriangleTops(complex);
  // One entry for each top dimension from 2 up: a complex of dimension 4 needs three.
  scene.trianglesByTop.assign(static_cast<std::size_t>(complex.topDimension()) - 1, 0);
  for (int top : tops) ++scene.trianglesByTop[top - 2];
  scene.triangles.reserve(triangles.labels.size());
  // One pass per group keeps table order inside it. Tops of {3, 2, 3, 2} give the positions 1, 3,
  // 0, 2 and counts of {2, 2}. AddScales repeats this order for the births, so change both
  // together.
  for (int top = 2; top <= complex.topDimension(); ++top) {
    for (std::size_t position = 0; position < triangles.count(); ++position) {
      if (tops[position] != top) continue;
      const int* t = triangles.simplex(position);
      scene.triangles.insert(scene.triangles.end(), t, t + 3);
    }
  }
}

// The births of dimension d by the table's positions: a dimension's simplices are listed on
// consecutive lines, so a position's rank in the file is its line less the dimension's first.
std::vector<double> BirthsByPosition(const SimplexTable& table,
                                     const Homology::PersistenceRecord& record, int d) {
  std::vector<double> births;
  // min_element has nothing to point at in an empty table.
  if (table.count() == 0) return births;
  const std::size_t first = *std::min_element(table.lines.begin(), table.lines.end());
  // Table order may differ from file order. Lines {12, 10, 11} start at 10, so entries 2, 0 and 1
  // of the births are taken.
  for (std::size_t line : table.lines) {
    births.push_back(
        Homology::ScaleOfBirth(record.kind, record.filtration.births[d][line - first]));
  }
  return births;
}

void AddScales(const ListedComplex& complex, const Homology::PersistenceRecord& record,
               const std::string& name, ViewScene& scene) {
  const int top = record.filtration.topDimension();
  // The record may reach a higher dimension than the complex, provided it has no births there.
  // Equal counts below that keep the index in BirthsByPosition within range.
  bool matches = top >= complex.topDimension();
  for (int d = 0; matches && d <= top; ++d) {
    const std::size_t count = d <= complex.topDimension() ? complex.dimensions[d].count() : 0;
    matches = record.filtration.births[d].size() == count;
  }
  if (!matches) Fail("The persistence file beside " + name + " is not that of its complex");
  ScaleView& scales = scene.scales;
  scene.hasScales = true;
  scales.kind = record.kind == Homology::ScaleKind::kDistance ? "distance" : "weight";
  scales.top = top;
  if (complex.topDimension() >= 1)
    scales.edgeBirths = BirthsByPosition(complex.dimensions[1], record, 1);
  if (complex.topDimension() >= 2) {
    const std::vector<double> births = BirthsByPosition(complex.dimensions[2], record, 2);
    const std::vector<int> tops = TriangleTops(complex);
    for (int group = 2; group <= complex.topDimension(); ++group) {
      for (std::size_t position = 0; position < births.size(); ++position) {
        if (tops[position] == group) scales.triangleBirths.push_back(births[position]);
      }
    }
  }
  for (const std::vector<Homology::PersistencePair>& dimension : record.diagram) {
    // A dimension without pairs still gets its empty list, so the index in scales.pairs remains
    // the dimension.
    std::vector<std::pair<double, double>>& pairs = scales.pairs.emplace_back();
    for (const Homology::PersistencePair& pair : dimension) {
      pairs.emplace_back(Homology::ScaleOfBirth(record.kind, pair.birth),
                         Homology::ScaleOfBirth(record.kind, pair.death));
    }
  }
}

// Evenly spread over the input order, so a thinned cloud still covers the whole shape.
std::vector<std::size_t> ThinnedIndices(std::size_t total, std::size_t limit) {
  std::size_t shown = std::min(total, limit);
  std::vector<std::size_t> indices(shown);
  for (std::size_t i = 0; i < shown; ++i) {
    // The product can exceed 64 bits, hence the wider type. A total of 10 with a limit of 4 gives
    // 0, 2, 5, 7; a total within the limit gives every index once, and a limit of 0 gives none.
    indices[i] = static_cast<std::size_t>(static_cast<unsigned __int128>(i) * total / shown);
  }
  return indices;
}

// The input points once read.
struct CloudPoints {
  std::string name;
  std::vector<float> points;
  int dimension = 0;
  std::size_t limit = 0;
};

// Missing coordinates and missing landmarks are tested before the dimensions are compared, so each
// case gets its own message.
void CheckCloudFits(const CloudPoints& cloud, const ListedComplex& complex,
                    const std::string& name) {
  if (complex.coordinateCount == 0) {
    Fail("Cannot draw the points of " + cloud.name + ": the landmarks of " + name +
         " have no coordinates");
  }
  if (complex.landmarkCount == 0) {
    Fail("Cannot draw the points of " + cloud.name + ": " + name + " has no landmarks");
  }
  if (cloud.dimension != complex.coordinateCount) {
    Fail("Cannot draw the points of " + cloud.name + ": they have " +
         std::to_string(cloud.dimension) + " coordinates, the landmarks of " + name + " have " +
         std::to_string(complex.coordinateCount));
  }
}

void AddCloud(const CloudPoints& cloud, const std::vector<float>& landmarkCoordinates,
              const PrincipalAxes* axes, ViewScene& scene) {
  const std::vector<float>& points = cloud.points;
  std::size_t dimension = static_cast<std::size_t>(cloud.dimension);
  // Built on the landmarks' own coordinates, not the placed ones, because a projection can bring
  // together points that are far apart.
  NearestLandmark nearest(landmarkCoordinates, cloud.dimension);
  scene.hasCloud = true;
  scene.cloud.totalCount = points.size() / dimension;
  for (std::size_t index : ThinnedIndices(scene.cloud.totalCount, cloud.limit)) {
    const float* point = &points[index * dimension];
    scene.cloud.nearest.push_back(nearest.Find(point));
    // The zeros serve as padding when a point has fewer than three coordinates. Without axes the
    // dimension must be at most 3, or the copy would overrun this array.
    float placed[3] = {0, 0, 0};
    if (axes) {
      axes->Project(point, placed);
    } else {
      std::copy_n(point, dimension, placed);
    }
    scene.cloud.positions.insert(scene.cloud.positions.end(), placed, placed + 3);
  }
}

void PlaceLandmarks(std::string_view text, const ListedComplex& complex, const std::string& name,
                    const CloudPoints* cloud, ViewScene& scene) {
  int dimension = complex.coordinateCount;
  // Once this check passes, the dimension is not zero, so the force layout below never has a cloud
  // to place.
  if (cloud) CheckCloudFits(*cloud, complex, name);
  if (dimension == 0) {
    scene.placement = Placement::kForceLayout;
    scene.landmarks = ForceLayout(complex.landmarkCount, scene.edges);
    return;
  }
  std::vector<float> coordinates = LandmarkCoordinates(text, complex, name);
  if (dimension <= 3) {
    scene.placement = Placement::kCoordinates;
    scene.landmarks = PaddedToThree(coordinates, dimension);
    if (cloud) AddCloud(*cloud, coordinates, nullptr, scene);
    return;
  }
  scene.placement = Placement::kPrincipalAxes;
  // The axes come from the landmarks alone, and the cloud is projected on the same ones; axes of
  // its own would shift it against the complex.
  PrincipalAxes axes(coordinates, dimension);
  scene.landmarks = axes.ProjectAll(coordinates);
  if (cloud) AddCloud(*cloud, coordinates, &axes, scene);
}

}  // namespace

ViewScene BuildScene(std::string_view text, const std::string& name, const CloudInput* cloud,
                     const Homology::PersistenceRecord* persistence) {
  ListedComplex complex = ComplexFileReader::ParseComplexText(text, name);
  ViewScene scene;
  scene.title = BaseName(name);
  scene.coordinateCount = complex.coordinateCount;
  for (const SimplexTable& table : complex.dimensions) scene.simplexCounts.push_back(table.count());
  scene.betti = Homology::BettiNumbers(complex);
  if (complex.topDimension() >= 1) scene.edges = AsOrdinals(complex.dimensions[1]);
  AddTriangles(complex, scene);
  // Comes before the cloud is read, so a record that does not match is refused first.
  if (persistence) AddScales(complex, *persistence, name, scene);
  if (!cloud) {
    PlaceLandmarks(text, complex, name, nullptr, scene);
    return scene;
  }
  CloudPoints points{cloud->name, {}, 0, cloud->limit};
  // `read` sets points.dimension through its reference parameter, and CheckCloudFits then compares
  // it with the landmarks' coordinate count.
  points.points = cloud->read(points.dimension);
  PlaceLandmarks(text, complex, name, &points, scene);
  return scene;
}

}  // namespace View
