// The facts of an SSH public key that the fingerprint check needs.
#pragma once

#include <libssh/libssh.h>

#include "fingerprint.h"

namespace zq::client {

// Type, size and SHA-256 and MD5 hashes of `key`; false when libssh cannot
// hash it.
bool read_host_key(ssh_key key, HostKeyFacts* facts);

}  // namespace zq::client
