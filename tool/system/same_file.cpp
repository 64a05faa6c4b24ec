#include "tool/system/same_file.h"

#include <optional>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tool {

bool same_identity(const FileIdentity& a, const FileIdentity& b) {
  return a.kind == b.kind && a.volume == b.volume && a.file == b.file;
}

namespace {

#ifdef _WIN32

std::optional<FileIdentity> identity_of_handle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetFileType(handle) != FILE_TYPE_DISK) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileIdentity{FileIdentity::Kind::file_on_volume, info.dwVolumeSerialNumber,
                      uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

std::optional<FileIdentity> identity_of(const std::string& name, int standard_descriptor) {
  if (name == "-") return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(standard_descriptor)));
  // Opened for no access at all, which any sharing mode allows; a folder opens only with backup
  // semantics.
  HANDLE handle = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity = identity_of_handle(handle);
  CloseHandle(handle);
  return identity;
}

#else

std::optional<FileIdentity> identity_of(const std::string& name, int standard_descriptor) {
  struct stat status;
  const int result = name == "-" ? fstat(standard_descriptor, &status) : stat(name.c_str(), &status);
  if (result != 0) return std::nullopt;
  // A block device may have several nodes (its own in /dev, one made with mknod elsewhere), each an
  // inode of its own; what they all reach is the one device.
  if (S_ISBLK(status.st_mode)) return FileIdentity{FileIdentity::Kind::block_device, uint64_t{status.st_rdev}, 0};
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{FileIdentity::Kind::file_on_volume, static_cast<uint64_t>(status.st_dev),
                      static_cast<uint64_t>(status.st_ino)};
}

#endif

}  // namespace

bool same_file(const std::string& input, const std::string& output) {
  const std::optional<FileIdentity> in = identity_of(input, 0);
  const std::optional<FileIdentity> out = identity_of(output, 1);
  return in && out && same_identity(*in, *out);
}

}  // namespace tool
