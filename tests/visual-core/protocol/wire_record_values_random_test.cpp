/*
 * Generates random records and checks that the two ways of turning them into JSON agree. One way
 * streams text in field order; the other builds a value tree. The streamed text is parsed back and
 * compared with the tree, which removes the difference in member order and leaves names and
 * values. Typed values, cells, field references and history listings are covered, all drawn from
 * one seeded generator.
 */
#include "visual-core/protocol/wire_record_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/writer.h"
#include "visual-core/protocol/wire_history_records.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace wire_record_values_random_tests {
namespace {

namespace json = engine::json;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Random records: their field-order text and their tree hold the same members and values.
class RandomRecords {
 public:
  // A fixed seed repeats the same records in a given build, so a failing round can be run again.
  explicit RandomRecords(std::uint32_t seed) : rng_(seed) {}

  // Gives zero to five characters, mostly ones that JSON must escape or that are easily escaped by
  // mistake.
  std::string text() {
    static constexpr char kBytes[] = {'a',    'Z',  '"',  '\\', '/',   '\x01',
                                      '\x1f', '\n', '\t', ' ',  '\x7f'};
    std::string out;
    const int length = below(6);
    for (int i = 0; i < length; ++i) {
      if (below(8) == 0) {
        // Both bytes of the e-acute are added together, so the result is valid UTF-8 wherever it
        // lands.
        out += "\xc3\xa9";
      } else {
        out += kBytes[below(sizeof kBytes)];
      }
    }
    return out;
  }

  // Two of the six outcomes are not finite and have to become null in both forms. Draws 4 and 5
  // share the default, so a third of the numbers are arbitrary.
  double number() {
    switch (below(6)) {
      case 0:
        return kNaN;
      case 1:
        return -kInf;
      case 2:
        return 3.0;
      case 3:
        return -0.0;
      default:
        return std::uniform_real_distribution<double>(-1e20, 1e20)(rng_);
    }
  }

  TypedValue typed(int depth) {
    // Cases 0 to 8 are scalars; 9 and the default are list and map. Below depth 2 only scalars can
    // be drawn, which ends the recursion: from depth 0, containers occur at depths 0, 1 and 2, and
    // depth 3 holds leaves.
    switch (below(depth > 2 ? 9 : 11)) {
      case 0:
        return TypedValue::unique_id(std::to_string(rng_()));
      case 1:
        // Widening before the subtraction allows negative results: a draw of 0 gives -7, where
        // unsigned arithmetic would wrap.
        return TypedValue::int64(std::to_string(static_cast<std::int64_t>(rng_()) - 7));
      case 2:
        return TypedValue::float64(number());
      case 3:
        return TypedValue::string(text());
      case 4:
        return TypedValue::boolean(below(2) == 0);
      case 5:
        return TypedValue::point(number(), number());
      case 6:
        return TypedValue::duration(-below(5), below(5), std::to_string(-below(100)));
      case 7:
        return TypedValue::null();
      case 8:
        return TypedValue::timestamp(text());
      case 9: {
        std::vector<TypedValue> items;
        for (int i = below(4); i > 0; --i) items.push_back(typed(depth + 1));
        return TypedValue::list(std::move(items));
      }
      default: {
        std::vector<TypedValue::MapEntry> entries;
        // Keys may repeat or be empty. Maps are written as pairs, so repeated keys have to survive
        // in both forms.
        for (int i = below(4); i > 0; --i) entries.push_back({text(), typed(depth + 1)});
        return TypedValue::map(std::move(entries));
      }
    }
  }

  RecordCell cell() {
    switch (below(5)) {
      case 0:
        return RecordCell::value(typed(0));
      case 1:
        return RecordCell::null();
      case 2:
        return RecordCell::missing();
      case 3:
        return RecordCell::unavailable(text());
      default:
        return RecordCell::truncated(text(), text());
    }
  }

  // An empty string is a possible result and differs from an absent one: the first is written as
  // "" and the second as null.
  std::optional<std::string> maybe_text() {
    return below(2) == 0 ? std::nullopt : std::optional<std::string>(text());
  }

  ViewReference reference() {
    return below(2) == 0 ? ViewReference::type(text()) : ViewReference::node({text(), word()});
  }

  // Builds up to two entries. The node type, relationship, direction and relations of an action
  // keep their defaults here.
  HistoryListing history() {
    HistoryListing listing;
    for (int i = below(3); i > 0; --i) {
      HistoryAction action;
      action.kind = text();
      action.label = maybe_text();
      if (below(2) == 0) action.target = reference();
      action.query = maybe_text();
      action.query_truncated = below(2) == 0;
      if (below(2) == 0) action.nodes = BoundInfo{word(), word(), below(2) == 0};
      listing.entries.push_back(HistoryEntry{text(), RevisionStamp{text(), text()},
                                             RevisionStamp{text(), text()}, std::move(action)});
    }
    listing.oldest_available = maybe_text();
    listing.evicted_count = text();
    return listing;
  }

  // Returns 0 to n - 1, so n must be at least 1. The result is signed, which lets callers negate
  // it for negative durations.
  int below(std::size_t n) { return static_cast<int>(rng_() % n); }
  std::uint32_t word() { return static_cast<std::uint32_t>(rng_()); }

 private:
  std::mt19937 rng_;
};

// The serializer adds a member to an existing object, so the streamed form has to be wrapped in an
// object as well to match.
json::Value history_tree(const HistoryListing& history) {
  json::Object object;
  serialize_history_field_to_value(object, history);
  return json::Value(std::move(object));
}

TEST(WireRecordValues, RandomRecordsReadTheSameInBothForms) {
  // All records come from this one sequence, so an added or removed draw changes everything
  // generated after it.
  RandomRecords random(20261216);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const TypedValue value = random.typed(0);
    const RecordCell cell = random.cell();
    const FieldRef field = random.below(2) == 0 ? FieldRef::property(random.text())
                                                : FieldRef::derived(random.text(), random.text());
    const HistoryListing history = random.history();
    const std::vector<std::pair<std::string, json::Value>> forms = {
        {json::write_compact([&](json::JsonWriter& w) { return wire_write_typed_value(w, value); }),
         typed_value_to_json_value(value)},
        {json::write_compact([&](json::JsonWriter& w) { return wire_write_record_cell(w, cell); }),
         record_cell_to_json_value(cell)},
        {json::write_compact([&](json::JsonWriter& w) { return wire_write_field_ref(w, field); }),
         serialize_field_ref_to_value(field)},
        {json::write_compact([&](json::JsonWriter& w) -> json::WriteStatus {
           TARNEL_TRY_VOID(w.begin_object());
           TARNEL_TRY_VOID(wire_write_field_history(w, history));
           return w.end_object();
         }),
         history_tree(history)},
    };
    for (const auto& [text, tree] : forms) {
      auto parsed = json::parse_value(text);
      // Unparsable text ends the test before the result is dereferenced, and the text itself is
      // shown.
      ASSERT_TRUE(parsed.has_value()) << text;
      EXPECT_EQ(*parsed, tree) << text;
      // The printed forms are compared too, since -0.0 and 0.0 are equal as doubles but differ as
      // text.
      EXPECT_EQ(json::to_json_text(*parsed), json::to_json_text(tree));
    }
  }
}

}  // namespace
}  // namespace wire_record_values_random_tests
}  // namespace tarnel::visual
