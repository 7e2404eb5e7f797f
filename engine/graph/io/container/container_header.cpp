/*
 * Sorts a buffer by its first four bytes into readable versions, which yield a label, and
 * refusals, which yield an error whose text fits the case. Versions 3 to 6 behind the magic are
 * settled first, then a missing magic, then versions too old or too new. Nothing past the fourth
 * byte is read, and no state is kept between calls.
 */
#include "engine/graph/io/container/container_header.h"

#include <fmt/format.h>

#include "engine/base/codec/payload_frame.h"

namespace tarnel::engine {
namespace {

// Handed to the error as it stands, not through fmt::format, so it names neither the source nor
// the version, and braces in it would need no doubling.
constexpr std::string_view kFormatV3Refusal =
    "Format v3 files of tarnel are not supported by this build. They predate the current RGF v5 "
    "container and its binary encoding: the value model gained structured Node / Relationship / "
    "Path / List / Map variants, which changes the serialised property representation. Rebuild "
    "the graph from its original source (CSV, DataFrame, dataset loader) and save it again, or "
    "downgrade tarnel to its 0.9.x line to read this file. If you only have the old binary, open "
    "the file there, export a portable, format-stable copy with g.export_csv('backup/'), then "
    "rebuild here with tarnel.from_blueprint('backup/blueprint.json').";

}  // namespace

std::string describe_first_bytes(std::span<const std::uint8_t> bytes) {
  const auto head = bytes.first(std::min<std::size_t>(bytes.size(), 4));
  std::string out;
  // Text is shown only for a full four bytes: "abcd" gives `61 62 63 64 = "abcd"`, while "RGF"
  // followed by byte 5 gives just `52 47 46 05`, since 05 is below 0x20. Control bytes therefore
  // never reach the message raw.
  bool printable = head.size() == 4;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (i > 0) out += ' ';
    out += fmt::format("{:02x}", head[i]);
    if (head[i] < 0x20 || head[i] > 0x7e) printable = false;
  }
  if (printable) {
    out += " = \"";
    // The bytes carry no terminating zero, so the length is passed explicitly.
    out.append(reinterpret_cast<const char*>(head.data()), head.size());
    out += '"';
  }
  return out;
}

Result<std::string, IoError> check_container_header(std::span<const std::uint8_t> bytes,
                                                    std::string_view label) {
  const bool magic = bytes.size() >= 3 && bytes[0] == 'R' && bytes[1] == 'G' && bytes[2] == 'F';
  // A missing version byte reads as 0, so a bare "RGF" is refused as version 0 rather than read
  // out of bounds.
  const std::uint8_t version = bytes.size() >= 4 ? bytes[3] : 0;
  if (magic && version >= 3 && version <= 6) {
    if (version == 5) return std::string("v5");
    if (version == 6) return std::string("v6");
    if (version == 4) {
      return std::unexpected(codec::legacy_persistence_error(".trn container v4"));
    }
    // Only version 3 is left here, as 4, 5 and 6 have returned above.
    return std::unexpected(IoError::invalid_data(std::string(kFormatV3Refusal)));
  }
  // Must come before the version comparisons: without the magic the fourth byte is arbitrary, and
  // calling it a version would mislead.
  if (!magic) {
    return std::unexpected(IoError::invalid_data(fmt::format(
        "{} is not a tarnel graph: it does not start with the .trn container magic \"RGF\" "
        "(first bytes: {}). Check the path — a disk-mode graph is a directory, not a file inside "
        "it, and every .trn tarnel has ever written begins with RGF.",
        label, describe_first_bytes(bytes))));
  }
  if (version < 3) {
    return std::unexpected(IoError::invalid_data(fmt::format(
        "Unrecognized .trn container version {} in {}. This file was saved with an older version "
        "of tarnel. Please rebuild the graph with the current version and save again. If you no "
        "longer have the original source but can still run the old binary, open the file there "
        "and export a portable copy with g.export_csv('backup/'), then rebuild here with "
        "tarnel.from_blueprint('backup/blueprint.json').",
        version, label)));
  }
  // Reached only with the magic and a version of 7 or more.
  return std::unexpected(IoError::invalid_data(
      fmt::format("File uses .trn container version {}, but this library only supports up to "
                  "version {}. Please upgrade tarnel.",
                  version, kNewestContainerVersion)));
}

}  // namespace tarnel::engine
