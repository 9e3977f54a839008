# quilmeran-grid: text grids to and from the raster formats of GDAL. Built
# only where GDAL's development files are found (Debian: libgdal-dev); the
# program and everything else build without them.
find_package(GDAL QUIET)
if(NOT GDAL_FOUND)
  message(STATUS "quilmeran-grid: not built (GDAL's development files not found; Debian: libgdal-dev)")
  return()
endif()
message(STATUS "quilmeran-grid: built, with GDAL ${GDAL_VERSION}")

# The converter's code in two libraries: what reaches GDAL, and the rest
# (sample's run, the text grid's side), which the executable links alone.
set(QUILMERAN_GRIDCONV_GDAL_NAMES from_text gdal_setup grid_info raster_grid sample_raster to_text)
file(GLOB QUILMERAN_GRIDCONV_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/gridconv/*.cpp)
set(QUILMERAN_GRIDCONV_GDAL_SOURCES)
foreach(name IN LISTS QUILMERAN_GRIDCONV_GDAL_NAMES)
  list(APPEND QUILMERAN_GRIDCONV_GDAL_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/gridconv/${name}.cpp)
endforeach()
list(REMOVE_ITEM QUILMERAN_GRIDCONV_SOURCES ${QUILMERAN_GRIDCONV_GDAL_SOURCES})
add_library(quilmeran_gridconv_text STATIC ${QUILMERAN_GRIDCONV_SOURCES})
target_link_libraries(quilmeran_gridconv_text PUBLIC quilmeran_core)
quilmeran_strict(quilmeran_gridconv_text)
add_library(quilmeran_gridconv STATIC ${QUILMERAN_GRIDCONV_GDAL_SOURCES})
target_link_libraries(quilmeran_gridconv PUBLIC quilmeran_gridconv_text GDAL::GDAL)
quilmeran_strict(quilmeran_gridconv)

# GDAL and the hundred libraries it brings are loaded only when a command
# needs them: the executable runs sample on a text grid (and its help,
# version and usage errors) alone, and hands every other command to this
# module, the same main built with GDAL, loaded from beside the executable
# (the build folder) or from the private library folder of an install.
# The private folder is the multiarch one where the system has it, as
# Debian keeps a package's private libraries (and no ldconfig runs for it).
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT CMAKE_INSTALL_LIBDIR MATCHES "/${CMAKE_LIBRARY_ARCHITECTURE}$")
  set(QUILMERAN_GRID_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/${CMAKE_LIBRARY_ARCHITECTURE}/quilmeran)
else()
  set(QUILMERAN_GRID_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/quilmeran)
endif()
file(RELATIVE_PATH QUILMERAN_GRID_MODULE_FROM_BIN
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${QUILMERAN_GRID_MODULE_DIR})
add_library(quilmeran-grid-gdal MODULE tools/quilmeran-grid.cpp)
set_target_properties(quilmeran-grid-gdal PROPERTIES PREFIX "" SUFFIX ".so"
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(quilmeran-grid-gdal PRIVATE quilmeran_gridconv quilmeran_command_line)
target_compile_definitions(quilmeran-grid-gdal PRIVATE QUILMERAN_VERSION="${PROJECT_VERSION}"
  QUILMERAN_GRID_MODULE=1)
# Its one entry point alone is seen from outside, and every symbol it needs
# is found when it is built (not checked under the sanitizers, whose
# runtime the executable brings).
target_link_options(quilmeran-grid-gdal PRIVATE LINKER:--exclude-libs,ALL
  "$<${QUILMERAN_HARDENED}:LINKER:-z,defs>")
quilmeran_strict(quilmeran-grid-gdal)

add_executable(quilmeran-grid tools/quilmeran-grid.cpp)
target_link_libraries(quilmeran-grid PRIVATE quilmeran_gridconv_text quilmeran_command_line)
target_compile_definitions(quilmeran-grid PRIVATE QUILMERAN_VERSION="${PROJECT_VERSION}"
  QUILMERAN_GRID_MODULE_FROM_BIN="${QUILMERAN_GRID_MODULE_FROM_BIN}")
quilmeran_strict(quilmeran-grid)
add_dependencies(quilmeran-grid quilmeran-grid-gdal)
add_dependencies(commands quilmeran-grid)

# A package of its own, so that the program's package does not pull in GDAL;
# it needs the program's package of the same version (the loader's reports
# and the manual pages it points to).
quilmeran_install_command(quilmeran-grid grid)
install(TARGETS quilmeran-grid-gdal LIBRARY DESTINATION ${QUILMERAN_GRID_MODULE_DIR}
  COMPONENT grid)
if(CMAKE_OBJCOPY)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUILMERAN_GRID_MODULE_DIR}/quilmeran-grid-gdal.so\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT grid)
endif()
quilmeran_package_documentation(quilmeran-grid grid)
set(CPACK_DEBIAN_GRID_PACKAGE_NAME quilmeran-grid)
set(CPACK_DEBIAN_GRID_DESCRIPTION
  "convert geoid models between quilmeran's text grid and GDAL rasters
quilmeran-grid writes a geographic raster that GDAL reads (GTX, GeoTIFF,
netCDF and GMT grids, ISG, ...) as the text grid that quilmeran reads, with
the nodes where the data has them, and writes a text grid, read by
quilmeran's own loader, in any raster format that GDAL writes.")
set(CPACK_DEBIAN_GRID_PACKAGE_DEPENDS "quilmeran (= ${QUILMERAN_PACKAGE_VERSION})")

# GDAL's library: dpkg-shlibdeps finds it where it runs; otherwise it is the
# package that holds the library linked.
if(NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  string(APPEND CPACK_DEBIAN_GRID_PACKAGE_DEPENDS ", ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
  find_program(QUILMERAN_DPKG_QUERY dpkg-query)
  get_filename_component(QUILMERAN_GDAL_REAL "${GDAL_LIBRARY}" REALPATH)
  if(QUILMERAN_DPKG_QUERY)
    execute_process(COMMAND ${QUILMERAN_DPKG_QUERY} -S "${QUILMERAN_GDAL_REAL}"
                    OUTPUT_VARIABLE QUILMERAN_GDAL_OWNER ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX MATCH "^[^:,]+" QUILMERAN_GDAL_PACKAGE "${QUILMERAN_GDAL_OWNER}")
  endif()
  if(QUILMERAN_GDAL_PACKAGE)
    string(APPEND CPACK_DEBIAN_GRID_PACKAGE_DEPENDS ", ${QUILMERAN_GDAL_PACKAGE}")
  else()
    message(WARNING "quilmeran-grid: the package that holds ${QUILMERAN_GDAL_REAL} is unknown; "
                    "the Debian package does not name it")
  endif()
endif()

if(QUILMERAN_TESTS)
  # Tests of their own: the main test executable does not link GDAL.
  file(GLOB QUILMERAN_GRID_TEST_SOURCES CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/gridconv/*.cpp)
  add_executable(quilmeran_grid_tests ${QUILMERAN_GRID_TEST_SOURCES} tests/run_program.cpp)
  target_include_directories(quilmeran_grid_tests PRIVATE tests)
  target_link_libraries(quilmeran_grid_tests PRIVATE quilmeran_gridconv GTest::gtest GTest::gtest_main)
  target_compile_definitions(quilmeran_grid_tests PRIVATE
    QUILMERAN_EXE="$<TARGET_FILE:quilmeran>"
    QUILMERAN_GRID_EXE="$<TARGET_FILE:quilmeran-grid>"
    QUILMERAN_REPORT_EXE="$<TARGET_FILE:quilmeran-report>"
    QUILMERAN_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    QUILMERAN_VERSION="${PROJECT_VERSION}")
  add_dependencies(quilmeran_grid_tests quilmeran quilmeran-grid quilmeran-report)
  quilmeran_strict(quilmeran_grid_tests)
  gtest_discover_tests(quilmeran_grid_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "PROJ_NETWORK=OFF")
  # The installation tests expect the tool's files too, and the table of
  # the commands' shared options runs it.
  target_compile_definitions(quilmeran_tests PRIVATE QUILMERAN_GRID_TOOL=1
    QUILMERAN_GRID_EXE="$<TARGET_FILE:quilmeran-grid>"
    QUILMERAN_GRID_MODULE_INSTALLED="${QUILMERAN_GRID_MODULE_DIR}/quilmeran-grid-gdal.so")
  add_dependencies(quilmeran_tests quilmeran-grid)
endif()

if(QUILMERAN_BENCH)
  add_executable(bench_grid_convert bench/grid_convert.cpp)
  target_link_libraries(bench_grid_convert PRIVATE GDAL::GDAL)
  target_compile_definitions(bench_grid_convert PRIVATE
    QUILMERAN_GRID_EXE="$<TARGET_FILE:quilmeran-grid>")
  add_dependencies(bench_grid_convert quilmeran-grid)
  quilmeran_strict(bench_grid_convert)
endif()
