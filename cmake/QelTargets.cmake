# Helpers shared by the subsystem folders.

# qel_add_library(<name> [LIBS ...]): a static library of every .cpp file in the
# current folder and its subfolders (static libraries are linked into each
# deliverable; nothing of the core is shared at run time).
function(qel_add_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  # A folder whose code has not arrived yet makes no library.
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# qel_add_test_suite(<name> [LIBS ...]): one GoogleTest executable of every
# *_test.cpp in the current folder; each file in helpers/ becomes a helper
# program of its own (used as the second process of multi-process tests).
# Tests find the helpers through QEL_TEST_HELPER_DIR and their fixture files
# through QEL_TEST_DATA_DIR (the folder data/ beside the tests).
# The files of support/ are compiled once (<name>_support) for the suite and
# its helpers, with the definitions they share: a definition that only the
# suite gets is not seen by the files of support/.
function(qel_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  if(NOT tests)
    return()
  endif()
  set(folders
    QEL_TEST_HELPER_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    QEL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    QEL_BUILD_DIR="${CMAKE_BINARY_DIR}")
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/helpers/*.cpp)
  if(support AND helpers)
    add_library(${name}_support OBJECT ${support})
    target_link_libraries(${name}_support PRIVATE ${ARG_LIBS} qel_testsupport GTest::gtest GTest::gmock)
    target_compile_definitions(${name}_support PRIVATE ${folders})
    set(support $<TARGET_OBJECTS:${name}_support>)
  endif()
  add_executable(${name} ${tests} ${support})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qel_testsupport GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE ${folders})
  foreach(h IN LISTS helpers)
    get_filename_component(hname ${h} NAME_WE)
    add_executable(${hname} ${h} ${support})
    target_link_libraries(${hname} PRIVATE ${ARG_LIBS} qel_testsupport)
    target_compile_definitions(${hname} PRIVATE ${folders})
    add_dependencies(${name} ${hname})
  endforeach()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# qel_add_whole_suite_tests(<folder>): for every GoogleTest suite program
# defined in the folder or below it, two tests that run the program whole, as a
# developer runs one suite while working: "<suite>.whole" in the order of
# its files, twice in the same process (--gtest_repeat=2: a test that leaves
# state for its next run fails there), and "<suite>.shuffled" with
# --gtest_shuffle (the seed is in the output). They belong to the configuration "WholeSuites", which a plain
# ctest (and so `make test`, where each test has a process of its own)
# leaves out; `make test-suites` runs them. The two runs of one suite never
# overlap (tests of a suite may use the same fixed names).
function(qel_add_whole_suite_tests folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  # The suites are the programs whose tests gtest_discover_tests lists (it
  # names a file "<program>[<n>]_include.cmake" of the folder's tests).
  get_property(discovered DIRECTORY ${folder} PROPERTY TEST_INCLUDE_FILES)
  foreach(t IN LISTS targets)
    string(REGEX MATCH "/${t}\\[[0-9]+\\]_include\\.cmake" suite "${discovered}")
    if(NOT suite)
      continue()
    endif()
    add_test(NAME ${t}.whole COMMAND ${t} --gtest_repeat=2 CONFIGURATIONS WholeSuites
             WORKING_DIRECTORY $<TARGET_FILE_DIR:${t}>)
    add_test(NAME ${t}.shuffled COMMAND ${t} --gtest_shuffle CONFIGURATIONS WholeSuites
             WORKING_DIRECTORY $<TARGET_FILE_DIR:${t}>)
    set_tests_properties(${t}.whole ${t}.shuffled PROPERTIES LABELS whole-suite RESOURCE_LOCK ${t}
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 1800)
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subfolders)
    qel_add_whole_suite_tests(${sub})
  endforeach()
endfunction()
