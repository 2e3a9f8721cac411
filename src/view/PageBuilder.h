#ifndef CORVANE_PAGE_BUILDER_H
#define CORVANE_PAGE_BUILDER_H

#include <string>
#include <string_view>

#include "view/ViewScene.h"

namespace View {

// The scene as the JSON text the page script reads: counts and notes as plain values, the
// large arrays as base64 of their little-endian bytes, which the page turns straight into
// typed arrays. Safe to place inside a <script> element.
std::string SceneJson(const ViewScene& scene);

// One self-contained page: `pageTemplate` with its scene marker replaced by the scene's
// JSON and its script marker by `script`, the bundled page script.
std::string BuildPage(const ViewScene& scene, std::string_view pageTemplate,
                      std::string_view script);

}  // namespace View

#endif
