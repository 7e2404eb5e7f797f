/*
 * The one-shot functions run the same hasher as incremental callers, so both give the same digest.
 * A hasher owns one OpenSSL context, freed on destruction or when another is moved in, and a
 * failed OpenSSL step becomes std::bad_alloc.
 */
#include "engine/base/sha256.h"

#include <openssl/evp.h>

#include <new>
#include <utility>

namespace tarnel::engine {
namespace {

EVP_MD_CTX* sha256_context(void* context) { return static_cast<EVP_MD_CTX*>(context); }

// The EVP digest calls return 1 on success.
void sha256_require(int ok) {
  if (ok != 1) throw std::bad_alloc();
}

}  // namespace

Sha256Digest sha256_digest(std::span<const std::uint8_t> bytes) {
  Sha256Hasher hasher;
  hasher.update(bytes);
  return hasher.finish();
}

Sha256Digest sha256_digest(std::string_view bytes) {
  return sha256_digest(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string sha256_hex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * digest.size());
  for (const std::uint8_t b : digest) {
    // High half first: the byte 0xAF becomes "af".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

Sha256Hasher::Sha256Hasher() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr) throw std::bad_alloc();
  if (EVP_DigestInit_ex(sha256_context(context_), EVP_sha256(), nullptr) != 1) {
    // The destructor does not run when a constructor throws, so the context must be freed here.
    EVP_MD_CTX_free(sha256_context(context_));
    throw std::bad_alloc();
  }
}

Sha256Hasher::~Sha256Hasher() {
  if (context_ != nullptr) EVP_MD_CTX_free(sha256_context(context_));
}

Sha256Hasher::Sha256Hasher(Sha256Hasher&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)) {}

Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&& other) noexcept {
  // Without this check a self-move would free the context and then keep the dangling pointer.
  if (this != &other) {
    if (context_ != nullptr) EVP_MD_CTX_free(sha256_context(context_));
    context_ = std::exchange(other.context_, nullptr);
  }
  return *this;
}

void Sha256Hasher::update(std::span<const std::uint8_t> bytes) {
  // An empty span may have a null data pointer; it adds nothing to the digest, so OpenSSL is not
  // called.
  if (bytes.empty()) return;
  sha256_require(EVP_DigestUpdate(sha256_context(context_), bytes.data(), bytes.size()));
}

void Sha256Hasher::update(std::string_view bytes) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256Hasher::finish() {
  Sha256Digest digest{};
  sha256_require(EVP_DigestFinal_ex(sha256_context(context_), digest.data(), nullptr));
  return digest;
}

}  // namespace tarnel::engine
