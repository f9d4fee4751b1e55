// The parts of a path: the folder that holds it (the root's separator kept), its name, and the two joined.
#include "base/path_parts.h"

#include <gtest/gtest.h>

namespace noruteka {
namespace {

struct Parts {
  const char* path;
  const char* folder;
  const char* name;
};

// This system's paths (Linux: "/" alone).
const Parts kPosix[] = {
    {"/home/me/test.txt", "/home/me", "test.txt"},
    {"/test.txt", "/", "test.txt"},
    {"//test.txt", "//", "test.txt"},  // the root's separator, and one more, stay
    {"folder/test.txt", "folder", "test.txt"},
    {"test.txt", ".", "test.txt"},  // no separator: the folder is the current one
    {"/home/me/", "/home/me", ""},
};

TEST(PathParts, FolderAndName) {
  for (const Parts& row : kPosix) {
    EXPECT_EQ(FolderOf(row.path), row.folder) << row.path;
    EXPECT_EQ(NameOf(row.path), row.name) << row.path;
  }
}

// The rule with Windows' separators, as the Windows program takes its paths apart.
TEST(PathParts, TheFolderPartByWindowsSeparators) {
  const struct {
    const char* path;
    const char* folder;
  } rows[] = {
      {R"(C:\Tools\prog.exe)", R"(C:\Tools)"},
      {R"(C:\prog.exe)", R"(C:\)"},  // a drive's root keeps its separator
      {R"(C:prog.exe)", "C:"},       // relative to the drive's folder: the colon stays
      {R"(\\server\share\prog.exe)", R"(\\server\share)"},
      {"prog.exe", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(FolderPart(row.path, "\\:"), row.folder) << row.path;
}

TEST(PathParts, JoinAddsOneSeparatorWhereNoneIs) {
  EXPECT_EQ(JoinPath("/home/me", "test.txt"), "/home/me/test.txt");
  EXPECT_EQ(JoinPath("/", "test.txt"), "/test.txt");
  EXPECT_EQ(JoinPath("", "test.txt"), "test.txt");
  EXPECT_EQ(JoinPath(FolderOf("/a/b.txt"), NameOf("/a/b.txt")), "/a/b.txt");
}

}  // namespace
}  // namespace noruteka
