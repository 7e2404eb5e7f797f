/*
 * Maps names and counts to colours, radii and widths, and calculated fields to caption lines. The
 * hue depends on the exact UTF-16 form of the name, so the text is converted before hashing. Both
 * size ramps divide one logarithm by another, with the divisor's count held at 1 or more and the
 * ratio capped at 1.
 */
#include "visual-core/render/encoding.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/fnv.h"
#include "engine/base/utf8_characters.h"

namespace tarnel::visual {

namespace {

// The UTF-16 code units of a UTF-8 text, as a browser holds the same text (a malformed sequence
// reads as U+FFFD, as the decoder of the wire does).
std::u16string encoding_utf16_units(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const engine::TextCharacter c = engine::character_at(text, at);
    at += c.size;
    char32_t cp = c.code_point;
    // Surrogate values and those past the Unicode range have no UTF-16 form of their own, so they
    // are replaced before the split below.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here, whose upper and lower ten bits give the pair D83D DE00.
      cp -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
  }
  return units;
}

constexpr std::uint64_t kLinkCountCap = 4294967295ULL;

}  // namespace

SceneColor type_hue(std::string_view name) {
  if (name.empty()) return kInstanceColor;
  const std::uint32_t hash = engine::fnv1a32(encoding_utf16_units(name));
  // Reordering the hues or changing their number recolours existing types and breaks the match
  // with the client.
  return kTypeHues[hash % kTypeHues.size()];
}

SceneColor type_node_color(bool has_capability, bool supporting) {
  SceneColor color = has_capability ? kCapabilityColor : kTypeColor;
  if (supporting) color[3] *= kSupportingAlpha;
  return color;
}

double type_radius(std::uint64_t count, std::uint64_t largest, bool supporting) {
  const double ceiling = static_cast<double>(std::max<std::uint64_t>(largest, 1));
  // A count of 9 against a largest of 99 gives ln 10 / ln 100 = 0.5, so a radius of 21, or 12.6
  // when supporting. The scaling comes last, so a supporting type can fall below `kTypeMinPx`,
  // down to 3.6.
  const double ramp = std::log1p(static_cast<double>(count)) / std::log1p(ceiling);
  const double radius = kTypeMinPx + (kTypeMaxPx - kTypeMinPx) * std::min(ramp, 1.0);
  return supporting ? radius * kSupportingScale : radius;
}

double link_width(std::uint64_t count, std::uint64_t heaviest) {
  if (count == 0) return kLinkMinPx;
  const double capped = static_cast<double>(std::min(count, kLinkCountCap));
  // Raising the heaviest to 1 avoids dividing by log1p(0), which is zero. A count above the
  // heaviest simply gets the full 5 pixels.
  const double ceiling =
      static_cast<double>(std::max<std::uint64_t>(std::min(heaviest, kLinkCountCap), 1));
  const double ramp = std::log1p(capped) / std::log1p(ceiling);
  return kLinkMinPx + (kLinkMaxPx - kLinkMinPx) * std::min(ramp, 1.0);
}

std::vector<std::string> calculation_provenance_lines(
    const ProvenanceChannel& color, const ProvenanceChannel& size,
    std::span<const CalculationMeta> calculations) {
  std::vector<std::string> lines;
  const FieldRef* visited = nullptr;
  for (const ProvenanceChannel* channel : {&color, &size}) {
    if (!channel->field) continue;
    const FieldRef& field = *channel->field;
    // When colour and size map the same field, the second channel adds no line, so one calculation
    // is not captioned twice.
    const bool repeated = visited != nullptr && *visited == field;
    if (visited == nullptr) visited = &field;
    const FieldRef::Derived* derived = field.as<FieldRef::Derived>();
    if (derived == nullptr || repeated) continue;
    const auto calc =
        std::ranges::find(calculations, derived->calculation_id, &CalculationMeta::id);
    if (calc == calculations.end()) {
      lines.push_back(channel->display_name + " · frozen input unavailable");
      continue;
    }
    // Every kind but Degree is worded as weak components, so a further kind would need its own
    // case here.
    const std::string_view kind =
        calc->kind == CalculationKind::Degree ? "Degree" : "Weak components";
    lines.push_back(std::string(kind) + " · frozen visible input · revision " +
                    calc->input_stamp.revision + " · subset " + calc->input_subset_revision +
                    " · " + std::to_string(calc->node_count) + " nodes · " +
                    std::to_string(calc->edge_count) + " relation records");
  }
  return lines;
}

}  // namespace tarnel::visual
