/*
 * Ties a loaded graph to its bytes on disk by two checks of different cost: a stamp comparison and
 * a SHA-256 digest. Capture builds an identity whose path, kind and stamp then stay constant, and
 * verify compares a fresh stamp with the captured one. Fingerprinting verifies on both sides of
 * the hashing and ends by pinning the result, the identity's one mutable part.
 */
#include "visual-core/session/source_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/base/read_file.h"
#include "engine/base/sha256.h"
#include "engine/base/utf8.h"
#include "engine/graph/core/dir_graph.h"
#include "visual-core/session/work_stop.h"

namespace tarnel::visual {
namespace {

CoreError identity_system_error(int err) {
  return CoreError::load(engine::IoError::from_errno(err));
}

// In the loader's words for a path it cannot open, so that a mistyped path reads the same
// whichever command met it first.
CoreError identity_open_error(int err, std::string_view path) {
  return CoreError::load(engine::IoError::from_errno(err).wrap("opening", path));
}

CoreError identity_refusal(std::string_view sentence) {
  return CoreError::request(std::string(sentence));
}

// `realpath` given a null buffer returns memory from malloc, so it must go back through free, not
// delete.
struct FreeResolvedPath {
  void operator()(char* path) const { std::free(path); }
};

// A regular file is File, and a directory holding a regular "CURRENT" is PublishedGeneration.
// Everything else is Legacy, for example a directory without "CURRENT" or a pipe. `stat` follows
// links, so a "CURRENT" that links to a regular file counts too.
SourceKind classify_source(const std::string& canonical, const struct stat& info) {
  if (!S_ISDIR(info.st_mode)) return S_ISREG(info.st_mode) ? SourceKind::File : SourceKind::Legacy;
  struct stat current {};
  const std::string current_path = canonical + "/CURRENT";
  if (::stat(current_path.c_str(), &current) == 0 && S_ISREG(current.st_mode)) {
    return SourceKind::PublishedGeneration;
  }
  return SourceKind::Legacy;
}

}  // namespace

std::expected<std::string, CoreError> source_bytes_sha256(const std::filesystem::path& path,
                                                          bool current_file,
                                                          const engine::CallDeadline& deadline) {
  // The descriptor closes when this scope ends, on every path.
  auto file = engine::open_regular_file(path);
  if (!file) return std::unexpected(CoreError::load(std::move(file).error()));
  // Refuses an oversized "CURRENT" before reading it; exactly 4096 bytes still pass.
  if (current_file && file->size() > engine::kDiskGraphCurrentLimit) {
    return std::unexpected(identity_refusal("disk graph CURRENT exceeds 4096 bytes"));
  }
  engine::Sha256Hasher hasher;
  std::vector<std::uint8_t> buffer(kFingerprintReadBytes);
  std::uint64_t total = 0;
  for (;;) {
    if (deadline.deadline.passed()) {
      return std::unexpected(identity_refusal("bookmark preparation exceeded its deadline"));
    }
    if (work_cancelled(deadline)) return std::unexpected(identity_refusal(kWorkCancelledText));
    const ssize_t n = ::read(file->fd(), buffer.data(), buffer.size());
    if (n < 0) {
      // An interrupted read consumed nothing, so it is retried, passing the deadline and stop
      // tests again first.
      if (errno == EINTR) continue;
      return std::unexpected(identity_system_error(errno));
    }
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // The size read at open may be stale (or, for some files, not a size at all): the bytes
    // actually read are what count.
    if (current_file && total > engine::kDiskGraphCurrentLimit) {
      return std::unexpected(identity_refusal("source fingerprint exceeded its byte limit"));
    }
    // Only the `n` bytes just read are hashed, since a short read leaves older data in the rest of
    // the buffer.
    hasher.update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
  }
  return engine::sha256_hex(hasher.finish());
}

std::optional<SourceFingerprint> SourceIdentity::pinned() const {
  std::lock_guard lock(mutex_);
  return verified_;
}

// Comparing and storing under one lock lets just one of two racing first fingerprints set the pin;
// the other then succeeds only if it is equal. A refused value leaves the pin untouched.
bool SourceIdentity::pin(const SourceFingerprint& fingerprint) {
  std::lock_guard lock(mutex_);
  if (verified_ && *verified_ != fingerprint) return false;
  verified_ = fingerprint;
  return true;
}

std::expected<std::shared_ptr<SourceIdentity>, CoreError> source_identity_capture(
    std::string_view path) {
  // The system calls below take C strings, which end at the first NUL: "a", NUL, "b" would
  // otherwise open "a".
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(CoreError::load(
        engine::IoError::invalid_input("file name contained an unexpected NUL byte")));
  }
  const std::string terminated(path);
  const std::unique_ptr<char, FreeResolvedPath> resolved(::realpath(terminated.c_str(), nullptr));
  if (!resolved) return std::unexpected(identity_open_error(errno, terminated));
  std::string canonical(resolved.get());
  struct stat info {};
  if (::stat(canonical.c_str(), &info) != 0) {
    return std::unexpected(identity_open_error(errno, canonical));
  }
  // Classification and stamping both use the resolved path, and must finish before `canonical` is
  // moved into the identity.
  const SourceKind kind = classify_source(canonical, info);
  auto stamp = engine::read_disk_graph_current(std::filesystem::path(canonical));
  if (!stamp) return std::unexpected(CoreError::load(std::move(stamp).error()));
  return std::make_shared<SourceIdentity>(std::move(canonical), kind, std::move(*stamp));
}

std::expected<void, CoreError> source_identity_verify(const SourceIdentity& identity) {
  auto stamp = engine::read_disk_graph_current(std::filesystem::path(identity.canonical_path));
  if (!stamp) return std::unexpected(CoreError::load(std::move(stamp).error()));
  if (*stamp != identity.stamp) {
    return std::unexpected(identity_refusal("source changed since this graph was loaded"));
  }
  return {};
}

std::expected<std::optional<SourceFingerprint>, CoreError> source_identity_fingerprint(
    SourceIdentity& identity, const engine::CallDeadline& deadline, bool force) {
  // A legacy source yields an empty optional, which is a success and not an error; it is not even
  // verified here.
  if (identity.kind == SourceKind::Legacy) return std::optional<SourceFingerprint>();
  TARNEL_TRY_VOID(source_identity_verify(identity));
  // Verification has already run, so even a pinned answer is refused once the stamp differs.
  // `force` skips this shortcut and hashes again, and the new result must then match the pin.
  if (auto pinned = identity.pinned(); pinned && !force) return pinned;

  const bool published = identity.kind == SourceKind::PublishedGeneration;
  std::filesystem::path hashed(identity.canonical_path);
  // For a published generation the digest covers the "CURRENT" file alone, not the other files in
  // the directory.
  if (published) hashed /= "CURRENT";
  TARNEL_TRY(std::string digest, source_bytes_sha256(hashed, published, deadline));
  // A source that changed while it was hashed is refused here.
  TARNEL_TRY_VOID(source_identity_verify(identity));
  if (!engine::is_valid_utf8(identity.canonical_path)) {
    return std::unexpected(identity_refusal("source path is not UTF-8"));
  }
  SourceFingerprint fingerprint{identity.canonical_path, identity.kind, engine::kLibraryVersion,
                                std::move(digest)};
  // The pin compares the whole fingerprint, so a forced rehash that gives another digest fails
  // here even though both stamp checks passed.
  if (!identity.pin(fingerprint)) {
    return std::unexpected(
        identity_refusal("source bytes changed since the verified graph snapshot"));
  }
  return std::optional<SourceFingerprint>(std::move(fingerprint));
}

}  // namespace tarnel::visual
