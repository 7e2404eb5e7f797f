/*
 * Opens the frame of a decompressed disk sidecar and words the errors for sidecars, container
 * sections and old persistence. The frame is tested from the outside in, and each test makes the
 * reads and the subtraction after it valid, so their order matters.
 */
#include "engine/base/codec/payload_frame.h"

#include <algorithm>

#include <fmt/format.h>

namespace tarnel::engine::codec {

IoError legacy_persistence_error(std::string_view artefact) {
  return IoError::invalid_data(fmt::format(
      "Unsupported pre-0.14 bincode persistence: {}. This build reads Postcard persistence only. "
      "Open the artifact with tarnel 0.13.4 and re-save or re-export it, then retry; "
      "alternatively rebuild it from the original source.",
      artefact));
}

IoError sidecar_undecodable_error(const CodecError& error) {
  return IoError::invalid_data(
      fmt::format("disk sidecar payload is undecodable: {}", error.message()));
}

IoError section_envelope_error(const CodecError& error) {
  return IoError::invalid_data(
      fmt::format("binary payload envelope is invalid: {}", error.message()));
}

IoError section_deserialization_error(const CodecError& error) {
  return IoError::invalid_data(fmt::format("binary deserialization failed: {}", error.message()));
}

std::expected<std::span<const std::uint8_t>, IoError> open_disk_sidecar_frame(
    const PayloadBytes& file) {
  const auto& bytes = file.kept;
  // `length` is the size of the whole file while `kept` may hold less of it, so both are tested
  // before the comparison reads eight bytes. A file of fewer than eight bytes is thus reported as
  // old persistence, not as truncated.
  if (file.length < kDiskSidecarMagic.size() || bytes.size() < kDiskSidecarMagic.size() ||
      !std::equal(kDiskSidecarMagic.begin(), kDiskSidecarMagic.end(), bytes.begin())) {
    return std::unexpected(legacy_persistence_error("unframed disk sidecar"));
  }
  // Eight bytes exactly is a magic without a tag. From here on `kept` has at least nine bytes, so
  // index 8 can be read.
  if (file.length == kDiskSidecarMagic.size() || bytes.size() < kDiskSidecarHeaderSize) {
    return std::unexpected(IoError::invalid_data("disk codec frame is truncated"));
  }
  const std::uint8_t tag = bytes[kDiskSidecarMagic.size()];
  if (tag != kCodecVersionTag) {
    return std::unexpected(
        IoError::invalid_data(fmt::format("disk sidecar has an invalid codec tag: {}",
                                          CodecError::unknown_codec_version(tag).message())));
  }
  // Cannot wrap: `length` is at least 9 here, and 9 means an empty payload.
  const std::uint64_t payload_length = file.length - kDiskSidecarHeaderSize;
  if (auto ok = check_payload_envelope(payload_length, file.allocation); !ok) {
    return std::unexpected(sidecar_undecodable_error(ok.error()));
  }
  return bytes.subspan(kDiskSidecarHeaderSize);
}

}  // namespace tarnel::engine::codec
