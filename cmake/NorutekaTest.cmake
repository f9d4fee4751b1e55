# One helper that registers a GoogleTest executable with CTest; every test has the test kit.
find_package(GTest REQUIRED)
include(GoogleTest)

# noruteka_add_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>])
function(noruteka_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} noruteka_testkit GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${ARG_ENV}")
endfunction()
