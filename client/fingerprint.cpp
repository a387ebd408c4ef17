/*
 * Turns a -hostkey value into digests and decides whether a server's key is among them.
 * parse_fingerprints cuts the value at ';' and hands each piece to parse_one, which settles key
 * type and size and leaves the hash to parse_hash. After that, matches compares raw bytes and
 * canonical type names, so the many spellings matter only while parsing. The parsed list also
 * steers host_key_algorithms, which puts the algorithms of named types in front. key_bits takes a
 * key's size from its type or its public key blob. The functions share constant tables only and
 * keep no state between calls.
 */
#include "fingerprint.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace zq::client {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct KeyTypeName {
  std::string_view name;       // as written in a fingerprint (lower case)
  std::string_view canonical;  // the key type it names
};

// "RSA", "rsa-sha2-512" and "ssh-rsa" all end as "ssh-rsa" in Fingerprint::type. matches compares
// that name exactly, so the second column must be spelt as in HostKeyFacts::type.
constexpr std::array<KeyTypeName, 11> kKeyTypes = {{
    {"ssh-ed25519", "ssh-ed25519"},
    {"ed25519", "ssh-ed25519"},
    {"ssh-rsa", "ssh-rsa"},
    {"rsa-sha2-256", "ssh-rsa"},
    {"rsa-sha2-512", "ssh-rsa"},
    {"rsa", "ssh-rsa"},
    {"ecdsa-sha2-nistp256", "ecdsa-sha2-nistp256"},
    {"ecdsa-sha2-nistp384", "ecdsa-sha2-nistp384"},
    {"ecdsa-sha2-nistp521", "ecdsa-sha2-nistp521"},
    {"ssh-dss", "ssh-dss"},
    {"dsa", "ssh-dss"},
}};

// The host-key algorithms offered when no fingerprint names a type, best
// first (the defaults of libssh 0.10 without SHA-1 signatures).
constexpr std::array<std::string_view, 6> kDefaultAlgorithms = {
    "ssh-ed25519",         "ecdsa-sha2-nistp521", "ecdsa-sha2-nistp384",
    "ecdsa-sha2-nistp256", "rsa-sha2-512",        "rsa-sha2-256"};

// Folds ASCII letters only, so the result does not depend on the process locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equal_nocase(s.substr(0, prefix.size()), prefix);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

const KeyTypeName* find_type(std::string_view word) {
  for (const auto& t : kKeyTypes)
    if (equal_nocase(word, t.name)) return &t;
  return nullptr;
}

// Returns -1 for a character that is not a hex digit, which parse_md5 tests before it combines a
// pair.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "aa:bb:...:pp" (16 pairs; ':' or '-' between them) into 16 bytes.
bool parse_md5(std::string_view text, std::string* digest) {
  // 16 pairs and 15 separators make 47 characters; with the length fixed here, the indexing below
  // stays inside the text.
  if (text.size() != 16 * 3 - 1) return false;
  std::string out;
  for (size_t i = 0; i < 16; ++i) {
    int hi = hex_value(text[i * 3]), lo = hex_value(text[i * 3 + 1]);
    if (hi < 0 || lo < 0) return false;
    // The last pair has no separator: for i = 15 the index would be 47, one past the end, so i <
    // 15 must be tested first.
    if (i < 15 && text[i * 3 + 2] != ':' && text[i * 3 + 2] != '-') return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  *digest = out;
  return true;
}

// Accepts 43 characters, or 44 ending in '='. 43 * 6 = 258 bits hold the 32 bytes and 2 spare
// bits, which base64_decode requires to be zero. The URL-safe characters are mapped first because
// the decoder knows only '+' and '/'. `digest` is written on success only.
bool parse_sha256(std::string_view text, std::string* digest) {
  std::string normal(text);
  for (char& c : normal) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  if (!(normal.size() == 43 || (normal.size() == 44 && normal.back() == '='))) return false;
  std::string out;
  if (!base64_decode(normal, &out) || out.size() != 32) return false;
  *digest = out;
  return true;
}

// A prefix decides the kind for good: "MD5:" before a base64 hash fails instead of being tried as
// SHA-256. "SHA256:" must be in capitals, "MD5:" may be in any case. On failure fp->kind may
// already have changed.
bool parse_hash(std::string_view text, Fingerprint* fp) {
  if (text.substr(0, 7) == "SHA256:") {
    fp->kind = HashKind::sha256;
    return parse_sha256(text.substr(7), &fp->digest);
  }
  if (starts_with_nocase(text, "MD5:")) {
    fp->kind = HashKind::md5;
    return parse_md5(text.substr(4), &fp->digest);
  }
  // Bare hashes cannot be confused, as MD5 text has 47 characters and SHA-256 text 43 or 44. A
  // failed MD5 attempt leaves the digest untouched for the next one.
  if (parse_md5(text, &fp->digest)) {
    fp->kind = HashKind::md5;
    return true;
  }
  fp->kind = HashKind::sha256;
  return parse_sha256(text, &fp->digest);
}

// The returned views point into `s`, so its characters must outlive them. Runs of blanks count as
// one separator and give no empty words.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// The number of words selects the form: two or three words start with a type, one word is either
// "TYPE-HASH" or a bare hash, and more are refused. On failure `error` is set and `fp` may be half
// filled, so the caller must drop it.
bool parse_one(std::string_view text, Fingerprint* fp, std::string* error) {
  text = trim(text);
  if (text.empty()) {
    *error = "an empty host key fingerprint";
    return false;
  }
  // parse_one sees each entry of a list, so a "*" placed among real fingerprints is refused too.
  if (text == "*") {
    *error = "host key \"*\" would accept any server; give the server's fingerprint";
    return false;
  }
  auto w = words(text);
  // Sets the error and returns false, so that `parse_hash(...) || bad_hash()` yields the result
  // and the message in one expression.
  auto bad_hash = [&] {
    *error = "host key fingerprint \"" + std::string(text) +
             "\": not a SHA-256 (base64) or MD5 (hex pairs) hash";
    return false;
  };
  if (w.size() == 2 || w.size() == 3) {
    const KeyTypeName* type = find_type(w[0]);
    if (!type) {
      *error = "host key fingerprint \"" + std::string(text) + "\": unknown key type \"" +
               std::string(w[0]) + "\"";
      return false;
    }
    fp->type = type->canonical;
    if (w.size() == 3) {
      std::string_view bits = w[1];
      // Five digits at most keep the value within 99999, so std::stoi below can neither overflow
      // nor meet a non-digit.
      if (bits.empty() || bits.size() > 5 ||
          !std::all_of(bits.begin(), bits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        *error = "host key fingerprint \"" + std::string(text) + "\": bad key size \"" +
                 std::string(bits) + "\"";
        return false;
      }
      fp->bits = std::stoi(std::string(bits));
    }
    return parse_hash(w.back(), fp) || bad_hash();
  }
  if (w.size() != 1) return bad_hash();
  // "TYPE-HASH", else the bare hash.
  for (const auto& t : kKeyTypes) {
    // Type names contain '-' themselves, so the text cannot simply be cut at the first one. Each
    // table name is tried as a prefix, and a remainder that is no hash moves on to the next name:
    // "rsa-sha2-256-HASH" fails as "rsa" plus "sha2-256-HASH" but fits the longer name.
    if (text.size() > t.name.size() + 1 && starts_with_nocase(text, t.name) &&
        text[t.name.size()] == '-') {
      // Parsed into a separate object so that a failed attempt leaves no type or kind in *fp,
      // which the bare-hash attempt after the loop still uses.
      Fingerprint typed;
      typed.type = t.canonical;
      if (parse_hash(text.substr(t.name.size() + 1), &typed)) {
        *fp = typed;
        return true;
      }
    }
  }
  return parse_hash(text, fp) || bad_hash();
}

// Big-endian, as SSH writes lengths. The caller must make sure four bytes exist at `at`. The casts
// through unsigned char keep bytes from 0x80 up from being sign-extended over the higher ones.
uint32_t read_u32(std::string_view blob, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(blob[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(blob[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(blob[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(blob[at + 3]));
}

// The SSH strings of a blob, in order; empty on a malformed blob.
std::vector<std::string_view> ssh_strings(std::string_view blob) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at < blob.size()) {
    if (blob.size() - at < 4) return {};
    uint32_t len = read_u32(blob, at);
    at += 4;
    // Compares with the bytes that remain rather than adding `len` to `at`, so a huge length
    // cannot wrap round and pass.
    if (len > blob.size() - at) return {};
    out.push_back(blob.substr(at, len));
    at += len;
  }
  return out;
}

// Leading zero bytes do not count, since an SSH mpint gets one when its top bit is set. Bytes 00
// 01 00 become 01 00: 16 bits, less the 7 zero bits above the 1, gives 9. The loop ends because
// the first byte left is not zero.
int mpint_bits(std::string_view n) {
  while (!n.empty() && n.front() == '\0') n.remove_prefix(1);
  if (n.empty()) return 0;
  int bits = static_cast<int>(n.size()) * 8;
  for (auto first = static_cast<unsigned char>(n.front()); !(first & 0x80); first <<= 1) --bits;
  return bits;
}

}  // namespace

std::string base64_encode(std::string_view bytes, bool pad) {
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two left-over bytes fill the top of the 24-bit group and give two or three
    // characters. "fo" is 66 6f, so v = 0x666f00 and the indices 25, 38 and 60 give "Zm8", with
    // one '=' when padded.
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    if (rest == 2) out.push_back(kAlphabet[(v >> 6) & 63]);
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

bool base64_decode(std::string_view text, std::string* out) {
  std::string_view body = text;
  size_t padding = 0;
  while (!body.empty() && body.back() == '=' && padding < 2) {
    body.remove_suffix(1);
    ++padding;
  }
  if (padding > 0 && (body.size() + padding) % 4 != 0) return false;
  // A single character beyond full groups of four carries 6 bits, too few for a byte.
  if (body.size() % 4 == 1) return false;
  std::string bytes;
  uint32_t acc = 0;
  int have = 0;
  for (char c : body) {
    auto at = kAlphabet.find(c);
    if (at == std::string_view::npos) return false;
    // Older bits may fall off the top of `acc`: at most 12 are pending at a time, and `have`
    // counts those not yet written out.
    acc = (acc << 6) | static_cast<uint32_t>(at);
    have += 6;
    if (have >= 8) {
      have -= 8;
      bytes.push_back(static_cast<char>((acc >> have) & 0xff));
    }
  }
  // Only the canonical text of these bytes: no stray low bits.
  if (base64_encode(bytes, false) != body) return false;
  *out = bytes;
  return true;
}

// All or nothing: `out` changes only when each entry parses, and `error` describes the first bad
// one.
bool parse_fingerprints(std::string_view text, std::vector<Fingerprint>* out, std::string* error) {
  std::vector<Fingerprint> list;
  size_t start = 0;
  while (true) {
    size_t end = text.find(';', start);
    Fingerprint fp;
    if (!parse_one(text.substr(start, end == std::string_view::npos ? end : end - start), &fp,
                   error))
      return false;
    list.push_back(fp);
    if (end == std::string_view::npos) break;
    // After a trailing ';' start equals text.size(), which substr allows; the empty entry is then
    // refused by parse_one.
    start = end + 1;
  }
  *out = list;
  return true;
}

// Type and size limit the match only when the fingerprint gives them. The digest of the
// fingerprint's kind must be present, so a key whose hash could not be obtained is refused even
// against an empty expected digest.
bool matches(const Fingerprint& expected, const HostKeyFacts& key) {
  if (!expected.type.empty() && expected.type != key.type) return false;
  if (expected.bits != 0 && expected.bits != key.bits) return false;
  const std::string& digest = expected.kind == HashKind::sha256 ? key.sha256 : key.md5;
  return !digest.empty() && digest == expected.digest;
}

bool matches_any(const std::vector<Fingerprint>& expected, const HostKeyFacts& key) {
  return std::any_of(expected.begin(), expected.end(),
                     [&](const Fingerprint& fp) { return matches(fp, key); });
}

std::string describe(const HostKeyFacts& key) {
  return key.type + " " + std::to_string(key.bits) + " SHA256:" + base64_encode(key.sha256, false);
}

// "ssh-rsa" is a key type here, so it is replaced by its two SHA-2 signature algorithms. A named
// type outside the defaults, such as ssh-dss, adds nothing. `order` holds views into `expected`
// and the constant table, which both outlive it.
std::string host_key_algorithms(const std::vector<Fingerprint>& expected) {
  std::vector<std::string_view> order;
  auto add = [&](std::string_view alg) {
    if (std::find(order.begin(), order.end(), alg) == order.end()) order.push_back(alg);
  };
  for (const auto& fp : expected) {
    if (fp.type == "ssh-rsa") {
      add("rsa-sha2-512");
      add("rsa-sha2-256");
    } else if (!fp.type.empty() &&
               std::find(kDefaultAlgorithms.begin(), kDefaultAlgorithms.end(), fp.type) !=
                   kDefaultAlgorithms.end()) {
      add(fp.type);
    }
  }
  for (auto alg : kDefaultAlgorithms) add(alg);
  std::string out;
  for (auto alg : order) {
    if (!out.empty()) out += ',';
    out += alg;
  }
  return out;
}

// Types with a fixed size are answered without reading the blob. For RSA the modulus and for DSA
// the prime p give the size; a different number of strings, as from a malformed blob, gives 0.
int key_bits(std::string_view type, std::string_view blob) {
  if (type == "ssh-ed25519") return 255;
  if (type == "ecdsa-sha2-nistp256") return 256;
  if (type == "ecdsa-sha2-nistp384") return 384;
  if (type == "ecdsa-sha2-nistp521") return 521;
  auto parts = ssh_strings(blob);
  if (type == "ssh-rsa" && parts.size() == 3) return mpint_bits(parts[2]);  // type, e, n
  if (type == "ssh-dss" && parts.size() == 5) return mpint_bits(parts[1]);  // type, p, q, g, y
  return 0;
}

}  // namespace zq::client
