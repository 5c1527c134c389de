# The Python module morrow (python/): the compiled core _morrow (pybind11) and the package's
# Python files, assembled in BUILD/python/morrow so that PYTHONPATH=BUILD/python imports it, and
# installed where Debian's Python 3 finds it. Built for Debian's interpreter (/usr/bin/python3),
# whose numpy, pytest and distributed packages the module and its tests use, whatever python3
# comes first on PATH.
option(MORROW_BUILD_PYTHON "Build the Python module (needs pybind11-dev and python3-dev)" ON)
if(NOT MORROW_BUILD_PYTHON)
  return()
endif()

if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 QUIET COMPONENTS Interpreter Development.Module)
find_package(pybind11 CONFIG QUIET)
if(NOT Python3_FOUND OR NOT pybind11_FOUND)
  message(FATAL_ERROR "Python 3 headers or pybind11 not found (run scripts/install-deps.sh), "
                      "or configure with -DMORROW_BUILD_PYTHON=OFF")
endif()

# The module is a shared object: the core's static libraries go into it, so they are built as
# position-independent code (the same instructions' results; only addressing differs).
foreach(layer framework math image warp synth)
  if(TARGET morrow_${layer})
    set_target_properties(morrow_${layer} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endforeach()

set(MORROW_PYTHON_DIR ${PROJECT_BINARY_DIR}/python)
pybind11_add_module(morrow_python MODULE
  ${PROJECT_SOURCE_DIR}/python/src/Module.cpp
  ${PROJECT_SOURCE_DIR}/python/src/Calls.cpp
  ${PROJECT_SOURCE_DIR}/python/src/Arrays.cpp
  ${PROJECT_SOURCE_DIR}/python/src/ArraySource.cpp
  ${PROJECT_SOURCE_DIR}/python/src/Render.cpp
  ${PROJECT_SOURCE_DIR}/python/src/Sources.cpp)
target_link_libraries(morrow_python PRIVATE morrow_core morrow_options)
set_target_properties(morrow_python PROPERTIES
  OUTPUT_NAME _morrow
  LIBRARY_OUTPUT_DIRECTORY ${MORROW_PYTHON_DIR}/morrow
  POSITION_INDEPENDENT_CODE ON)

# The package's Python files beside the compiled module, copied at every build that changed them.
file(GLOB MORROW_PYTHON_FILES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/python/morrow/*.py ${PROJECT_SOURCE_DIR}/python/morrow/*.pyi
  ${PROJECT_SOURCE_DIR}/python/morrow/py.typed)
set(MORROW_PYTHON_COPIES)
foreach(file ${MORROW_PYTHON_FILES})
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${MORROW_PYTHON_DIR}/morrow/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${MORROW_PYTHON_DIR}/morrow/${name}
    DEPENDS ${file})
  list(APPEND MORROW_PYTHON_COPIES ${MORROW_PYTHON_DIR}/morrow/${name})
endforeach()
add_custom_target(morrow_python_files ALL DEPENDS ${MORROW_PYTHON_COPIES})
add_dependencies(morrow_python morrow_python_files)

# Debian's Python finds packages in /usr/lib/python3/dist-packages (the .deb's prefix) and in
# /usr/local/lib/python3.X/dist-packages (cmake --install's default prefix).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(MORROW_PYTHON_INSTALL_DIR lib/python3/dist-packages CACHE STRING "Where the module goes")
else()
  set(MORROW_PYTHON_INSTALL_DIR
    lib/python3.${Python3_VERSION_MINOR}/dist-packages CACHE STRING "Where the module goes")
endif()
install(TARGETS morrow_python LIBRARY DESTINATION ${MORROW_PYTHON_INSTALL_DIR}/morrow)
install(FILES ${MORROW_PYTHON_FILES} DESTINATION ${MORROW_PYTHON_INSTALL_DIR}/morrow)

if(MORROW_BUILD_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/python ${PROJECT_BINARY_DIR}/tests/python)
endif()
