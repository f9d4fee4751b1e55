// The real program read over the accessibility bus from this process, as a screen reader reads it.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include "processes.h"
#include "testkit/temp_dir.h"
#include "testkit/xvfb_server.h"
#include "x11_driver.h"

namespace noruteka::e2e {
namespace {

using namespace std::chrono_literals;

// An accessible object of the bus, released with the wrapper.
class Node {
public:
  explicit Node(AtspiAccessible* object) : object_(object) {}
  ~Node() {
    if (object_ != nullptr) g_object_unref(object_);
  }
  Node(Node&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  explicit operator bool() const { return object_ != nullptr; }

  std::string Name() const { return Text(atspi_accessible_get_name(object_, nullptr)); }
  std::string Description() const { return Text(atspi_accessible_get_description(object_, nullptr)); }
  AtspiRole Role() const { return atspi_accessible_get_role(object_, nullptr); }
  std::string RoleName() const { return Text(atspi_accessible_get_role_name(object_, nullptr)); }
  bool Has(AtspiStateType state) const {
    AtspiStateSet* states = atspi_accessible_get_state_set(object_);
    const bool has = states != nullptr && atspi_state_set_contains(states, state);
    if (states != nullptr) g_object_unref(states);
    return has;
  }
  int ChildCount() const { return std::max(0, atspi_accessible_get_child_count(object_, nullptr)); }
  Node Child(int index) const { return Node(atspi_accessible_get_child_at_index(object_, index, nullptr)); }

  // The first object at or under this one, depth first, that the test accepts; the walk is
  // written into tree as a screen reader's tree view would show it.
  std::optional<std::string> Find(const std::function<bool(const Node&)>& test, std::string& tree,
                                  int depth = 0) const {
    tree += std::string(2 * depth, ' ') + "[" + RoleName() + "] '" + Name() + "'\n";
    if (test(*this)) return Name();
    for (int i = 0; i < ChildCount(); ++i) {
      Node child = Child(i);
      if (!child) continue;
      if (auto found = child.Find(test, tree, depth + 1)) return found;
    }
    return std::nullopt;
  }

private:
  static std::string Text(gchar* text) {
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
  }
  AtspiAccessible* object_;
};

// A date as an English (British) calendar names it: "15 December 2026".
std::string BritishDateName(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  return std::to_string(local.tm_mday) + " " + kMonths[local.tm_mon] + " " + std::to_string(local.tm_year + 1900);
}

class AccessibilityE2E : public ::testing::Test {
protected:
  AccessibilityE2E() : driver_(xvfb_.Display()) {
    std::filesystem::copy_file(NORUTEKA_PROGRAM, dir_.Path() / "noruteka");
    // This process reads the program's tree over the same buses.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address().c_str(), 1);
    setenv("DISPLAY", xvfb_.Display().c_str(), 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
  }

  testkit::XvfbServer xvfb_;
  X11Driver driver_;
  SessionBus bus_;
  testkit::TempDir dir_;
  std::optional<ChildProcess> program_;
};

TEST_F(AccessibilityE2E, AScreenReaderFindsTodayInTheCalendarByItsFullDate) {
  const std::string before = BritishDateName(std::time(nullptr));
  program_.emplace((dir_.Path() / "noruteka").string(), dir_.Path().string(),
                   std::vector<std::string>{"DISPLAY=" + xvfb_.Display(), "DBUS_SESSION_BUS_ADDRESS=" + bus_.Address(),
                                            "LC_ALL=en_GB.UTF-8", "LANG=en_GB.UTF-8", "QT_QPA_PLATFORM=xcb",
                                            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
  ASSERT_NE(driver_.WaitForWindowOf(program_->Pid(), 10s), 0u) << "no window";

  ASSERT_EQ(atspi_init(), 0) << "no accessibility bus";
  const std::unique_ptr<void, void (*)(void*)> reader(nullptr, [](void*) { atspi_exit(); });
  // A call the program does not answer fails after two seconds rather than hanging the test.
  atspi_set_timeout(2000, 15000);

  // The program registers with the bus's registry a moment after its window shows.
  std::string tree;
  std::optional<std::string> today;
  bool inWindow = false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!today && std::chrono::steady_clock::now() < deadline) {
    tree.clear();
    Node desktop(atspi_get_desktop(0));
    for (int i = 0; desktop && i < desktop.ChildCount() && !today; ++i) {
      Node application = desktop.Child(i);
      if (!application || application.Name().find("noruteka") == std::string::npos) continue;
      const std::string after = BritishDateName(std::time(nullptr));
      today = application.Find(
          [&](const Node& node) {
            if (node.Role() == ATSPI_ROLE_FRAME) inWindow = node.Name().find("Ver ") != std::string::npos;
            return node.Role() == ATSPI_ROLE_TABLE_CELL && (node.Name() == before || node.Name() == after) &&
                   node.Description() == "Today" && node.Has(ATSPI_STATE_SELECTED);
          },
          tree);
    }
    if (!today) std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(today) << "today's cell was not found; the tree read:\n" << tree;
  EXPECT_TRUE(inWindow) << "today's cell is not under the main window, a frame named by its title:\n" << tree;
  // What was read, for a look: ctest --verbose shows it.
  std::printf("%s", tree.c_str());
}

}  // namespace
}  // namespace noruteka::e2e
