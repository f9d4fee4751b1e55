// Reporting an error that escaped an event's handling to the application object.
#include "ui/error_boundary.h"

#include <exception>

#include "ui/application.h"

namespace noruteka {

void ReportEscapedError() noexcept {
  if (Application != nullptr) Application->HandleException(std::current_exception());
}

}  // namespace noruteka
