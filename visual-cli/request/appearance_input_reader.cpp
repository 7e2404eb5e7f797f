/*
 * Decodes the appearance channels in two stages: a record reads the keys as sent, then
 * check_appearance_input compares legacy names with canonical references and folds the names.
 * read_appearance_input joins both stages, and the buffered-content entry point goes through it,
 * so neither can hand on an unchecked record. The key index functions use the same record's names
 * and therefore follow its key order.
 */
#include "visual-cli/request/appearance_input_reader.h"

#include <utility>

#include "engine/base/json/content_source.h"
#include "engine/base/json/decode.h"
#include "visual-cli/request/field_ref_reader.h"
#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/presentation_settings_reader.h"
#include "visual-cli/request/source_readers.h"
#include "visual-core/appearance/appearance_input.h"

namespace tarnel::server {

namespace {

// A sent key: null is held as a present none, so that it stays apart from an absent key.
json::DecodeResult<visual::ChannelNameInput> read_appearance_channel_name(json::Source& source) {
  // Decoding to an optional turns null into none. Wrapping that in ChannelNameInput adds the outer
  // layer that says the key was sent, which an absent key leaves empty.
  auto name = json::decode<std::optional<std::string>>(source);
  if (!name) return std::unexpected(std::move(name).error());
  return visual::ChannelNameInput(std::move(*name));
}

json::DecodeResult<visual::ChannelFieldInput> read_appearance_channel_field(json::Source& source) {
  auto field = read_optional(source, read_field_ref);
  if (!field) return std::unexpected(std::move(field).error());
  return visual::ChannelFieldInput(std::move(*field));
}

// Maps a none to an absent channel, not to a present none. After folding, a legacy name sent as
// null therefore looks the same as one never sent, while "kind" stays a present "kind".
visual::ChannelNameInput appearance_unfold_name(std::optional<std::string> name) {
  if (!name) return std::nullopt;
  return visual::ChannelNameInput(std::move(name));
}

}  // namespace

const json::Record<visual::AppearanceInput>& appearance_input_record() {
  using visual::AppearanceInput;
  constexpr auto kDefaulted = json::Presence::Defaulted;
  // Built once, on the first call, and shared from then on. The order of these calls is the key
  // order that the array form and the index functions depend on, so a new key belongs at the end.
  static const auto record =
      json::Record<AppearanceInput>("AppearanceInput")
          .custom("color_by", kDefaulted, &AppearanceInput::color_by, read_appearance_channel_name)
          .custom("size_by", kDefaulted, &AppearanceInput::size_by, read_appearance_channel_name)
          .custom("color_field", kDefaulted, &AppearanceInput::color_field,
                  read_appearance_channel_field)
          .custom("size_field", kDefaulted, &AppearanceInput::size_field,
                  read_appearance_channel_field);
  return record;
}

json::DecodeResult<visual::AppearanceInput> check_appearance_input(visual::AppearanceInput input) {
  auto checked = visual::appearance_input_canonicalize(std::move(input));
  if (!checked) return std::unexpected(json::error_message(std::move(checked).error()));
  // Canonicalizing returns the legacy names with a single optional layer, so the input type is
  // rebuilt member by member; the canonical references move across unchanged and keep a sent null.
  visual::AppearanceInput out;
  out.color_by = appearance_unfold_name(std::move(checked->color_by));
  out.size_by = appearance_unfold_name(std::move(checked->size_by));
  out.color_field = std::move(checked->color_field);
  out.size_field = std::move(checked->size_field);
  return out;
}

json::DecodeResult<visual::AppearanceInput> read_appearance_input(json::Source& source) {
  auto input = appearance_input_record().decode(source);
  if (!input) return input;
  return check_appearance_input(std::move(*input));
}

json::DecodeResult<visual::AppearanceInput> deserialize_appearance_input_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_appearance_input(source);
}

json::DecodeResult<std::optional<visual::FieldRef>> deserialize_optional_field_ref_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  // No appearance check runs here: a reference read alone has no legacy name to contradict.
  return read_optional(source, read_field_ref);
}

std::size_t visit_appearance_input_field_bytes(std::string_view bytes) {
  return field_index(appearance_input_record().core().names(), bytes);
}

std::size_t appearance_input_field_from_content(const json::Content& key) {
  return buffered_key_index(appearance_input_record().core().names(), key);
}

}  // namespace tarnel::server
