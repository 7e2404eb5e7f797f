/*
 * Decodes the readability settings of the view through one record whose four numeric fields share
 * a reader that yields 32-bit floats. The remaining functions turn a key, given as text or as
 * buffered content, into its position in that record's declaration order.
 */
#include "visual-cli/request/presentation_settings_reader.h"

#include <cmath>
#include <limits>

#include "engine/base/json/content_source.h"
#include "engine/base/json/decode.h"
#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

namespace {

// Narrows a double to the nearest float. The halfway point between the largest float and 2^128
// and everything beyond it rounds to an infinity; converting such a double directly would be
// undefined.
float narrow_to_f32(double value) {
  // FLT_MAX is 2^128 - 2^104, so the midpoint is 2^128 - 2^103. The midpoint itself counts as
  // overflow because a tie rounds to the even neighbour, hence the >= below.
  constexpr double kOverflowFrom = 0x1.ffffffp+127;  // (2^128 + FLT_MAX) / 2
  if (std::isfinite(value) && std::fabs(value) >= kOverflowFrom) {
    return std::signbit(value) ? -std::numeric_limits<float>::infinity()
                               : std::numeric_limits<float>::infinity();
  }
  // Values between FLT_MAX and the midpoint round back to FLT_MAX; NaN and infinities skip the
  // branch above and convert as they are.
  return static_cast<float>(value);
}

}  // namespace

json::DecodeResult<float> read_f32_number(json::Source& source) {
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  // The kind is tested before scalar() is called, so refuse_type gets the source with the
  // offending value not yet taken.
  if (*kind != json::ValueKind::Number) return std::unexpected(json::refuse_type(source, "f32"));
  auto scalar = source.scalar();
  if (!scalar) return std::unexpected(std::move(scalar).error());
  const json::Number& n = scalar->number;
  // Going through a double first could round twice: 2^60 + 2^36 + 1 would become 2^60 + 2^36 and
  // then tie down to 2^60, while the direct conversion gives 2^60 + 2^37.
  if (n.is_u64()) return static_cast<float>(n.u64());
  if (n.is_i64()) return static_cast<float>(n.i64());
  return narrow_to_f32(n.f64());
}

json::Record<visual::PresentationSettings> presentation_settings_fields(std::string_view name) {
  using visual::PresentationSettings;
  constexpr auto kDefaulted = json::Presence::Defaulted;
  // The order of this chain is the key order, which fixes both the array form and the indices of
  // the field visitors.
  return json::Record<PresentationSettings>(name)
      .custom("label_density", kDefaulted, &PresentationSettings::label_density, read_f32_number)
      .defaulted("prioritize_selected_labels", &PresentationSettings::prioritize_selected_labels)
      .defaulted("prioritize_hovered_labels", &PresentationSettings::prioritize_hovered_labels)
      .custom("edge_opacity", kDefaulted, &PresentationSettings::edge_opacity, read_f32_number)
      .custom("node_size_min", kDefaulted, &PresentationSettings::node_size_min, read_f32_number)
      .custom("node_size_max", kDefaulted, &PresentationSettings::node_size_max, read_f32_number)
      .defaulted("legend_visible", &PresentationSettings::legend_visible);
}

const json::Record<visual::PresentationSettings>& presentation_settings_record() {
  static const auto record = presentation_settings_fields("PresentationSettings");
  return record;
}

json::DecodeResult<visual::PresentationSettings> read_presentation_settings(json::Source& source) {
  return presentation_settings_record().decode(source);
}

json::DecodeResult<visual::PresentationSettings> deserialize_presentation_settings_from_content(
    const json::Content& content) {
  return read_content(content, read_presentation_settings);
}

std::size_t visit_presentation_settings_field(std::string_view name) {
  return field_index(presentation_settings_record().core().names(), name);
}

std::size_t visit_presentation_settings_field_bytes(std::string_view bytes) {
  return visit_presentation_settings_field(bytes);
}

std::size_t presentation_settings_field_from_content(const json::Content& key) {
  return buffered_key_index(presentation_settings_record().core().names(), key);
}

std::size_t buffered_key_index(std::span<const std::string> names, const json::Content& key) {
  // This test guards as_string below, and names.size() is also what field_index gives for an
  // unmatched name, so callers handle one value for both cases.
  if (key.kind() != json::ValueKind::String) return names.size();
  return field_index(names, key.as_string());
}

}  // namespace tarnel::server
