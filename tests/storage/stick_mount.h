// For tests: a small image of a stick's file system (FAT through fusefat, exFAT through exfat-fuse, NTFS through
// ntfs-3g) mounted by root with the driver's defaults, or nothing where this machine cannot.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace noruteka::test {

enum class Stick { Fusefat, ExfatFuse, Ntfs3g };

inline const char* NameOf(Stick stick) {
  switch (stick) {
    case Stick::Fusefat: return "fusefat";
    case Stick::ExfatFuse: return "exfat-fuse";
    case Stick::Ntfs3g: return "ntfs-3g";
  }
  return "?";
}

class StickMount {
public:
  // Makes "<where>.img" and mounts it at where (made here). exFAT and NTFS go through a loop
  // device, as a stick's block device would: their FUSE drivers then mount as "fuseblk".
  StickMount(Stick stick, const std::filesystem::path& where) : where_(where), image_(where.string() + ".img") {
    if (::geteuid() != 0) {
      why_ = "needs root to mount";
      return;
    }
    std::filesystem::create_directory(where_);
    const std::string image = Quoted(image_);
    const std::string at = Quoted(where_);
    std::string mkfs;
    std::string mount;
    switch (stick) {
      case Stick::Fusefat:
        mkfs = "mkfs.vfat " + image;
        mount = "fusefat -o rw+ " + image + " " + at;
        break;
      case Stick::ExfatFuse:
        mkfs = "mkfs.exfat " + image;
        mount = "mount.exfat-fuse \"$loop\" " + at;
        break;
      case Stick::Ntfs3g:
        mkfs = "mkfs.ntfs -q -F -f " + image;
        mount = "ntfs-3g \"$loop\" " + at;
        break;
    }
    const bool loop = stick != Stick::Fusefat;
    const std::string script = "truncate -s 32M " + image + " && " + mkfs + " >/dev/null 2>&1 && " +
                               (loop ? "loop=$(losetup -f --show " + image + ") && echo \"$loop\" > " +
                                           Quoted(image_.string() + ".loop") + " && "
                                     : "") +
                               mount + " >/dev/null 2>&1";
    if (std::system(("sh -c '" + script + "' 2>/dev/null").c_str()) != 0) {
      why_ = std::string("cannot make or mount ") + NameOf(stick) + " here";
      Unmount();
      return;
    }
    mounted_ = true;
  }
  ~StickMount() { Unmount(); }
  StickMount(const StickMount&) = delete;
  StickMount& operator=(const StickMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

private:
  static std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }
  void Unmount() {
    std::string script = "umount " + Quoted(where_) + " 2>/dev/null;";
    script += " [ -f " + Quoted(image_.string() + ".loop") + " ] && losetup -d \"$(cat " +
              Quoted(image_.string() + ".loop") + ")\";";
    script += " rm -f " + Quoted(image_) + " " + Quoted(image_.string() + ".loop") + "; true";
    [[maybe_unused]] const int ignored = std::system(("sh -c '" + script + "' 2>/dev/null").c_str());
    mounted_ = false;
  }

  std::filesystem::path where_;
  std::filesystem::path image_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace noruteka::test
