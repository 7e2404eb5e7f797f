/*
 * Turns a saved bookmark's value tree into a Bookmark and back again. The central piece is one
 * record that names every key of the document and delegates the nested parts to readers in the
 * sibling codecs. Reading runs in two stages: the record settles form and types, then
 * bookmark_validate judges the decoded result, so rules spanning several fields never see a
 * half-read document. Writing does not use the record at all but goes through the wire serializer,
 * so the two directions have to be kept in step by hand.
 */
#include "visual-cli/views/bookmark_codec.h"

#include <optional>
#include <utility>

#include "visual-cli/request/presentation_settings_reader.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/subset_filter_reader.h"
#include "visual-cli/views/bookmark_calculations_codec.h"
#include "visual-cli/views/bookmark_layout_codec.h"
#include "visual-cli/views/bookmark_members_codec.h"
#include "visual-cli/views/bookmark_source_codec.h"
#include "visual-core/bookmark/bookmark_validate.h"
#include "visual-core/protocol/wire_bookmark.h"
#include "visual-core/protocol/wire_tree.h"

namespace tarnel::server {

namespace json = engine::json;
using visual::Bookmark;

namespace {

// A value that must be present when its key is: null is refused by `read` itself.
template <class Read>
auto bookmark_key_present(Read read) {
  // The closure keeps its own copy of `read`, because the record that stores it outlives this
  // call.
  return [read](json::Source& s) -> json::DecodeResult<std::optional<ReadValueType<Read>>> {
    auto value = read(s);
    if (!value) return std::unexpected(std::move(value).error());
    // Wrapping makes presence visible: a "calculations" key holding [] yields an engaged optional
    // with an empty vector, while a missing key leaves the member without a value. Code that tests
    // the optional therefore tells the two apart.
    return std::optional<ReadValueType<Read>>(std::move(*value));
  };
}

}  // namespace

const json::Record<Bookmark>& bookmark_record() {
  constexpr auto kRequired = json::Presence::Required;
  constexpr auto kDefaulted = json::Presence::Defaulted;
  // Built on the first call and kept for the life of the process, so callers may hold the returned
  // reference. The order of the entries is part of the format: it gives the positions of the array
  // form and the order in which missing keys are reported, so inserting a key in the middle shifts
  // every later array position.
  static const auto record =
      json::Record<Bookmark>("Bookmark")
          .required("version", &Bookmark::version)
          .custom("channels", kDefaulted, &Bookmark::channels,
                  bookmark_key_present(
                      [](json::Source& s) { return bookmark_channels_record().decode(s); }))
          .custom("calculations", kDefaulted, &Bookmark::calculations,
                  bookmark_key_present(read_calculation_metas))
          .custom("source", kRequired, &Bookmark::source,
                  [](json::Source& s) { return bookmark_source_union().decode(s); })
          .custom("members", kRequired, &Bookmark::members,
                  [](json::Source& s) { return read_list(s, read_bookmark_member); })
          .custom("relations", kRequired, &Bookmark::relations,
                  [](json::Source& s) {
                    return read_list(s, [](json::Source& one) {
                      return bookmark_relation_record().decode(one);
                    });
                  })
          .custom("predicates", kRequired, &Bookmark::predicates, read_subset_filters)
          .required("color_by", &Bookmark::color_by)
          .required("size_by", &Bookmark::size_by)
          .required("caption_by", &Bookmark::caption_by)
          .custom("presentation", kDefaulted, &Bookmark::presentation, read_presentation_settings)
          .custom("highlighted", kRequired, &Bookmark::highlighted, read_bookmark_reference_list)
          .custom("selected", kRequired, &Bookmark::selected, read_bookmark_reference_list)
          .custom("focus", kRequired, &Bookmark::focus, read_bookmark_focus)
          .custom("layout", kRequired, &Bookmark::layout,
                  [](json::Source& s) { return bookmark_layout_record().decode(s); })
          .custom("derived", kRequired, &Bookmark::derived, read_bookmark_derived_fields)
          .deny_unknown_fields();
  return record;
}

json::DecodeResult<Bookmark> decode_bookmark_document(const json::Value& value) {
  return read_tree(value, [](json::Source& s) { return bookmark_record().decode(s); });
}

std::expected<Bookmark, std::string> deserialize_bookmark_from_value(const json::Value& value) {
  json::DecodeResult<Bookmark> bookmark = decode_bookmark_document(value);
  // This return must come before the rule check, which dereferences the result and so needs a
  // decoded bookmark.
  if (!bookmark) {
    return std::unexpected(std::string(kBookmarkMalformedPrefix) + bookmark.error().text());
  }
  if (auto checked = visual::bookmark_validate(*bookmark); !checked) {
    return std::unexpected(std::move(checked).error());
  }
  // The explicit move hands the bookmark's vectors over instead of copying them, since the
  // dereferenced result is not a local that would be moved on return by itself.
  return std::move(*bookmark);
}

json::DecodeResult<visual::PresentationSettings> deserialize_presentation_settings_from_value(
    const json::Value& value) {
  return read_tree(value, read_presentation_settings);
}

json::DecodeResult<std::vector<visual::SubsetFilter>> deserialize_bookmark_predicates_from_value(
    const json::Value& value) {
  return read_tree(value, read_subset_filters);
}

// A field added to bookmark_record also has to be written by wire_write_bookmark, because unknown
// and missing required keys are both refused when the tree is read back.
json::Value serialize_bookmark_to_value(const Bookmark& bookmark) {
  return visual::wire_tree(
      [&](json::JsonWriter& w) { return visual::wire_write_bookmark(w, bookmark); });
}

}  // namespace tarnel::server
