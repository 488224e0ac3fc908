# Shared helpers for module CMakeLists.

# The repository root is the include root: #include "zolt/core/platform/values/value.h".
set(ZOLT_INCLUDE_ROOT ${CMAKE_SOURCE_DIR})

# Where tests find ../shared (fixtures, formats) beside the clone.
get_filename_component(ZOLT_SHARED_DIR ${CMAKE_SOURCE_DIR}/../shared ABSOLUTE)

# zolt_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per call, registered with CTest.
function(zolt_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZOLT_SHARED_DIR="${ZOLT_SHARED_DIR}"
    ZOLT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZOLT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # NO_PRETTY_VALUES: parameterised tests keep the names their generator
  # gives, without the parameter's printed bytes.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "ZOLT_SHARED_DIR=${ZOLT_SHARED_DIR}")
endfunction()

# zolt_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
# Built only with -DZOLT_FUZZ=ON and clang: -fsanitize=fuzzer,address.
function(zolt_add_fuzzer name)
  if(NOT ZOLT_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
endfunction()
