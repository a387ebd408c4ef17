// Host-key fingerprints: the -hostkey value of the open command, and the
// check of the server's key against it. Pure; the facts of the server's key
// come from the session.
//
// One -hostkey value holds one or more fingerprints separated by ';'. Each
// is "TYPE BITS HASH", "TYPE HASH", "TYPE-HASH" or the bare HASH, where
// - TYPE is an SSH key type (ssh-ed25519, ssh-rsa, ecdsa-sha2-nistp256, ...;
//   rsa-sha2-256 and rsa-sha2-512 name the ssh-rsa key), any case;
// - HASH is the SHA-256 of the server's public key blob in base64, padded or
//   not, case-sensitive, '-' and '_' standing for '+' and '/', optionally
//   after "SHA256:"; or its MD5 as 16 hex pairs separated by ':' (or '-'),
//   any case, optionally after "MD5:".
// "*" and an empty value are refused: the server must be checked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zq::client {

enum class HashKind { sha256, md5 };

struct Fingerprint {
  std::string type;  // canonical key type ("ssh-rsa"); empty when not named
  int bits = 0;      // 0 when not given
  HashKind kind = HashKind::sha256;
  std::string digest;  // raw bytes: 32 (SHA-256) or 16 (MD5)
};

// What the session learnt of the server's key.
struct HostKeyFacts {
  std::string type;    // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ...
  int bits = 0;        // 255, the RSA modulus size, the curve size
  std::string sha256;  // raw 32 bytes
  std::string md5;     // raw 16 bytes
};

// Parses a -hostkey value; on failure returns false with the reason.
bool parse_fingerprints(std::string_view text, std::vector<Fingerprint>* out,
                        std::string* error);

bool matches(const Fingerprint& expected, const HostKeyFacts& key);
bool matches_any(const std::vector<Fingerprint>& expected, const HostKeyFacts& key);

// "ssh-ed25519 255 SHA256:<base64 unpadded>" for the log.
std::string describe(const HostKeyFacts& key);

// The host-key algorithms to offer, best first: those of the key types
// that the fingerprints name come first, then the usual ones.
std::string host_key_algorithms(const std::vector<Fingerprint>& expected);

// The size in bits of the key in an SSH public key blob (0 when unknown).
int key_bits(std::string_view type, std::string_view blob);

// Base64 (standard alphabet, '=' padding) of raw bytes; and its inverse,
// which refuses anything but canonical text (returns false).
std::string base64_encode(std::string_view bytes, bool pad);
bool base64_decode(std::string_view text, std::string* out);

}  // namespace zq::client
