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

# The headers of toolkits and systems that portable code must not include: Qt, X11, Win32, POSIX, iconv.
set(NORUTEKA_SYSTEM_HEADERS
  "Q[A-Za-z]*" "Qt[A-Za-z]*/.*" "qt[a-z_]*\\.h" "X11/.*"
  "windows\\.h" "win[a-z0-9]*\\.h" "shl[a-z]*\\.h" "shellapi\\.h" "commctrl\\.h" "io\\.h" "direct\\.h" "tchar\\.h"
  "unistd\\.h" "fcntl\\.h" "sys/.*" "iconv\\.h" "langinfo\\.h" "locale\\.h" "dirent\\.h" "pthread\\.h"
  "signal\\.h" "dlfcn\\.h" "pwd\\.h" "poll\\.h")
list(JOIN NORUTEKA_SYSTEM_HEADERS "|" NORUTEKA_SYSTEM_HEADERS)

# noruteka_include_test(<name> DIRS <folders...> [FILES <files...>] BANNED <regex> [ALLOWED <file names...>]
#                       [MIN_FILES <n>] [WILL_FAIL])
# Adds the test <name>: no .h or .cpp file directly in the folders, nor any of the files, but the
# allowed ones, includes a header whose name the regex matches. WILL_FAIL marks a fixture that proves
# the check bites.
function(noruteka_include_test name)
  cmake_parse_arguments(ARG "WILL_FAIL" "BANNED;MIN_FILES" "DIRS;FILES;ALLOWED" ${ARGN})
  set(globs "")
  foreach(dir IN LISTS ARG_DIRS)
    list(APPEND globs "${dir}/*.h" "${dir}/*.cpp")
  endforeach()
  list(APPEND globs ${ARG_FILES})
  list(JOIN globs "," globs)
  list(JOIN ARG_ALLOWED "," allowed)
  if(NOT ARG_MIN_FILES)
    set(ARG_MIN_FILES 1)
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} "-DFILES=${globs}" "-DBANNED=${ARG_BANNED}" "-DALLOWED=${allowed}"
                   -DMIN_FILES=${ARG_MIN_FILES} -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
  if(ARG_WILL_FAIL)
    set_tests_properties(${name} PROPERTIES WILL_FAIL TRUE)
  endif()
endfunction()
