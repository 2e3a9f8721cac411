/*
 * Turns a finished topology run into one page: the run's complex and persistence texts and the
 * points become a scene, the reading joins it as a readout, and the page builder fills the
 * template.
 */
#include "topology/TopologyPage.h"

#include <vector>

#include "homology/PersistenceFile.h"
#include "view/PageBuilder.h"
#include "view/ViewScene.h"

namespace topology {
namespace {

ReadoutView ReadoutOf(const Reading& reading) {
  ReadoutView readout;
  readout.epsilon = reading.epsilon;
  readout.reach = reading.reach;
  readout.notes = EvidenceNotes(reading);
  for (std::size_t d = 0; d < reading.dimensions.size(); ++d) {
    const DimensionReading& dimension = reading.dimensions[d];
    // Entry d of the answers is dimension d, so the order of this loop matters.
    readout.answers.push_back({dimension.betti, dimension.doubtful, DimensionEvidence(reading, d)});
  }
  return readout;
}

}  // namespace

std::string PageOf(const TopologyResult& result, const PointCloud& points, const std::string& name,
                   std::string_view pageTemplate, std::string_view script) {
  // The page is the one corvane-view makes of the run's files: the same texts, read back.
  const std::string complexText = result.run->ComplexText();
  const Homology::PersistenceRecord persistence =
      Homology::ParsePersistenceText(result.run->PersistenceText(), name);
  CloudInput cloud{name,
                   [&](int& dimension) {
                     // Reports the dimension through the reference and copies every coordinate:
                     // 100 points in 3 dimensions give 300 floats.
                     dimension = static_cast<int>(points.Dimension());
                     return std::vector<float>(points.Data(),
                                               points.Data() + points.Size() * points.Dimension());
                   },
                   View::kDefaultMostPoints};
  ViewScene scene = View::BuildScene(complexText, name, &cloud, &persistence);
  // Without this flag ReadoutJson writes nothing, and the readout set below would not reach the
  // page.
  scene.hasReadout = true;
  scene.readout = ReadoutOf(result.reading);
  return View::BuildPage(scene, pageTemplate, script);
}

}  // namespace topology
