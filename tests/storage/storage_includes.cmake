# Fails when a file under DIR (storage/) includes a Qt, Win32 or POSIX header outside the per-OS files.
# Run as: cmake -DDIR=<storage dir> -P storage_includes.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false "${DIR}/*.h" "${DIR}/*.hpp" "${DIR}/*.cpp" "${DIR}/*.cc")
set(banned
  "Q[A-Za-z]*" "Qt[A-Za-z]*/.*" "qt[a-z_]*\\.h"
  "windows\\.h" "win[a-z0-9]*\\.h" "shl[a-z]*\\.h" "shellapi\\.h" "commctrl\\.h" "io\\.h" "direct\\.h" "tchar\\.h"
  "unistd\\.h" "fcntl\\.h" "sys/.*" "iconv\\.h" "langinfo\\.h" "locale\\.h" "dirent\\.h" "pthread\\.h"
  "signal\\.h" "dlfcn\\.h" "pwd\\.h" "poll\\.h")
list(JOIN banned "|" banned_regex)
set(failures "")
set(checked 0)
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  if(name STREQUAL "os_posix.cpp" OR name STREQUAL "os_win32.cpp")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    if(line MATCHES "#[ \t]*include[ \t]*[<\"](${banned_regex})[>\"]")
      string(APPEND failures "\n  ${file}: ${line}")
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "No source file found under ${DIR}")
endif()
if(failures)
  message(FATAL_ERROR "OS or toolkit headers outside os_posix.cpp / os_win32.cpp:${failures}")
endif()
message(STATUS "${checked} files under ${DIR} include no OS or toolkit header")
