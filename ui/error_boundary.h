// The one boundary where an error that escaped the handling of a system event is reported.
#pragma once

#include <type_traits>
#include <utility>

namespace noruteka {

// Hands the error being handled (call it inside a catch) to Application->HandleException:
// an EAbort is dropped, any other error gets the error box. Does nothing without an Application.
void ReportEscapedError() noexcept;

// Runs the portable side's handling of one event from the system. An error that escapes it is
// reported, and fallback is the result instead: nothing ever escapes into a backend.
template <class Work>
std::invoke_result_t<Work&> ReportingErrors(Work&& work, std::invoke_result_t<Work&> fallback) noexcept {
  try {
    return work();
  } catch (...) {
    ReportEscapedError();
    return fallback;
  }
}

template <class Work>
void ReportingErrors(Work&& work) noexcept {
  try {
    work();
  } catch (...) {
    ReportEscapedError();
  }
}

}  // namespace noruteka
