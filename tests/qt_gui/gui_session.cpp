// The one Qt session of the widget tests, ended by GoogleTest's global tear-down.
#include <memory>

#include <gtest/gtest.h>

#include "gui_fixture.h"

namespace noruteka {
namespace {

std::unique_ptr<qt::QtSession> session;

class QtSessionEnvironment final : public ::testing::Environment {
public:
  void TearDown() override { session.reset(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtSessionEnvironment);

}  // namespace

qt::QtSession& Session() {
  if (!session) session = std::make_unique<qt::QtSession>("gui_form1_test");
  return *session;
}

}  // namespace noruteka
