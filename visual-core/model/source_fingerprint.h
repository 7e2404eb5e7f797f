#pragma once
// The durable proof of a graph source: which path it was, what kind of source, which engine read
// it and the SHA-256 of its bytes. A bookmark stored durably carries it, and is restored only into
// a session whose own source proves identical (source_identity.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::visual {

enum class SourceKind : std::uint8_t {
  // The canonical path is a regular file; its bytes are hashed.
  File = 0,
  // The canonical path is a directory with a regular "CURRENT" file; that file is hashed.
  PublishedGeneration = 1,
  // Anything else: no durable identity.
  Legacy = 2,
};

// The fingerprint kind a source kind is written as: "file-sha256" or "published-generation";
// none for a legacy source, which never has a fingerprint.
[[nodiscard]] std::optional<std::string_view> source_kind_fingerprint_name(SourceKind kind);

struct SourceFingerprint {
  std::string canonical_path;
  SourceKind kind = SourceKind::File;
  // The engine's version ("0.17.7").
  std::string engine_version;
  // The SHA-256 of the source bytes, 64 lowercase hexadecimal characters.
  std::string fingerprint;

  // Every field byte for byte.
  friend bool operator==(const SourceFingerprint&, const SourceFingerprint&) = default;
};

}  // namespace tarnel::visual
