#include "view/PageBuilder.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "io/Failure.h"

namespace View {
namespace {

constexpr std::string_view kSceneMarker = "@CORVANE_SCENE@";
constexpr std::string_view kScriptMarker = "@CORVANE_SCRIPT@";

// Base64 of the little-endian bytes of each value, so a page is the same on every platform.
template <typename Value>
std::string Base64(const std::vector<Value>& values) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<unsigned char> bytes;
  bytes.reserve(values.size() * sizeof(Value));
  for (Value value : values) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(Value));
    for (std::size_t k = 0; k < sizeof(Value); ++k) bytes.push_back((bits >> (8 * k)) & 0xff);
  }
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = bytes[i] << 16;
    if (i + 1 < bytes.size()) group |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) group |= bytes[i + 2];
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    text += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return text;
}

// A JSON string whose text holds no '<', '>' or '&', so no file name can end the <script>
// element that holds it.
std::string JsonString(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      quoted += "\\u00";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

template <typename Number>
std::string JsonList(const std::vector<Number>& numbers) {
  std::string list = "[";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) list += ',';
    list += std::to_string(numbers[i]);
  }
  return list + "]";
}

const char* PlacementName(Placement placement) {
  switch (placement) {
    case Placement::kCoordinates:
      return "coordinates";
    case Placement::kPrincipalAxes:
      return "principal-axes";
    case Placement::kForceLayout:
      return "force-layout";
  }
  return "coordinates";
}

std::string CloudJson(const ViewScene& scene) {
  if (!scene.hasCloud) return "null";
  const CloudView& cloud = scene.cloud;
  return "{\"total\":" + std::to_string(cloud.totalCount) +
         ",\"shown\":" + std::to_string(cloud.nearest.size()) + ",\"positions\":\"" +
         Base64(cloud.positions) + "\",\"nearest\":\"" + Base64(cloud.nearest) + "\"}";
}

// A number as JSON has it: the shortest decimal that reads back, null for infinity.
std::string JsonNumber(double value) {
  if (std::isinf(value)) return "null";
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string PairsJson(const std::vector<std::vector<std::pair<double, double>>>& pairs) {
  std::string text = "[";
  for (std::size_t d = 0; d < pairs.size(); ++d) {
    text += d > 0 ? ",[" : "[";
    for (std::size_t k = 0; k < pairs[d].size(); ++k) {
      text += (k > 0 ? ",[" : "[") + JsonNumber(pairs[d][k].first) + "," +
              JsonNumber(pairs[d][k].second) + "]";
    }
    text += "]";
  }
  return text + "]";
}

// Only a page with births carries them: the scene of any other page is as it was.
std::string ScalesJson(const ViewScene& scene) {
  if (!scene.hasScales) return "";
  const ScaleView& scales = scene.scales;
  return ",\"scales\":{\"kind\":\"" + scales.kind + "\",\"top\":" + std::to_string(scales.top) +
         ",\"edgeBirths\":\"" + Base64(scales.edgeBirths) + "\",\"triangleBirths\":\"" +
         Base64(scales.triangleBirths) + "\",\"pairs\":" + PairsJson(scales.pairs) + "}";
}

// Only a page with a reading carries it, as with births.
std::string ReadoutJson(const ViewScene& scene) {
  if (!scene.hasReadout) return "";
  const ReadoutView& readout = scene.readout;
  std::string text = ",\"readout\":{\"epsilon\":" + JsonNumber(readout.epsilon) +
                     ",\"reach\":" + JsonNumber(readout.reach) + ",\"notes\":[";
  for (std::size_t k = 0; k < readout.notes.size(); ++k) {
    text += (k > 0 ? "," : "") + JsonString(readout.notes[k]);
  }
  text += "],\"answers\":[";
  for (std::size_t d = 0; d < readout.answers.size(); ++d) {
    const ReadoutView::Answer& answer = readout.answers[d];
    text += std::string(d > 0 ? "," : "") + "{\"betti\":" + std::to_string(answer.betti) +
            ",\"doubtful\":" + (answer.doubtful ? "true" : "false") +
            ",\"evidence\":" + JsonString(answer.evidence) + "}";
  }
  return text + "]}";
}

// Where the template holds `marker`; the template comes with the build, so a missing marker
// is a build fault.
std::size_t MarkerPosition(std::string_view pageTemplate, std::string_view marker) {
  std::size_t at = pageTemplate.find(marker);
  if (at == std::string_view::npos) Fail("The page template lacks " + std::string(marker));
  return at;
}

}  // namespace

std::string SceneJson(const ViewScene& scene) {
  return "{\"title\":" + JsonString(scene.title) +
         ",\"coordinateCount\":" + std::to_string(scene.coordinateCount) + ",\"placement\":\"" +
         PlacementName(scene.placement) + "\",\"simplexCounts\":" + JsonList(scene.simplexCounts) +
         ",\"betti\":" + JsonList(scene.betti) +
         ",\"trianglesByTop\":" + JsonList(scene.trianglesByTop) + ",\"landmarks\":\"" +
         Base64(scene.landmarks) + "\",\"edges\":\"" + Base64(scene.edges) + "\",\"triangles\":\"" +
         Base64(scene.triangles) + "\",\"cloud\":" + CloudJson(scene) + ScalesJson(scene) +
         ReadoutJson(scene) + "}";
}

std::string BuildPage(const ViewScene& scene, std::string_view pageTemplate,
                      std::string_view script) {
  // Both markers are found in the template before anything is put in, so a marker's text in
  // a file name or in the library is never taken for one.
  std::size_t scenePosition = MarkerPosition(pageTemplate, kSceneMarker);
  std::size_t scriptPosition = MarkerPosition(pageTemplate, kScriptMarker);
  if (scriptPosition < scenePosition) Fail("The page template holds its script before its scene");
  std::string page;
  page.append(pageTemplate.substr(0, scenePosition));
  page.append(SceneJson(scene));
  std::size_t afterScene = scenePosition + kSceneMarker.size();
  page.append(pageTemplate.substr(afterScene, scriptPosition - afterScene));
  page.append(script);
  page.append(pageTemplate.substr(scriptPosition + kScriptMarker.size()));
  return page;
}

}  // namespace View
