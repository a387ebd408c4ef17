/*
 * Reads a libssh key into plain HostKeyFacts, so that the matching code needs no libssh types.
 */
#include "host_key.h"

namespace zq::client {

bool read_host_key(ssh_key key, HostKeyFacts* facts) {
  const char* type = ssh_key_type_to_char(ssh_key_type(key));
  facts->type = type ? type : "";
  auto hash = [&](ssh_publickey_hash_type kind, std::string* out) {
    unsigned char* bytes = nullptr;
    size_t len = 0;
    // On failure the string stays as the caller passed it, so `facts` should start out empty.
    if (ssh_get_publickey_hash(key, kind, &bytes, &len) == SSH_OK) {
      out->assign(reinterpret_cast<char*>(bytes), len);
      ssh_clean_pubkey_hash(&bytes);
    }
  };
  hash(SSH_PUBLICKEY_HASH_SHA256, &facts->sha256);
  hash(SSH_PUBLICKEY_HASH_MD5, &facts->md5);
  char* b64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &b64) == SSH_OK && b64) {
    std::string blob;
    if (base64_decode(b64, &blob)) facts->bits = key_bits(facts->type, blob);
    ssh_string_free_char(b64);
  }
  // Only SHA-256 is required; a missing MD5 or size does not fail the call.
  return facts->sha256.size() == 32;
}

}  // namespace zq::client
