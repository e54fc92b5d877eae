# Helpers shared by src/, tests/ and bench/.

set(CMAKE_AUTOMOC ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Unity batches: the standard, JSON, Qt and toolkit headers are parsed once a
# batch instead of once a file, which is most of a cold build's time. Names in
# a file's anonymous namespace must therefore differ from its neighbours'.
option(VANTOLI_UNITY "Build in unity batches" ON)
function(vantoli_unity NAME)
  if(VANTOLI_UNITY)
    set_target_properties(${NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# A library target from a glob; an empty folder gives an interface target so
# that dependents link the same name while the folder is still being filled.
function(vantoli_library NAME)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  if(A_SOURCES)
    add_library(${NAME} STATIC ${A_SOURCES})
    vantoli_unity(${NAME})
    target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    set(vis PUBLIC)
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src)
  endif()
endfunction()

function(vantoli_link NAME)
  get_target_property(type ${NAME} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${NAME} INTERFACE ${ARGN})
  else()
    target_link_libraries(${NAME} PUBLIC ${ARGN})
  endif()
endfunction()

# vantoli_add_test(NAME SOURCES a.cpp ... [TSAN] [LIBS ...])
# One GoogleTest program per tests/ folder; every test case becomes a CTest
# case. TSAN adds it to the ThreadSanitizer set that scripts/test.sh runs.
function(vantoli_add_test NAME)
  cmake_parse_arguments(A "TSAN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${NAME} ${A_SOURCES})
  vantoli_unity(${NAME})
  target_link_libraries(${NAME} PRIVATE vantoli_test_support ${A_LIBS})
  # One label only: gtest_discover_tests splits a list into property names.
  set(labels unit)
  if(A_TSAN)
    set(labels tsan)
    add_dependencies(vantoli_tsan_tests ${NAME})
  endif()
  gtest_discover_tests(${NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES LABELS "${labels}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# vantoli_add_fuzz(NAME SOURCES target.cpp [LIBS ...])
# The source defines LLVMFuzzerTestOneInput. With VANTOLI_FUZZ under clang it
# becomes a libFuzzer program; otherwise it is linked to the replay driver and
# registered as CTest case NAME (named fuzz_...), which runs tests/fuzz/corpus/NAME and a
# fixed number of deterministic mutations of it.
function(vantoli_add_fuzz NAME)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${NAME} ${A_SOURCES})
  target_link_libraries(${NAME} PRIVATE vantoli_core ${A_LIBS})
  add_dependencies(vantoli_fuzz_targets ${NAME})
  if(VANTOLI_FUZZ)
    target_compile_options(${NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${NAME} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${NAME} PRIVATE vantoli_fuzz_replay)
    add_test(NAME ${NAME}
      COMMAND ${NAME} ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${NAME}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(${NAME} PROPERTIES LABELS "fuzz" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
