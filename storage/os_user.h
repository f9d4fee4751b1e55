// The few facts about the running user that the memo's place needs: os_posix_user.cpp on Linux, os_win32_user.cpp on
// Windows. Internal to storage: only storage's own .cpp files include this header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/path_string.h"

namespace noruteka::os {

// Whether file's folder is this user's to keep the memo in: this process (its effective user) may
// create a file there and later replace file by a rename, and no other user may. Linux: the
// folder is writable and searchable; in a sticky folder (/tmp) an existing file is its own; and a
// folder that other users may write (group or others, sticky or not) is the user's only when the
// user owns it, since in anyone else's such folder names can be planted, replaced or removed
// under the memo. On a file system whose owners are made up (OwnersAreMadeUp: a FAT, exFAT or
// NTFS stick) writable and searchable is enough: its owner and bits come from how it was mounted,
// not from anyone sharing it, and a name planted there redirects nothing (no links on FAT and
// exFAT; on NTFS no link is followed, see ResolveUsersLinks). Windows: a probe file can be created
// there and deleted, and an existing file is not closed to this user by its rights.
bool MayCreateAndReplace(const PathString& file);

// The environment variable's value; empty when it is unset.
PathString Environment(const char* name);

#if defined(_WIN32)
// The user's local application data folder as the shell reports it; empty when it cannot.
PathString KnownLocalAppData();
#else
// The home folder of the effective user's passwd entry; empty when there is none.
PathString PasswdHome();

// Whether the file system of statfs type `type` that holds device `device` (st_dev) makes up every
// file's owner and permission bits from its mount options and keeps none of its own: FAT and
// exFAT, and NTFS, in the kernel (vfat, msdos, exfat, ntfs, ntfs3) or through FUSE (a block
// device's FUSE driver, "fuseblk": ntfs-3g, exfat-fuse; or fusefat). There an owner says nothing
// of who made a name, and a mode nothing of who else may write.
bool OwnersAreMadeUp(std::int64_t type, std::uint64_t device);
// The same for the file system holding path (a link there is not followed); false when it cannot
// be told.
bool OwnersAreMadeUpAt(const PathString& path);
// The pieces of the FUSE case, for tests: whether a mount's type as /proc/self/mountinfo gives it
// ("fuseblk", "fuse.fusefat", "fuse.sshfs") is one of a driver of those formats; and the type that
// mountinfo's text gives for the mount of device major:minor, empty when none does.
bool FuseTypeHasMadeUpOwners(std::string_view mountType);
std::string MountTypeOf(std::string_view mountinfo, unsigned major, unsigned minor);
#endif

}  // namespace noruteka::os
