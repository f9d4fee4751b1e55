// The memo on the file systems of USB sticks and others: a save made durable in the order every file system needs,
// no save refused for want of permission bits, no link followed where owners are made up.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "stick_mount.h"
#include "storage/memo_file.h"
#include "storage/os_user.h"
#include "storage_test_support.h"
#include "testkit/storage/memo_whole.h"
#include "testkit/storage/simulated_file_system.h"
#include "testkit/storage/string_memo.h"

namespace noruteka {
namespace {

using test::MemoFileState;
using test::ReadBytes;
using test::Stick;
using test::StickMount;
using test::StringMemo;
using test::TempDir;
using test::WriteBytes;

// ---- The order of a save's steps on the disk ---------------------------------------------------

// Where in ops the first operation of this action stands, from `from` on; ops.size() when none does.
std::size_t Find(const std::vector<test::SimulatedOperation>& ops, test::SimulatedAction action, std::size_t from = 0) {
  for (std::size_t i = from; i < ops.size(); ++i) {
    if (ops[i].Action == action) return i;
  }
  return ops.size();
}

// A save over bytes that the memo does not stand for: a backup, then the new file. Each rename is
// followed by a flush of the renamed file under its new name, then by one of the folder: FAT on
// Linux writes a moved file's place and size into its new entry only with the file.
TEST(DurableSave, EachRenameIsFollowedByTheRenamedFilesFlushThenTheFolders) {
  using test::SimulatedAction;
  test::SimulatedDisk disk;
  disk.AddFolder("/memo");
  disk.AddFile("/memo/test.txt", "written elsewhere");
  std::vector<test::SimulatedOperation> ops;
  disk.Observe([&](const test::SimulatedOperation& op) { ops.push_back(op); });
  test::SimulatedProcess run(disk);
  MemoFileState state;
  WriteMemoFile(run, StringMemo(u"new"), state, state, "/memo/test.txt");

  // The backup takes a new name of its own, then the save replaces test.txt.
  const std::size_t backup = Find(ops, SimulatedAction::RenameNew);
  const std::size_t save = Find(ops, SimulatedAction::Rename, backup);
  for (const std::size_t rename : {backup, save}) {
    ASSERT_LT(rename + 2, ops.size()) << "a rename and its two flushes";
    EXPECT_EQ(ops[rename + 1].Action, SimulatedAction::Flush) << ops[rename + 1].What();
    EXPECT_EQ(ops[rename + 1].Name, ops[rename].Name) << "the renamed file is flushed under its new name";
    EXPECT_EQ(ops[rename + 2].Action, SimulatedAction::FlushFolder) << ops[rename + 2].What();
    EXPECT_EQ(ops[rename + 2].Name, "/memo");
  }
  EXPECT_TRUE(ops[backup].Name.ends_with(".bak")) << ops[backup].What();
  EXPECT_EQ(ops[save].Name, "test.txt");
  EXPECT_EQ(disk.Bytes("/memo/test.txt"), "\xEF\xBB\xBFnew");
}

// ---- Sticks mounted for real ------------------------------------------------------------------

class OnAStick : public ::testing::TestWithParam<Stick> {};

// fusefat refuses fchmod (ENOSYS); exFAT and NTFS keep whatever bits their mount gives. A save
// and a backup go on all the same, and what they wrote reads back.
TEST_P(OnAStick, SavesAndBacksUpWhereNoPermissionBitsAreKept) {
  TempDir dir;
  StickMount stick(GetParam(), dir / "stick");
  if (!stick.Mounted()) GTEST_SKIP() << stick.Why();
  const std::string path = dir / "stick/test.txt";
  WriteBytes(path, "old");
  StringMemo memo;
  MemoFileState state;
  test::ReadMemoFile(memo, state, path);
  test::WriteMemoFile(StringMemo(u"first"), state, path);
  EXPECT_TRUE(ReadBytes(path).ends_with("first")) << ReadBytes(path);
  WriteBytes(path, "written elsewhere");  // not what the memo stands for: kept as a backup
  test::WriteMemoFile(StringMemo(u"second"), state, path);
  EXPECT_TRUE(ReadBytes(path).ends_with("second")) << ReadBytes(path);
  std::vector<std::string> backups;
  for (const std::string& name : test::Names(dir / "stick")) {
    if (name.ends_with(".bak")) backups.push_back(name);
  }
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(ReadBytes(dir / "stick" / backups.front()), "written elsewhere");
  EXPECT_EQ(test::Names(dir / "stick").size(), 2u) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Kinds, OnAStick, ::testing::Values(Stick::Fusefat, Stick::ExfatFuse, Stick::Ntfs3g),
                         [](const ::testing::TestParamInfo<Stick>& info) {
                           std::string name = test::NameOf(info.param);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// NTFS keeps links but no owners: every link there shows the mount's owner (root, whose links are
// otherwise followed). One named test.txt is replaced as a file of its own; what it points to is
// neither read nor written.
TEST(OnAStick, ALinkOnNtfsIsNotFollowed) {
  TempDir dir;
  StickMount stick(Stick::Ntfs3g, dir / "stick");
  if (!stick.Mounted()) GTEST_SKIP() << stick.Why();
  const std::string path = dir / "stick/test.txt";
  WriteBytes(dir / "private", "someone's private file");
  ASSERT_EQ(::symlink((dir / "private").c_str(), path.c_str()), 0);
  EXPECT_TRUE(fs::NativeFileSystem().ResolveUsersLinks(path).ForeignLink);
  StringMemo memo;
  MemoFileState state;
  EXPECT_THROW(test::ReadMemoFile(memo, state, path), EFOpenError);
  test::WriteMemoFile(StringMemo(u"mine"), state, path);
  EXPECT_EQ(ReadBytes(dir / "private"), "someone's private file");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_TRUE(ReadBytes(path).ends_with("mine")) << ReadBytes(path);
}

// ---- Telling the file systems whose owners are made up ------------------------------------------

struct MountTypeCase {
  const char* type;
  bool madeUp;
};

class FuseMountType : public ::testing::TestWithParam<MountTypeCase> {};

TEST_P(FuseMountType, OwnersAreMadeUpByWindowsFormatsOnly) {
  EXPECT_EQ(os::FuseTypeHasMadeUpOwners(GetParam().type), GetParam().madeUp) << GetParam().type;
}

INSTANTIATE_TEST_SUITE_P(Rows, FuseMountType,
                         ::testing::Values(MountTypeCase{"fuseblk", true}, MountTypeCase{"fuseblk.ntfs", true},
                                           MountTypeCase{"fuse.fusefat", true}, MountTypeCase{"fuse.exfat", true},
                                           MountTypeCase{"fuse.ntfs-3g", true}, MountTypeCase{"fuse.sshfs", false},
                                           MountTypeCase{"fuse.fuse-overlayfs", false},
                                           MountTypeCase{"fuse.fusefatx", false}, MountTypeCase{"fuse", false},
                                           MountTypeCase{"", false}));

TEST(MountTypeOf, ReadsTheTypeAfterTheOptionalFieldsOfTheDevicesLine) {
  const std::string mountinfo =
      "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
      "46 28 0:41 / /media/stick rw,nosuid,nodev,relatime - fuse.fusefat fusefat rw,user_id=0\n"
      "47 28 7:1 / /media/ntfs rw,relatime shared:7 master:2 - fuseblk /dev/loop1 rw,allow_other\n"
      "48 28 7:2 / /media/cut rw";
  EXPECT_EQ(os::MountTypeOf(mountinfo, 254, 0), "ext4");
  EXPECT_EQ(os::MountTypeOf(mountinfo, 0, 41), "fuse.fusefat");
  EXPECT_EQ(os::MountTypeOf(mountinfo, 7, 1), "fuseblk");
  EXPECT_EQ(os::MountTypeOf(mountinfo, 7, 2), "") << "a line cut short";
  EXPECT_EQ(os::MountTypeOf(mountinfo, 7, 9), "") << "no such device";
  EXPECT_EQ(os::MountTypeOf("", 0, 41), "");
}

TEST(OwnersAreMadeUp, NotOnThisMachinesOwnFolders) {
  TempDir dir;
  EXPECT_FALSE(os::OwnersAreMadeUpAt(dir.Path()));
  EXPECT_FALSE(os::OwnersAreMadeUpAt(dir / "missing"));
}

}  // namespace
}  // namespace noruteka
