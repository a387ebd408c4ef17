/*
 * Checks the fingerprint code against real Ed25519, RSA and ECDSA public keys and the hashes
 * ssh-keygen printed for them. facts_of sends a key through libssh and read_host_key, and accepts
 * sends a -hostkey text through parsing and matching, so most cases run the whole path from text
 * to decision. Cases come as accepted spellings, near misses and malformed values, followed by the
 * algorithm order and the base64 helpers. The tests share only constants, so they can run in any
 * order.
 */
#include "fingerprint.h"

#include <gtest/gtest.h>

#include "host_key.h"

namespace zq::client {
namespace {

// Keys made with ssh-keygen; the fingerprints are those it printed.
constexpr const char* kEd25519 =
    "AAAAC3NzaC1lZDI1NTE5AAAAIHnhLugV8XNK1sGdiForUxoH4hg0cqYKxOmhugc+jyHI";
// This hash contains both '/' and '+', so url_safe really changes it and both replacements in
// parse_sha256 are exercised.
constexpr const char* kEd25519Sha = "aN3YJqKycJcYGeRipPmS2NACQWz/rPvm/+pSY5kzJKA";
constexpr const char* kEd25519Md5 = "68:56:0d:af:28:c4:d6:fa:84:08:ca:83:da:03:3f:b5";
constexpr const char* kRsa3072 =
    "AAAAB3NzaC1yc2EAAAADAQABAAABgQC7Lt4u2D6FxcmuQT7xYjtgsImjbN/iKwE/bnNt/ESplpMjvmF8kFWTiIzmiTkV+"
    "g81L5x5erRVbXRVNPcaHx1S38ZeIvZPlBcKRqMQ8ZhcHA3SWoYqMu+uo6+1M13diJguB6cc/ynvLcojcSrNimpONAzuxwH"
    "tqBsZSQ1Izovy5iauAZh9Mg/cPlSzU58lLbS4Mqa2CSSziN4e313eI4rF1rP26IKiNMd63xQMQbgtEzohUntobfCtuVEQp"
    "RF81AoI5Sda2oT2YQPI6H1GQuYlSKe6avKaXhMVNHD+IUkEB3Q4oMAaR24nbrWsi1ZjrQBaGPFO4yWSw6CZTVtHgVF3E8W"
    "WH1TXagCuyadWn2o4AR5s+MASihU5bQa5Y2w5Vln5yH2N6b0v26hZ/VMB9ejGulX0/hMoU8pRXRctqLptVlI8oGz9UmyoZ"
    "7nnt7I8dMhcPj377cYQXyEWqQaBqOn5CdoPoT2J2R8pNQip8hOnhzxJM6oLca8R8H3DQoYQHIE=";
constexpr const char* kRsaSha = "dJDOp2QOqR7U+KfpFO2T3Q2SvtP4+TDWJFYPr5tydW0";
constexpr const char* kRsaMd5 = "f9:69:4f:c1:ac:e0:5c:79:fe:87:f0:eb:e6:fc:a7:58";
constexpr const char* kEcdsa384 =
    "AAAAE2VjZHNhLXNoYTItbmlzdHAzODQAAAAIbmlzdHAzODQAAABhBEz4bxWN/I6QWHsE7nQa5bnf897qXdbq0XMlRKefN3A"
    "tLP3U2L3NXPaUPsnCMj5CxmnSheCpFIKNrofrfOEVqbvZnIhqWD7u32rVF690ddKBBqQFXMaDXwiaAeGd7bSF8A==";
constexpr const char* kEcdsaSha = "BrYOyi2WlYKZiIgcOzmIp4YFdZ4tnXpBr0OwzfZkVVs";

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. The facts own their
// strings, so the key can be freed before they are returned.
HostKeyFacts facts_of(const char* b64, ssh_keytypes_e type) {
  ssh_key key = nullptr;
  EXPECT_EQ(ssh_pki_import_pubkey_base64(b64, type, &key), SSH_OK);
  HostKeyFacts f;
  EXPECT_TRUE(read_host_key(key, &f));
  ssh_key_free(key);
  return f;
}

// False means either that the text did not parse or that no entry matched. Tests that need to tell
// these apart call parse_fingerprints themselves.
bool accepts(const std::string& text, const HostKeyFacts& key) {
  std::vector<Fingerprint> fps;
  std::string error;
  if (!parse_fingerprints(text, &fps, &error)) return false;
  return matches_any(fps, key);
}

std::string url_safe(std::string s) {
  for (char& c : s) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return s;
}

TEST(HostKey, FactsAgreeWithSshKeygen) {
  HostKeyFacts ed = facts_of(kEd25519, SSH_KEYTYPE_ED25519);
  EXPECT_EQ(ed.type, "ssh-ed25519");
  EXPECT_EQ(ed.bits, 255);
  EXPECT_EQ(describe(ed), std::string("ssh-ed25519 255 SHA256:") + kEd25519Sha);
  HostKeyFacts rsa = facts_of(kRsa3072, SSH_KEYTYPE_RSA);
  EXPECT_EQ(rsa.type, "ssh-rsa");
  // The modulus is stored as 385 bytes, the first of them zero. The next is 0xbb with its top bit
  // set, so 384 * 8 = 3072 bits remain.
  EXPECT_EQ(rsa.bits, 3072);
  HostKeyFacts ec = facts_of(kEcdsa384, SSH_KEYTYPE_ECDSA_P384);
  EXPECT_EQ(ec.type, "ecdsa-sha2-nistp384");
  // This size follows from the curve in the type name; only the RSA case above has to read the
  // blob.
  EXPECT_EQ(ec.bits, 384);
}

TEST(Fingerprint, EveryFormOfTheRightKeyIsAccepted) {
  HostKeyFacts ed = facts_of(kEd25519, SSH_KEYTYPE_ED25519);
  HostKeyFacts rsa = facts_of(kRsa3072, SSH_KEYTYPE_RSA);
  HostKeyFacts ec = facts_of(kEcdsa384, SSH_KEYTYPE_ECDSA_P384);
  std::string sha = kEd25519Sha;
  std::string md5 = kEd25519Md5;
  std::string upper_md5 = md5;
  for (char& c : upper_md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string dashed_md5 = md5;
  for (char& c : dashed_md5)
    if (c == ':') c = '-';
  // Each text is paired with the key it must accept, and is printed on failure. The rows vary one
  // thing at a time: type spelling, size, prefix, padding, alphabet, case, separators and blanks.
  // The last two put the right key second in a list, so a first entry that does not match must not
  // end the search.
  const std::pair<std::string, const HostKeyFacts*> cases[] = {
      {"ssh-ed25519 255 " + sha, &ed},
      {"ssh-ed25519 255 " + sha + "=", &ed},
      {"ssh-ed25519 255 SHA256:" + sha, &ed},
      {"ssh-ed25519 " + sha, &ed},
      {"ssh-ed25519-" + sha, &ed},
      {"SSH-ED25519-" + sha, &ed},
      {"ed25519-" + sha, &ed},
      {sha, &ed},
      {sha + "=", &ed},
      {"SHA256:" + sha, &ed},
      {url_safe(sha), &ed},
      {"ssh-ed25519 255 " + md5, &ed},
      {"ssh-ed25519-" + md5, &ed},
      {md5, &ed},
      {upper_md5, &ed},
      {dashed_md5, &ed},
      {"MD5:" + md5, &ed},
      {"  " + sha + "  ", &ed},
      {"ssh-rsa 3072 " + std::string(kRsaSha), &rsa},
      {"rsa-sha2-512 3072 " + std::string(kRsaSha), &rsa},
      {"ssh-rsa-" + std::string(kRsaMd5), &rsa},
      {"ecdsa-sha2-nistp384 384 " + std::string(kEcdsaSha), &ec},
      // One of several.
      {std::string(kRsaSha) + ";" + sha, &ed},
      {"ssh-rsa 3072 " + std::string(kRsaSha) + "; ssh-ed25519 255 " + sha, &ed},
  };
  for (const auto& [text, key] : cases) EXPECT_TRUE(accepts(text, *key)) << text;
}

// Replaces one character at a time and expects a refusal, both bare and with type and size. It
// does not matter where the refusal comes from: with 'z' (51, low bits 11) as its last character
// the SHA-256 text is not canonical and fails to decode, while '0' (52, low bits 00) decodes to
// another digest that fails to match.
TEST(Fingerprint, AnyChangedCharacterIsRefused) {
  HostKeyFacts ed = facts_of(kEd25519, SSH_KEYTYPE_ED25519);
  // Hex digits may be in either case, so putting 'A' over 'a' in an MD5 leaves the same hash and
  // must not count as a change; in base64 the two differ.
  auto same = [](char a, char b, bool any_case) {
    return any_case ? std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b))
                    : a == b;
  };
  for (std::string base : {std::string(kEd25519Sha), std::string(kEd25519Md5)}) {
    bool md5 = base.find(':') != std::string::npos;
    for (size_t i = 0; i < base.size(); ++i) {
      // Separators are left alone: the test is about the digits of the hash.
      if (base[i] == ':') continue;
      for (char other : {'A', 'z', '0', '9', 'f', '+'}) {
        if (same(base[i], other, md5)) continue;
        std::string changed = base;
        changed[i] = other;
        EXPECT_FALSE(accepts(changed, ed)) << changed;
        EXPECT_FALSE(accepts("ssh-ed25519 255 " + changed, ed)) << changed;
      }
    }
  }
}

TEST(Fingerprint, WrongTypeSizeOrKeyIsRefused) {
  HostKeyFacts ed = facts_of(kEd25519, SSH_KEYTYPE_ED25519);
  HostKeyFacts rsa = facts_of(kRsa3072, SSH_KEYTYPE_RSA);
  std::string sha = kEd25519Sha;
  // Each of these keeps the right hash and spoils the type or the size, or has the right form for
  // a different key, so a match on the digest alone is not enough when more is given.
  EXPECT_FALSE(accepts("ssh-rsa 255 " + sha, ed));
  EXPECT_FALSE(accepts("ssh-ed25519 256 " + sha, ed));
  EXPECT_FALSE(accepts("ssh-rsa-" + sha, ed));
  EXPECT_FALSE(accepts(sha, rsa));
  EXPECT_FALSE(accepts("ssh-rsa 2048 " + std::string(kRsaSha), rsa));
  // SHA-256 is case-sensitive.
  std::string lower = sha;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_FALSE(accepts(lower, ed));
  // A fingerprint that matches nothing among several.
  EXPECT_FALSE(accepts(std::string(kRsaSha) + ";" + std::string(kEcdsaSha), ed));
}

// Calls the parser directly, so a value that parsed but matched no key would fail here.
TEST(Fingerprint, MalformedValuesDoNotParse) {
  std::string sha = kEd25519Sha;
  // The rows reach different checks. A ';' at either end makes an empty entry, and "sha1:" is no
  // known prefix, so the whole word is measured as a hash. The pair "bg" passes the length check
  // and fails as a hex digit. "ssh-ed25519-" has nothing after the dash, so it is tried as a bare
  // hash and is too short.
  const std::string bad[] = {
      "",
      "*",
      " ",
      sha + ";",
      ";" + sha,
      sha + ";*",
      sha.substr(1),                 // 42 characters
      sha + "A",                     // 44 without padding
      sha + "==",                    // too much padding
      "SHA256:" + sha.substr(0, 40),
      "sha1:" + sha,
      "ssh-foo 255 " + sha,
      "ssh-ed25519 25x " + sha,
      "ssh-ed25519 255 " + sha + " extra",
      "68:56:0d:af:28:c4:d6:fa:84:08:ca:83:da:03:3f",          // 15 pairs
      "68:56:0d:af:28:c4:d6:fa:84:08:ca:83:da:03:3f:bg",       // not hex
      "68;56:0d:af:28:c4:d6:fa:84:08:ca:83:da:03:3f:b5",
      "ssh-ed25519-",
  };
  for (const auto& text : bad) {
    std::vector<Fingerprint> fps;
    std::string error;
    EXPECT_FALSE(parse_fingerprints(text, &fps, &error)) << "'" << text << "'";
    // Callers show this text as the reason, so each refusal must set it.
    EXPECT_FALSE(error.empty()) << text;
  }
}

// `rfind(x, 0) == 0` tests for a prefix. The expected starts also show that a named algorithm is
// moved, not repeated: after the two RSA names the list goes on with the first default.
TEST(Fingerprint, NamedTypesComeFirstAmongHostKeyAlgorithms) {
  std::vector<Fingerprint> fps;
  std::string error;
  ASSERT_TRUE(parse_fingerprints(std::string("ssh-rsa 3072 ") + kRsaSha, &fps, &error));
  EXPECT_EQ(host_key_algorithms(fps).rfind("rsa-sha2-512,rsa-sha2-256,ssh-ed25519", 0), 0u)
      << host_key_algorithms(fps);
  // A bare hash names no type, so the default order stays as it is.
  ASSERT_TRUE(parse_fingerprints(kEd25519Sha, &fps, &error));
  EXPECT_EQ(host_key_algorithms(fps).rfind("ssh-ed25519,", 0), 0u);
  ASSERT_TRUE(parse_fingerprints(std::string("ecdsa-sha2-nistp384-") + kEcdsaSha, &fps, &error));
  EXPECT_EQ(host_key_algorithms(fps).rfind("ecdsa-sha2-nistp384,ssh-ed25519,", 0), 0u);
}

TEST(Base64, RoundTripAndCanonicalOnly) {
  // Lengths 0 to 6 cover each remainder modulo 3 at least twice, and so each amount of padding.
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    std::string back;
    ASSERT_TRUE(base64_decode(base64_encode(s, true), &back)) << s;
    EXPECT_EQ(back, s);
    ASSERT_TRUE(base64_decode(base64_encode(s, false), &back)) << s;
    EXPECT_EQ(back, s);
  }
  std::string out;
  EXPECT_EQ(base64_encode("foobar", true), "Zm9vYmFy");
  EXPECT_EQ(base64_encode("fo", true), "Zm8=");
  // '9' is 61, binary 111101, and its last two bits belong to no byte. The bytes are still "fo",
  // which encodes to "Zm8", so the texts differ and the value is refused.
  EXPECT_FALSE(base64_decode("Zm9=", &out));  // stray low bits
  EXPECT_TRUE(base64_decode("Zm8", &out));
  EXPECT_EQ(out, "fo");
  // One character holds only 6 bits and cannot give a byte.
  EXPECT_FALSE(base64_decode("Z", &out));
  EXPECT_FALSE(base64_decode("Zm8*", &out));
}

}  // namespace
}  // namespace zq::client
