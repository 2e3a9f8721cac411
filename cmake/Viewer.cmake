# corvane-view: the page script is three.js and viewer/src bundled by esbuild into one inline
# script, from the npm packages that `npm ci` installs in viewer/ (scripts/install-deps.sh with
# CORVANE_VIEW_DEPS=1); nothing of the library is kept in the tree.
set(CORVANE_VIEWER_DIR ${CMAKE_SOURCE_DIR}/viewer)
set(CORVANE_ESBUILD ${CORVANE_VIEWER_DIR}/node_modules/esbuild/bin/esbuild)
if(NOT EXISTS ${CORVANE_ESBUILD}
   OR NOT EXISTS ${CORVANE_VIEWER_DIR}/node_modules/three/package.json)
  message(FATAL_ERROR "corvane-view needs the npm packages of viewer/: run "
                      "CORVANE_VIEW_DEPS=1 scripts/install-deps.sh, or configure with -DCORVANE_VIEW=OFF")
endif()

set(CORVANE_PAGE_SCRIPT ${CMAKE_BINARY_DIR}/viewer/page-script.js)
set(CORVANE_VIEWER_RESOURCES ${CMAKE_BINARY_DIR}/viewer/ViewerResources.cpp)
file(GLOB CORVANE_VIEWER_SCRIPTS CONFIGURE_DEPENDS ${CORVANE_VIEWER_DIR}/src/*.js)
add_custom_command(
  OUTPUT ${CORVANE_PAGE_SCRIPT}
  COMMAND ${CORVANE_ESBUILD} ${CORVANE_VIEWER_DIR}/src/main.js --bundle
          --format=iife --minify --target=es2020 --log-level=warning --outfile=${CORVANE_PAGE_SCRIPT}
  DEPENDS ${CORVANE_VIEWER_SCRIPTS} ${CORVANE_VIEWER_DIR}/package-lock.json
  COMMENT "Bundling the corvane-view page script"
  VERBATIM)
add_custom_command(
  OUTPUT ${CORVANE_VIEWER_RESOURCES}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${CORVANE_VIEWER_DIR}/page.html -DSCRIPT=${CORVANE_PAGE_SCRIPT}
          -DOUTPUT=${CORVANE_VIEWER_RESOURCES} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedViewer.cmake
  DEPENDS ${CORVANE_PAGE_SCRIPT} ${CORVANE_VIEWER_DIR}/page.html ${CMAKE_SOURCE_DIR}/cmake/EmbedViewer.cmake
  COMMENT "Embedding the corvane-view page"
  VERBATIM)

# The page's template and script, for corvane-view and the Python module's pages.
add_library(corvane_viewer_resources STATIC ${CORVANE_VIEWER_RESOURCES})
target_include_directories(corvane_viewer_resources PUBLIC ${CMAKE_SOURCE_DIR}/src)

add_executable(corvane-view ${CMAKE_SOURCE_DIR}/tools/corvane-view.cpp)
target_link_libraries(corvane-view PRIVATE corvane_view corvane_viewer_resources)
