# Cross-compiles the Windows program with Debian's mingw-w64 (posix threads), linked statically, for
# the architecture that the toolchain file including this one names in noruteka_mingw_arch
# (toolchain-mingw-i686.cmake, toolchain-mingw-x86_64.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${noruteka_mingw_arch})

set(CMAKE_C_COMPILER   ${noruteka_mingw_arch}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${noruteka_mingw_arch}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  ${noruteka_mingw_arch}-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${noruteka_mingw_arch}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No runtime DLLs beside the exe: libgcc, libstdc++ and winpthread go into it. The linker would
# write the link time into the PE header; without it, two builds of one commit give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
# Nor may the folders the build ran in reach the binary (through __FILE__ or debug information):
# the source folder is written as ".", and any build folder as "./build".
get_filename_component(noruteka_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(noruteka_prefix_maps "-ffile-prefix-map=${noruteka_source_dir}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=./build")
set(CMAKE_C_FLAGS_INIT "${noruteka_prefix_maps}")
set(CMAKE_CXX_FLAGS_INIT "${noruteka_prefix_maps}")
