#pragma once
// The identity of a graph source opened from a path: where the graph came from, and the means to
// prove later that the bytes behind that path are still the ones that were loaded. The proof
// decides whether a bookmark may be stored durably; a graph opened from bytes has no identity.
//
// Three steps:
// - capture, once before the graph is loaded: resolve the path (symbolic links followed, so the
//   loader reads exactly the resolved path), classify it, and take its file-system stamp
//   (engine/graph/io/directory/disk_graph_current.h);
// - verify, right after the load and before every durable proof: take the stamp again and compare.
//   It reads metadata and at most 4096 bytes of "CURRENT"; it never hashes;
// - fingerprint, only when a bookmark is saved or restored durably: hash the source bytes (the
// file,
//   or the directory's "CURRENT") with SHA-256 under the caller's deadline. The first fingerprint
//   of a session is pinned; a later one must equal it.
//
// Thread safety: an identity is shared by every request of its session. Only the pinned
// fingerprint changes; it is guarded by the identity's own mutex, which is never held while a file
// is read or hashed (copy out, compute, then compare and store under the lock). Two concurrent
// fingerprints may both hash; the second to store succeeds only with an equal digest.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/call_deadline.h"
#include "engine/graph/io/directory/disk_graph_current.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/source_fingerprint.h"

namespace tarnel::visual {

// Hashing reads the source in pieces of this size, testing the deadline and the stop flag before
// each.
inline constexpr std::size_t kFingerprintReadBytes = 65'536;

struct SourceIdentity {
  SourceIdentity(std::string canonical_path, SourceKind kind, engine::SourceStamp stamp)
      : canonical_path(std::move(canonical_path)), kind(kind), stamp(std::move(stamp)) {}
  SourceIdentity(const SourceIdentity&) = delete;
  SourceIdentity& operator=(const SourceIdentity&) = delete;

  // Constant after capture.
  // The resolved absolute path, as the operating system's bytes.
  const std::string canonical_path;
  const SourceKind kind;
  // The stamp taken at capture.
  const engine::SourceStamp stamp;

  // A copy of the pinned fingerprint, if any.
  [[nodiscard]] std::optional<SourceFingerprint> pinned() const;
  // Pins `fingerprint` when nothing is pinned or an equal one is; false when a different one is.
  [[nodiscard]] bool pin(const SourceFingerprint& fingerprint);

 private:
  mutable std::mutex mutex_;
  std::optional<SourceFingerprint> verified_;  // guarded by mutex_
};

// The SHA-256 (64 lowercase hexadecimal characters) of the bytes of the regular file at `path`,
// read in pieces of `kFingerprintReadBytes` with `deadline` tested before each read ("bookmark
// preparation exceeded its deadline", or "Query cancelled" once its stop flag is set). A
// `current_file` ("CURRENT" of a published generation) is refused when its size at open passes 4096
// bytes ("disk graph CURRENT exceeds 4096 bytes") and when more than 4096 bytes are read ("source
// fingerprint exceeded its byte limit"). Open and read failures are load errors with the system's
// text; a pipe or device is refused before any read.
[[nodiscard]] std::expected<std::string, CoreError> source_bytes_sha256(
    const std::filesystem::path& path, bool current_file, const engine::CallDeadline& deadline);

// Resolves and classifies `path` (raw bytes) and stamps it. Errors (load kind, the system's text):
// a path holding a NUL byte ("file name contained an unexpected NUL byte"), a path `realpath`
// cannot resolve, metadata that cannot be read, a failed stamp (among them "disk graph CURRENT
// pointer exceeds 4096 bytes").
[[nodiscard]] std::expected<std::shared_ptr<SourceIdentity>, CoreError> source_identity_capture(
    std::string_view path);

// Stamps the canonical path again: a failure to read it is the load error; a stamp other than the
// captured one fails with "source changed since this graph was loaded".
[[nodiscard]] std::expected<void, CoreError> source_identity_verify(const SourceIdentity& identity);

// The source's fingerprint: none for a legacy source. Verifies first; with a fingerprint pinned
// and `force` false returns it without reading anything. Otherwise hashes the file (or "CURRENT",
// refused over 4096 bytes with "disk graph CURRENT exceeds 4096 bytes"), testing `deadline` before
// each read (the texts of `source_bytes_sha256`) and the byte limit of a "CURRENT"
// ("source fingerprint exceeded its byte limit"), verifies again, requires a UTF-8 canonical path
// ("source path is not UTF-8") and pins the result; a result that differs from the pinned one fails
// with "source bytes changed since the verified graph snapshot". Open, metadata and read failures
// are load errors. A failure leaves the pin as it was; the file is closed on every path.
[[nodiscard]] std::expected<std::optional<SourceFingerprint>, CoreError>
source_identity_fingerprint(SourceIdentity& identity, const engine::CallDeadline& deadline,
                            bool force);

}  // namespace tarnel::visual
