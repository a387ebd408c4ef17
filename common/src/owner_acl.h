// Owner-only files on Windows: a protected DACL with one entry that grants
// the current user (the process token's user) every right, in place of
// mode 0600. Part of the Windows side of the platform layer.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zq::platform {

// What the file's DACL lets others do: anyone but the current user, the
// operating system (LocalSystem) and the Administrators, who may do
// anything anyway as root may on POSIX. Also when there is no DACL, or it
// cannot be read, others may do everything.
struct OthersRights {
  bool read = true;
  bool write = true;
};
OthersRights others_rights(const std::string& host);
inline bool others_may_read(const std::string& host) { return others_rights(host).read; }
// Sets the owner-only DACL; a Windows error code (ERROR_SUCCESS on success).
DWORD set_owner_only(const std::string& host);
// True when the file's owner is the current user.
bool owned_by_current_user(const std::string& host);

// Security attributes that create a file owner-only from the start, so it
// is never readable by others, not even for a moment.
// For a folder (`inherited`), the entry is inherited by what is created in
// it.
class OwnerOnlySecurity {
 public:
  explicit OwnerOnlySecurity(bool inherited = false);
  ~OwnerOnlySecurity();
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;
  // nullptr when the descriptor could not be made (the caller then fails).
  SECURITY_ATTRIBUTES* attributes() { return ok_ ? &attributes_ : nullptr; }

 private:
  std::vector<unsigned char> sid_;
  PACL acl_ = nullptr;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ok_ = false;
};

}  // namespace zq::platform
