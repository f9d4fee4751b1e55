// The file-system seam keeps the same promises on Linux and on the simulated disk (and under Wine, see the Windows
// driver): one table for all.
#include <gtest/gtest.h>

#include <unistd.h>

#include "storage_test_support.h"
#include "testkit/storage/file_system_promises.h"
#include "testkit/storage/simulated_file_system.h"

namespace noruteka {
namespace {

void Report(bool held, const std::string& name, const std::string& detail) {
  EXPECT_TRUE(held) << name << (detail.empty() ? "" : ": " + detail);
}

TEST(FileSystemPromises, Linux) {
  test::TempDir dir;
  test::CheckFileSystemPromises(
      {fs::NativeFileSystem(), dir.Path().native(),
       [](const PathString& path, const PathString& target) { return ::symlink(target.c_str(), path.c_str()) == 0; }},
      Report);
}

TEST(FileSystemPromises, SimulatedDisk) {
  test::SimulatedDisk disk;
  disk.AddFolder("/folder");
  test::SimulatedProcess process(disk);
  test::CheckFileSystemPromises({process, "/folder",
                                 [&](const PathString& path, const PathString& target) {
                                   disk.AddLink(path, target);
                                   return true;
                                 }},
                                Report);
}

}  // namespace
}  // namespace noruteka
