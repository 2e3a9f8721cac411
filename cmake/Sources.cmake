# The sources of each library, by subsystem folder. The main build and the fuzz build both
# take their lists from here.
set(CORVANE_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/../src)
get_filename_component(CORVANE_SOURCE_ROOT ${CORVANE_SOURCE_ROOT} ABSOLUTE)

set(CORVANE_CORE_SOURCES "")
foreach(subsystem io memory threads random points graph sampling complex complexfile pipeline suggest)
  file(GLOB subsystem_sources CONFIGURE_DEPENDS ${CORVANE_SOURCE_ROOT}/${subsystem}/*.cpp)
  list(APPEND CORVANE_CORE_SOURCES ${subsystem_sources})
endforeach()

file(GLOB CORVANE_HOMOLOGY_SOURCES CONFIGURE_DEPENDS ${CORVANE_SOURCE_ROOT}/homology/*.cpp)
file(GLOB CORVANE_RUN_SOURCES CONFIGURE_DEPENDS ${CORVANE_SOURCE_ROOT}/run/*.cpp)
file(GLOB CORVANE_TOPOLOGY_SOURCES CONFIGURE_DEPENDS ${CORVANE_SOURCE_ROOT}/topology/*.cpp)
file(GLOB CORVANE_VIEW_SOURCES CONFIGURE_DEPENDS ${CORVANE_SOURCE_ROOT}/view/*.cpp)

set(CORVANE_MAIN_SOURCE ${CORVANE_SOURCE_ROOT}/cli/main.cpp)
file(GLOB CORVANE_CLI_SOURCES CONFIGURE_DEPENDS ${CORVANE_SOURCE_ROOT}/cli/*.cpp)
list(REMOVE_ITEM CORVANE_CLI_SOURCES ${CORVANE_MAIN_SOURCE})
