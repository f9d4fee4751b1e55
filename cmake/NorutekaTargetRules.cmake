# The compile settings that targets of more than one folder share, each written once.

# A target the fuzzers of tests/fuzz are made of: instrumented for coverage and the sanitizers. A
# fuzzer itself also gets libFuzzer's main; a library only its coverage hooks. Nothing without
# NORUTEKA_FUZZ.
function(noruteka_fuzz_instrument target)
  if(NOT NORUTEKA_FUZZ)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(sanitizers -fsanitize=fuzzer,address,undefined)
    target_link_options(${target} PRIVATE ${sanitizers})
  else()
    set(sanitizers -fsanitize=fuzzer-no-link,address,undefined)
  endif()
  target_compile_options(${target} PRIVATE ${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
endfunction()

# A target that calls Win32 itself: its wide-character functions under their plain names, the
# smaller windows.h, and no min/max macros in the way of the standard library's.
function(noruteka_win32_defines target)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
endfunction()
