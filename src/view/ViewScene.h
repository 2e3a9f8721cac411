#ifndef CORVANE_VIEW_SCENE_H
#define CORVANE_VIEW_SCENE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "homology/PersistenceFile.h"

// How the landmarks got their place in the picture.
enum class Placement {
  kCoordinates,    // their own coordinates, padded to three with zeros
  kPrincipalAxes,  // more than three coordinates, projected on their three principal axes
  kForceLayout     // no coordinates: a force-directed layout of the 1-skeleton
};

// The input points drawn behind the complex, possibly thinned.
struct CloudView {
  std::size_t totalCount = 0;
  std::vector<float> positions;        // three per shown point
  std::vector<std::uint32_t> nearest;  // ordinal of each shown point's nearest landmark
};

// The filtration of a run with --persistence, in the values its persistence file shows.
struct ScaleView {
  std::string kind;                    // "distance" or "weight"
  int top = 0;                         // the run's --dim
  std::vector<double> edgeBirths;      // aligned with the scene's edges
  std::vector<double> triangleBirths;  // aligned with the scene's triangles
  // Per dimension 0 .. top, (birth, death) with death infinite for a class that never dies.
  std::vector<std::vector<std::pair<double, double>>> pairs;
};

// What a reading of the Betti numbers without parameters found, shown beside the diagram: per
// dimension its answer and evidence, and the two scales it was read at, marked on the diagram.
struct ReadoutView {
  struct Answer {
    std::int64_t betti = 0;
    bool doubtful = false;
    std::string evidence;  // the dimension's evidence line, as the command prints it
  };
  double epsilon = 0;              // classes count when born by it
  double reach = 0;                // and alive at it
  std::vector<std::string> notes;  // the parameters chosen and how a class counts
  std::vector<Answer> answers;     // per dimension, from 0
};

// Everything the page shows, in page coordinates.
struct ViewScene {
  std::string title;
  int coordinateCount = 0;
  Placement placement = Placement::kCoordinates;
  std::vector<float> landmarks;          // three per landmark
  std::vector<std::uint32_t> edges;      // two ordinals per edge
  std::vector<std::uint32_t> triangles;  // three ordinals per triangle, ordered by top dimension
  // Number of triangles whose highest coface has dimension 2, 3, ... (entry 0 is dimension 2).
  std::vector<std::size_t> trianglesByTop;
  std::vector<std::size_t> simplexCounts;  // per dimension, from 0
  std::vector<std::int64_t> betti;
  bool hasCloud = false;
  CloudView cloud;
  bool hasScales = false;
  ScaleView scales;
  bool hasReadout = false;
  ReadoutView readout;
};

// Input points to draw behind the complex.
struct CloudInput {
  std::string name;
  // Reads the points, `dimension` coordinates each, one after another; called only once the
  // complex file has been accepted, so a refused file costs no reading of points.
  std::function<std::vector<float>(int& dimension)> read;
  std::size_t limit = 0;  // most points shown, evenly spread over the input order
};

namespace View {

// The input points a page draws at most unless asked for another number: enough to show a
// shape, few enough for a browser to turn the picture smoothly.
constexpr std::size_t kDefaultMostPoints = 200000;

// The scene of a complex file's text: refuses what corvane-betti refuses, and a landmark
// coordinate that is not a number. With `cloud`, adds its points, each with its nearest
// landmark in the landmarks' own coordinates. With `persistence`, the record of the persistence
// file beside it, adds the births and pairs; a record of another complex is refused.
ViewScene BuildScene(std::string_view text, const std::string& name, const CloudInput* cloud,
                     const Homology::PersistenceRecord* persistence = nullptr);

}  // namespace View

#endif
