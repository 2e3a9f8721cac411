# The Python module corvane: the compiled part corvane._corvane, built beside the package's
# Python files into <build>/python/corvane, so that PYTHONPATH=<build>/python imports it.
# Configure with -DPython_EXECUTABLE=/usr/bin/python3 (the Makefile does) to build for
# Debian's interpreter, the one that has Debian's numpy, pytest and matplotlib.
# Debian's interpreter unless another is named: the module needs the interpreter's numpy.
if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python 3.9 COMPONENTS Interpreter Development.Module NumPy)
set(PYBIND11_FINDPYTHON ON)
find_package(pybind11 CONFIG QUIET)
if(NOT Python_FOUND OR NOT pybind11_FOUND)
  message(STATUS "Python module not built: needs a Python interpreter with its headers and "
                 "numpy, and pybind11 (Debian's python3-dev, python3-numpy and pybind11-dev)")
  return()
endif()

# The static core goes into a shared module.
set_target_properties(corvane_core corvane_homology corvane_run corvane_view corvane_topology PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(CORVANE_PYTHON_PACKAGE_DIR ${CMAKE_BINARY_DIR}/python/corvane)
# No link-time optimisation: the core is built without it, and the module gains nothing.
pybind11_add_module(corvane_python MODULE NO_EXTRAS ${CMAKE_SOURCE_DIR}/python/corvane_module.cpp
                    ${CMAKE_SOURCE_DIR}/python/corvane_blocks.cpp
                    ${CMAKE_SOURCE_DIR}/python/corvane_arrays.cpp
                    ${CMAKE_SOURCE_DIR}/python/corvane_arguments.cpp
                    ${CMAKE_SOURCE_DIR}/python/corvane_extras.cpp
                    ${CMAKE_SOURCE_DIR}/python/corvane_watch.cpp
                    ${CMAKE_SOURCE_DIR}/python/corvane_fork.cpp)
set_target_properties(corvane_python PROPERTIES OUTPUT_NAME _corvane
                                                LIBRARY_OUTPUT_DIRECTORY ${CORVANE_PYTHON_PACKAGE_DIR})
# The run layer alone: the module never links the command line.
target_link_libraries(corvane_python PRIVATE corvane_run corvane_topology)
# corvane.view's pages, when the viewer's page script is built.
if(TARGET corvane_viewer_resources)
  set_target_properties(corvane_viewer_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(corvane_python PRIVATE corvane_view corvane_viewer_resources)
  target_compile_definitions(corvane_python PRIVATE CORVANE_MODULE_PAGES)
endif()

file(GLOB CORVANE_PYTHON_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/python/corvane
     ${CMAKE_SOURCE_DIR}/python/corvane/*.py ${CMAKE_SOURCE_DIR}/python/corvane/*.pyi)
list(APPEND CORVANE_PYTHON_FILES py.typed)
set(CORVANE_PYTHON_COPIES "")
foreach(package_file ${CORVANE_PYTHON_FILES})
  set(copy ${CORVANE_PYTHON_PACKAGE_DIR}/${package_file})
  add_custom_command(OUTPUT ${copy}
                     COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/python/corvane/${package_file} ${copy}
                     DEPENDS ${CMAKE_SOURCE_DIR}/python/corvane/${package_file})
  list(APPEND CORVANE_PYTHON_COPIES ${copy})
endforeach()
add_custom_target(corvane_python_package ALL DEPENDS ${CORVANE_PYTHON_COPIES})
add_dependencies(corvane_python corvane_python_package)

# The interpreter's own site directory (platlib), which is on its path as installed.
execute_process(COMMAND ${Python_EXECUTABLE} -c "import sysconfig; print(sysconfig.get_path('platlib'))"
                OUTPUT_VARIABLE CORVANE_PYTHON_SITE OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CORVANE_PYTHON_INSTALL_DIR ${CORVANE_PYTHON_SITE} CACHE PATH
    "Where cmake --install puts the Python package corvane")
install(TARGETS corvane_python LIBRARY DESTINATION ${CORVANE_PYTHON_INSTALL_DIR}/corvane)
list(TRANSFORM CORVANE_PYTHON_FILES PREPEND ${CMAKE_SOURCE_DIR}/python/corvane/)
install(FILES ${CORVANE_PYTHON_FILES} DESTINATION ${CORVANE_PYTHON_INSTALL_DIR}/corvane)

