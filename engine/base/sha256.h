#pragma once
// SHA-256 through OpenSSL's EVP interface, in one call over bytes or incrementally for input read
// in pieces (a file streamed through a fixed buffer), and the digest's lowercase hexadecimal text.
//
// The digests name things that must compare equal across runs and machines: source fingerprints,
// relation attribute digests, saved-query file names, the file stems of stored property indexes.
//
// OpenSSL fails a SHA-256 step only when it cannot allocate its context; that is reported the way
// every other allocation failure of the engine is, as std::bad_alloc, never as a wrong digest.
//
// Thread safety: the free functions may run on any thread; one `Sha256Hasher` is used by one
// thread at a time.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarnel::engine {

inline constexpr std::size_t kSha256DigestBytes = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256DigestBytes>;

// The digest of `bytes`.
[[nodiscard]] Sha256Digest sha256_digest(std::span<const std::uint8_t> bytes);
[[nodiscard]] Sha256Digest sha256_digest(std::string_view bytes);

// The digest as 64 lowercase hexadecimal characters, two per byte in order.
[[nodiscard]] std::string sha256_hex(const Sha256Digest& digest);

// An incremental digest: `update` any number of times, then `finish` once. Feeding the input in
// pieces gives the digest of their concatenation. Movable, not copyable; a moved-from hasher may
// only be destroyed or assigned to.
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(Sha256Hasher&& other) noexcept;
  Sha256Hasher& operator=(Sha256Hasher&& other) noexcept;
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view bytes);
  // The digest of everything fed so far. Requires: not finished yet.
  [[nodiscard]] Sha256Digest finish();

 private:
  void* context_ = nullptr;  // EVP_MD_CTX, kept out of this header
};

}  // namespace tarnel::engine
