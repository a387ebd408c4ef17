/*
 * Builds and inspects Windows access lists so that a file can belong to the current user alone.
 * Both directions start from the SID in the process token: the setters turn it into a one-entry
 * list inside a protected descriptor, while the queries compare it with the SIDs found on a file.
 * When something cannot be read, the queries give the cautious answer: others have every right, or
 * the file is not the user's. Lists and descriptors that Windows allocates are released with
 * LocalFree.
 */
#include "owner_acl.h"

#include <aclapi.h>

#include <memory>

namespace zq::platform {
namespace {

// The SID of the user the process runs as, copied out of its token.
std::vector<unsigned char> current_user_sid() {
  // Returns an empty vector on any failure, which each caller tests before using the SID.
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  // The first query has no buffer and only reports the size needed; if size stays 0, the second is
  // skipped.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buf(size);
  std::vector<unsigned char> sid;
  if (size && ::GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
    // This pointer leads into buf, so the SID must be copied before buf goes away.
    const PSID user = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
    sid.resize(::GetLengthSid(user));
    ::CopySid(static_cast<DWORD>(sid.size()), sid.data(), user);
  }
  ::CloseHandle(token);
  return sid;
}

// One entry: the user, every right; for a folder inherited by its files
// and folders.
PACL owner_only_acl(std::vector<unsigned char>& sid, bool inherited = false) {
  // The caller owns the returned list and frees it with LocalFree; nullptr means it could not be
  // built.
  EXPLICIT_ACCESSA grant{};
  grant.grfAccessPermissions = GENERIC_ALL;
  grant.grfAccessMode = SET_ACCESS;
  grant.grfInheritance = inherited ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  grant.Trustee.TrusteeType = TRUSTEE_IS_USER;
  // With TRUSTEE_IS_SID this field carries a pointer to the SID, not a name.
  grant.Trustee.ptstrName = reinterpret_cast<char*>(sid.data());
  PACL acl = nullptr;
  if (::SetEntriesInAclA(1, &grant, nullptr, &acl) != ERROR_SUCCESS) return nullptr;
  return acl;
}

constexpr DWORD kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
// WRITE_DAC and WRITE_OWNER count as writing because their holder can grant himself the rest.
constexpr DWORD kWriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER;

// A descriptor that holds `acl` as a protected DACL (nothing inherited).
bool protected_descriptor(SECURITY_DESCRIPTOR* sd, PACL acl) {
  // The descriptor stores only the pointer to acl, so the list must outlive every use of it.
  return ::InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION) &&
         ::SetSecurityDescriptorDacl(sd, TRUE, acl, FALSE) &&
         ::SetSecurityDescriptorControl(sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

}  // namespace

OthersRights others_rights(const std::string& host) {
  const OthersRights everything;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoA(host.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return everything;  // what cannot be checked is not taken as private
  // dacl points into sd, so this one release covers both, and only once the entries have been
  // read.
  std::unique_ptr<void, decltype(&::LocalFree)> hold(sd, &::LocalFree);
  if (!dacl) return everything;  // no DACL: everyone has every right
  std::vector<unsigned char> me = current_user_sid();
  if (me.empty()) return everything;
  ACL_SIZE_INFORMATION info{};
  if (!::GetAclInformation(dacl, &info, sizeof info, AclSizeInformation)) return everything;
  OthersRights rights{false, false};
  for (DWORD i = 0; i < info.AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) return everything;
    // Deny entries are passed over, not subtracted, so a right reported here may in fact be
    // denied.
    if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // The SID is embedded in the entry, beginning at SidStart.
    const PSID sid = reinterpret_cast<PSID>(&allowed->SidStart);
    if (::EqualSid(sid, me.data()) || ::IsWellKnownSid(sid, WinLocalSystemSid) ||
        ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
      continue;
    // One matching bit is enough: an entry giving Everyone FILE_GENERIC_READ sets read through
    // FILE_READ_DATA and leaves write as it was.
    if (allowed->Mask & kReadRights) rights.read = true;
    if (allowed->Mask & kWriteRights) rights.write = true;
  }
  return rights;
}

DWORD set_owner_only(const std::string& host) {
  std::vector<unsigned char> me = current_user_sid();
  if (me.empty()) return ERROR_ACCESS_DENIED;
  PACL acl = owner_only_acl(me);
  if (!acl) return ERROR_NOT_ENOUGH_MEMORY;
  // Held until return because sd refers to the list while SetFileSecurityA reads it.
  std::unique_ptr<void, decltype(&::LocalFree)> hold(acl, &::LocalFree);
  // Protected: nothing comes from the folder's inheritable entries.
  SECURITY_DESCRIPTOR sd{};
  if (!protected_descriptor(&sd, acl)) return ::GetLastError();
  return ::SetFileSecurityA(host.c_str(), DACL_SECURITY_INFORMATION, &sd) ? ERROR_SUCCESS
                                                                           : ::GetLastError();
}

bool owned_by_current_user(const std::string& host) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoA(host.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  std::unique_ptr<void, decltype(&::LocalFree)> hold(sd, &::LocalFree);
  std::vector<unsigned char> me = current_user_sid();
  // Only the user's own SID matches; a file owned by a group the user belongs to gives false.
  return owner && !me.empty() && ::EqualSid(owner, me.data());
}

// attributes_ points to descriptor_, which points to acl_, so the object must stay alive while its
// attributes are in use. Each early return leaves ok_ false, and attributes() then gives nullptr.
OwnerOnlySecurity::OwnerOnlySecurity(bool inherited) : sid_(current_user_sid()) {
  if (sid_.empty()) return;
  acl_ = owner_only_acl(sid_, inherited);
  if (!acl_) return;
  if (!protected_descriptor(&descriptor_, acl_)) return;
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
  ok_ = true;
}

OwnerOnlySecurity::~OwnerOnlySecurity() {
  if (acl_) ::LocalFree(acl_);
}

}  // namespace zq::platform
