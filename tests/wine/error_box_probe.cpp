// A test program with the shipped start-up sequence whose window construction fails: it shows the error box.
//
// The first argument picks the error: "exception" throws an Exception that wraps another (the
// box shows the inner message), anything else throws a value that is no Exception (an empty box).
// Not part of the shipped program, which reads no arguments and has no such failure to inject.
#include <stdexcept>

#include <windows.h>

#include "app/startup.h"
#include "base/errors.h"

namespace {

void FailingWithException() {
  try {
    throw noruteka::Exception(u"The stored layout cannot be read");
  } catch (...) {
    throw noruteka::Exception(u"outer", std::current_exception());
  }
}

void FailingWithOtherError() { throw std::runtime_error("not an Exception"); }

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  const bool exception = commandLine != nullptr && lstrcmpiA(commandLine, "exception") == 0;
  return noruteka::RunApplication(exception ? &FailingWithException : &FailingWithOtherError);
}
