/*
 * Checks a bookmark document on its own, without a graph, and derives the appearance it describes.
 * Validation runs numbered steps and stops at the first refusal, so their order decides which text
 * a document with several errors gets. The appearance function serves both as one of those steps
 * and as the translation that yields the channels. Frozen fields are rebuilt as columns over
 * temporary member numbers so that the calculation checks can run on them.
 */
#include "visual-core/bookmark/bookmark_validate.h"

#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "engine/base/json/writer.h"
#include "visual-core/bookmark/bookmark_members.h"
#include "visual-core/calculations/calculations_validate.h"
#include "visual-core/protocol/wire_bookmark.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/subset/subset_validate.h"

namespace tarnel::visual {
namespace json = engine::json;

namespace {

constexpr std::size_t kBookmarkMaxNameBytes = 256;

std::unexpected<std::string> validate_refusal(std::string_view text) {
  return std::unexpected(std::string(text));
}

bool bookmark_name_fits(std::string_view name) {
  return !name.empty() && name.size() <= kBookmarkMaxNameBytes;
}

// An unset channel passes. The dereference of the derived alternative relies on a FieldRef being
// either a property or a derived field; a further kind would need its own branch before it.
bool bookmark_channel_names_fit(const std::optional<FieldRef>& channel) {
  if (!channel) return true;
  if (const auto* property = channel->as<FieldRef::Property>()) {
    return bookmark_name_fits(property->name);
  }
  const auto& derived = *channel->as<FieldRef::Derived>();
  return bookmark_name_fits(derived.calculation_id) && bookmark_name_fits(derived.column);
}

// A derived field has no legacy name, so it gives the same empty result as an unset channel.
std::optional<std::string> bookmark_implied_name(const std::optional<FieldRef>& channel) {
  if (!channel) return std::nullopt;
  if (const auto* property = channel->as<FieldRef::Property>()) return property->name;
  return std::nullopt;
}

std::optional<FieldRef> bookmark_legacy_channel(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  return FieldRef::property(*name);
}

bool bookmark_member_is_key(const BookmarkMember& member) {
  return std::holds_alternative<BookmarkMember::Key>(member.member);
}

}  // namespace

// The text serves as a member's identity when validation numbers the members of frozen fields.
std::string bookmark_member_text(const BookmarkMember& member) {
  return json::write_compact(
      [&](json::JsonWriter& w) { return wire_write_bookmark_member(w, member); });
}

std::expected<Appearance, std::string> bookmark_appearance(const Bookmark& bookmark) {
  Appearance appearance;
  appearance.color_by = bookmark.color_by;
  appearance.size_by = bookmark.size_by;
  // The choice rests on whether channels are present, not on the version number. Without them,
  // each legacy name becomes a property channel, and its length is not tested here but in step 7
  // of the validation.
  if (!bookmark.channels) {
    appearance.color_field = bookmark_legacy_channel(bookmark.color_by);
    appearance.size_field = bookmark_legacy_channel(bookmark.size_by);
    return appearance;
  }
  const BookmarkChannels& channels = *bookmark.channels;
  if (!bookmark_channel_names_fit(channels.color_field) ||
      !bookmark_channel_names_fit(channels.size_field)) {
    return validate_refusal(kSubsetFieldNameBytes);
  }
  // A property channel "age" needs the legacy name "age", while a derived or unset channel needs
  // the legacy name to be unset. An empty string does not count as unset.
  if (bookmark_implied_name(channels.color_field) != bookmark.color_by ||
      bookmark_implied_name(channels.size_field) != bookmark.size_by) {
    return validate_refusal("bookmark legacy appearance names contradict its canonical channels");
  }
  appearance.color_field = channels.color_field;
  appearance.size_field = channels.size_field;
  return appearance;
}

std::expected<void, std::string> bookmark_validate(const Bookmark& bookmark) {
  // 1. Version.
  if (bookmark.version == kBookmarkVersionLegacy) {
    if (bookmark.calculations || bookmark.channels || !bookmark.derived.empty()) {
      return validate_refusal(
          "version 1 bookmarks cannot contain calculations or canonical channels");
    }
  } else if (bookmark.version == kBookmarkVersion) {
    // Presence is what counts: an empty calculation list satisfies this test.
    if (!bookmark.calculations || !bookmark.channels) {
      return validate_refusal(
          "version 2 bookmarks require canonical channels and calculation metadata");
    }
  } else {
    return validate_refusal("unsupported bookmark version");
  }

  // 2. Size.
  if (auto size = wire_count_bookmark(bookmark); !size) {
    return std::unexpected(std::move(size).error());
  }

  // 3. Appearance channels.
  if (auto appearance = bookmark_appearance(bookmark); !appearance) {
    return std::unexpected(std::move(appearance).error());
  }

  // 4. Derived fields as frozen columns over member numbers.
  std::map<std::string, std::uint32_t, std::less<>> member_numbers;
  DerivedColumnValues columns;
  for (const BookmarkDerivedField& field : bookmark.derived) {
    DerivedColumn column;
    column.text = field.input_subset_revision;
    for (const auto& [member, value] : field.values) {
      // This number is only an offer, since emplace keeps the one a known member already has. If
      // the first field lists A and B, they get 0 and 1; if the second lists B and C, B is offered
      // 2 but keeps 1, and C then gets 2.
      const auto number = static_cast<std::uint32_t>(member_numbers.size());
      const std::uint32_t taken =
          member_numbers.emplace(bookmark_member_text(member), number).first->second;
      if (!column.values.emplace(taken, value).second) {
        return validate_refusal("bookmark repeats a frozen field member");
      }
    }
    // The key is the pair of calculation and column, so two calculations may use the same column
    // name.
    if (!columns.emplace(DerivedColumnKey{field.calculation_id, field.column}, std::move(column))
             .second) {
      return validate_refusal("bookmark repeats a derived field");
    }
  }

  // 5. Frozen calculations.
  const std::span<const CalculationMeta> calculations =
      bookmark.calculations ? std::span<const CalculationMeta>(*bookmark.calculations)
                            : std::span<const CalculationMeta>();
  if (auto checked = calculations_validate(calculations, columns); !checked) {
    return std::unexpected(std::move(checked).error());
  }

  // 6. Counts.
  if (bookmark.members.size() > kBookmarkMaxMembers ||
      bookmark.relations.size() > kBookmarkMaxRelations) {
    return validate_refusal("bookmark exceeds 5000 nodes or 20000 source relations");
  }

  // 7. Legacy names.
  for (const std::optional<std::string>* name :
       {&bookmark.color_by, &bookmark.size_by, &bookmark.caption_by}) {
    if (*name && !bookmark_name_fits(**name)) {
      return validate_refusal("field name must contain 1–256 bytes");
    }
  }

  // 8. Subset filters.
  if (auto filters = subset_validate_filters(bookmark.predicates); !filters) {
    return std::unexpected(core_error_display(filters.error()));
  }

  // 9. Presentation.
  if (auto presentation = presentation_validate(bookmark.presentation); !presentation) {
    return std::unexpected(std::move(presentation).error());
  }

  // 10. Member kinds.
  const bool durable = bookmark.source.is_durable();
  constexpr std::string_view kMixedText = "bookmark mixes durable keys and session handles";
  for (const BookmarkMember& member : bookmark.members) {
    // The source decides the kind for all members: a durable one admits only keys, a session-only
    // one only handles.
    if (bookmark_member_is_key(member) != durable) return validate_refusal(kMixedText);
  }
  // Frozen values carry members of their own, so they must keep to the same kind as the member
  // list.
  for (const BookmarkDerivedField& field : bookmark.derived) {
    for (const auto& pair : field.values) {
      if (bookmark_member_is_key(pair.first) != durable) return validate_refusal(kMixedText);
    }
  }

  // 11. Derived bounds.
  const auto derived_name_fits = [](std::string_view name) {
    return !name.empty() && name.size() <= kBookmarkMaxDerivedNameBytes;
  };
  if (bookmark.derived.size() > kBookmarkMaxDerivedFields) {
    return validate_refusal("bookmark derived fields exceed their bound");
  }
  for (const BookmarkDerivedField& field : bookmark.derived) {
    if (!derived_name_fits(field.calculation_id) || !derived_name_fits(field.column)) {
      return validate_refusal("bookmark derived fields exceed their bound");
    }
  }
  return {};
}

}  // namespace tarnel::visual
