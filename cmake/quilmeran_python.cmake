# The Python module `quilmeran` over the libraries (python/): built where
# quilmeran-grid is (it reads rasters as sample does) and the distribution's
# Python is found with its development files, numpy and pybind11 (Debian:
# python3-dev, python3-numpy, pybind11-dev). The module is for the
# distribution's interpreter, /usr/bin/python3, whichever python3 comes
# first on the PATH.
if(NOT TARGET quilmeran_gridconv)
  message(STATUS "Python module: not built (it needs quilmeran-grid, which is not built)")
  return()
endif()
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module NumPy QUIET)
if(Python3_FOUND)
  find_package(pybind11 CONFIG QUIET)
endif()
if(NOT Python3_FOUND OR NOT pybind11_FOUND)
  message(STATUS "Python module: not built (needs Python's development files, numpy and pybind11; "
                 "Debian: python3-dev python3-numpy pybind11-dev)")
  return()
endif()
message(STATUS "Python module: built, for ${Python3_EXECUTABLE} ${Python3_VERSION}")

set(QUILMERAN_PYTHON_DIR lib/python3/dist-packages CACHE STRING
    "Where the Python module is installed, below the prefix (Debian's path for every Python 3)")
file(GLOB QUILMERAN_PYTHON_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/python/*.cpp)
pybind11_add_module(quilmeran_python MODULE NO_EXTRAS ${QUILMERAN_PYTHON_SOURCES})
set_target_properties(quilmeran_python PROPERTIES OUTPUT_NAME quilmeran
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/python)
target_link_libraries(quilmeran_python PRIVATE quilmeran_gridconv quilmeran_report)
target_compile_definitions(quilmeran_python PRIVATE QUILMERAN_VERSION="${PROJECT_VERSION}")
# The libraries' own symbols stay inside the module.
target_link_options(quilmeran_python PRIVATE LINKER:--exclude-libs,ALL)
quilmeran_strict(quilmeran_python)
# The type stubs beside the module, in the build folder as installed.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/python/quilmeran.pyi
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/python/quilmeran.pyi
          ${CMAKE_CURRENT_BINARY_DIR}/python/quilmeran.pyi
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/python/quilmeran.pyi VERBATIM)
add_custom_target(quilmeran_python_stubs ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/python/quilmeran.pyi)
add_dependencies(commands quilmeran_python quilmeran_python_stubs)

install(TARGETS quilmeran_python LIBRARY DESTINATION ${QUILMERAN_PYTHON_DIR} COMPONENT python)
# As for the commands: a stripped install drops the compiler's .comment section.
if(CMAKE_OBJCOPY)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUILMERAN_PYTHON_DIR}/$<TARGET_FILE_NAME:quilmeran_python>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT python)
endif()
install(FILES python/quilmeran.pyi DESTINATION ${QUILMERAN_PYTHON_DIR} COMPONENT python)
quilmeran_package_documentation(python3-quilmeran python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-quilmeran)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
  "Python 3 module of the quilmeran geoid suite
The module quilmeran loads a geoid model (quilmeran's text grid, or any
raster that GDAL reads) into memory and samples it at numpy arrays of
points, with the same values as quilmeran-grid sample; it runs quilmeran's
comparison and reads its result files, and computes the statistics and
fitted surfaces of quilmeran-report.")
# The module is built for this minor version of Python alone.
math(EXPR QUILMERAN_PYTHON_NEXT "${Python3_VERSION_MINOR} + 1")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), \
python3 (<< ${Python3_VERSION_MAJOR}.${QUILMERAN_PYTHON_NEXT}), python3-numpy")
# The libraries (GDAL's among them): dpkg-shlibdeps finds them where it runs;
# otherwise those that quilmeran-grid's package names.
if(NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  string(REPLACE "quilmeran (= ${QUILMERAN_PACKAGE_VERSION}), " "" QUILMERAN_GRID_LIBRARIES
         "${CPACK_DEBIAN_GRID_PACKAGE_DEPENDS}")
  string(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ", ${QUILMERAN_GRID_LIBRARIES}")
endif()

if(QUILMERAN_TESTS)
  # The installation tests expect the module's files, and import them.
  target_compile_definitions(quilmeran_tests PRIVATE QUILMERAN_PYTHON_MODULE=1
    QUILMERAN_PYTHON_EXE="${Python3_EXECUTABLE}"
    QUILMERAN_PYTHON_DIR="${QUILMERAN_PYTHON_DIR}"
    QUILMERAN_PYTHON_MODULE_FILE="$<TARGET_FILE_NAME:quilmeran_python>")
endif()

# The module's tests: pytest with the same interpreter, through ctest, one
# test a file of python/tests. They compare with the commands of this build
# and with the benchmark's inputs, made by its generator in the build folder.
if(QUILMERAN_TESTS)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pytest"
                  RESULT_VARIABLE QUILMERAN_NO_PYTEST OUTPUT_QUIET ERROR_QUIET)
  if(QUILMERAN_NO_PYTEST)
    message(STATUS "Python module's tests: off (pytest not found; Debian: python3-pytest)")
    return()
  endif()
  add_executable(python_test_generate bench/generate.cpp)
  quilmeran_strict(python_test_generate)
  add_dependencies(quilmeran_tests quilmeran_python quilmeran_python_stubs python_test_generate)
  file(GLOB QUILMERAN_PYTHON_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/python/tests/test_*.py)
  # Under the sanitizers the module is loaded into a Python that is not
  # built so: their runtimes are preloaded. Python's own memory, held at its
  # exit, is no leak of the module's; GDAL's own start-up is left out of the
  # thread sanitizer's reports.
  set(QUILMERAN_PYTHON_SANITIZER "")
  if(QUILMERAN_TSAN)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libtsan.so
                    OUTPUT_VARIABLE QUILMERAN_TSAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(QUILMERAN_PYTHON_SANITIZER "LD_PRELOAD=${QUILMERAN_TSAN_RUNTIME};TSAN_OPTIONS=halt_on_error=1 \
exitcode=66 second_deadlock_stack=1 suppressions=${CMAKE_CURRENT_SOURCE_DIR}/python/tests/tsan.supp;")
  elseif(QUILMERAN_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE QUILMERAN_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so
                    OUTPUT_VARIABLE QUILMERAN_UBSAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(QUILMERAN_PYTHON_SANITIZER
        "LD_PRELOAD=${QUILMERAN_ASAN_RUNTIME}:${QUILMERAN_UBSAN_RUNTIME};ASAN_OPTIONS=detect_leaks=0;")
  endif()
  foreach(test_file ${QUILMERAN_PYTHON_TESTS})
    get_filename_component(name ${test_file} NAME_WE)
    string(REGEX REPLACE "^test_" "" name ${name})
    add_test(NAME Python.${name}
      COMMAND ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider ${test_file})
    set_tests_properties(Python.${name} PROPERTIES PROCESSORS 2 RESOURCE_LOCK python_test_data
      ENVIRONMENT "${QUILMERAN_PYTHON_SANITIZER}PYTHONPATH=${CMAKE_CURRENT_BINARY_DIR}/python;PYTHONDONTWRITEBYTECODE=1;\
QUILMERAN_EXE=$<TARGET_FILE:quilmeran>;QUILMERAN_GRID_EXE=$<TARGET_FILE:quilmeran-grid>;\
QUILMERAN_REPORT_EXE=$<TARGET_FILE:quilmeran-report>;QUILMERAN_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR};\
QUILMERAN_VERSION=${PROJECT_VERSION};QUILMERAN_BENCH_GENERATE=$<TARGET_FILE:python_test_generate>;\
QUILMERAN_PYTHON_TEST_DATA=${CMAKE_CURRENT_BINARY_DIR}/python-test-data")
  endforeach()
endif()
