# The 32-bit Windows program, the one to ship (MingwToolchain.cmake).
set(noruteka_mingw_arch i686)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
