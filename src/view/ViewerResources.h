#ifndef CORVANE_VIEWER_RESOURCES_H
#define CORVANE_VIEWER_RESOURCES_H

#include <string_view>

// The page template and the bundled page script (three.js with the viewer's own code), made
// from viewer/ at build time and compiled into corvane-view.
namespace View {

std::string_view PageTemplate();
std::string_view PageScript();

}  // namespace View

#endif
