# The 64-bit Windows program, built beside the 32-bit one so that a fault of either pointer size shows
# (MingwToolchain.cmake).
set(noruteka_mingw_arch x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
