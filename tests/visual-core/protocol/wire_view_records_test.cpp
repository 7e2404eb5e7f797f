// The subset, appearance, calculation, history, saved-view, checkpoint and snapshot records: their
// exact texts, and every writer held to its count on a table and on seeded random records.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "engine/base/json/reader.h"
#include "visual-core/protocol/wire_appearance_records.h"
#include "visual-core/protocol/wire_history_records.h"
#include "visual-core/protocol/wire_snapshot.h"
#include "visual-core/protocol/wire_subset_records.h"

namespace tarnel::visual {
namespace wire_view_records_tests {
namespace {

namespace json = engine::json;

using Write = std::function<json::WriteStatus(json::JsonWriter&)>;

const double kNan = std::numeric_limits<double>::quiet_NaN();
const float kNanF = std::numeric_limits<float>::quiet_NaN();

// The written text is valid JSON, the count equals its length, the exact length fits and one byte
// less is refused with the text naming that smaller limit.
void expect_twins_agree(const Write& write) {
  const std::string text = json::write_compact(write);
  // An empty text would make size() - 1 below wrap round to the largest value. The ASSERT leaves
  // only this helper, so the calling loop goes on to its next record.
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(json::parse_value(text).has_value()) << text;
  // With the largest possible limit nothing can be refused, so this run yields the plain count to
  // hold against the real length.
  const auto counted = json::measure_json(std::numeric_limits<std::uint64_t>::max(), write);
  ASSERT_TRUE(counted.has_value());
  EXPECT_EQ(*counted, text.size()) << text;
  // The limit is inclusive: a text that uses it up to the last byte still passes.
  EXPECT_EQ(json::measure_json(text.size(), write).value(), text.size());
  const auto refused = json::measure_json(text.size() - 1, write);
  ASSERT_FALSE(refused.has_value()) << text;
  EXPECT_EQ(refused.error().message,
            "serialized value exceeds its " + std::to_string(text.size() - 1) + " byte limit");
}

template <class F>
std::string text_of(F&& write) {
  return json::write_compact(std::forward<F>(write));
}

TEST(WireViewRecords, SubsetFiltersAndSnapshotsHaveTheirExactForms) {
  struct Case {
    std::string name;
    SubsetFilter filter;
    std::string expected;
  };
  // The braces follow the order id, enabled, predicate. The two closing flags of a predicate are
  // include_null and include_missing, so true, false in the first range row gives a true
  // include_null and a false include_missing. Bounds left as {} are absent and still print as
  // null, and an empty name list prints as [].
  const Case cases[] = {
      {"hide-isolated",
       {"h", true, {SubsetPredicate::HideIsolated{}}},
       R"({"id":"h","enabled":true,"predicate":{"kind":"hide-isolated"}})"},
      {"range without bounds",
       {"r",
        false,
        {SubsetPredicate::NumericRange{FieldRef::property("age"), {}, {}, true, false}}},
       R"({"id":"r","enabled":false,"predicate":{"kind":"numeric-range","field":{"kind":"property","name":"age"},"min":null,"max":null,"include_null":true,"include_missing":false}})"},
      {"range with bounds",
       {"r",
        true,
        {SubsetPredicate::NumericRange{FieldRef::derived("c", "d"), TypedValue::int64("5"),
                                       TypedValue::float64(4.0), false, true}}},
       R"({"id":"r","enabled":true,"predicate":{"kind":"numeric-range","field":{"kind":"derived","calculation_id":"c","column":"d"},"min":{"type":"int64","value":"5"},"max":{"type":"float64","value":4.0},"include_null":false,"include_missing":true}})"},
      {"type",
       {"t", true, {SubsetPredicate::Type{{"A", "B\""}}}},
       R"({"id":"t","enabled":true,"predicate":{"kind":"type","node_types":["A","B\""]}})"},
      {"empty relation",
       {"e", true, {SubsetPredicate::Relation{}}},
       R"({"id":"e","enabled":true,"predicate":{"kind":"relation","names":[]}})"},
      {"category",
       {"c",
        true,
        {SubsetPredicate::Category{
            FieldRef::property("k"), {TypedValue::boolean(true)}, false, false}}},
       R"({"id":"c","enabled":true,"predicate":{"kind":"category","field":{"kind":"property","name":"k"},"values":[{"type":"boolean","value":true}],"include_null":false,"include_missing":false}})"},
      {"missing",
       {"m", true, {SubsetPredicate::Missing{FieldRef::property("k"), true, true}}},
       R"({"id":"m","enabled":true,"predicate":{"kind":"missing","field":{"kind":"property","name":"k"},"include_null":true,"include_missing":true}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of([&](json::JsonWriter& w) { return wire_write_subset_filter(w, c.filter); }),
              c.expected);
  }

  // A default snapshot keeps its members, with empty arrays and zero counts, so no key disappears
  // when there is nothing to report.
  EXPECT_EQ(text_of([](json::JsonWriter& w) { return wire_write_subset_snapshot(w, {}); }),
            R"({"predicates":[],"visible_nodes":[],"visible_edge_ids":[],)"
            R"("counts":{"loaded_nodes":0,"loaded_edges":0,"visible_nodes":0,"visible_edges":0},)"
            R"("distributions":[]})");

  SubsetDistribution distribution;
  distribution.id = "c";
  distribution.scope = "s";
  distribution.input_nodes = 3;
  distribution.matching_nodes = 2;
  distribution.null = 1;
  distribution.max = TypedValue::int64("9");
  distribution.categories = {{TypedValue::string("x"), 2}};
  distribution.other_values = 4;
  EXPECT_EQ(
      text_of([&](json::JsonWriter& w) { return wire_write_subset_distribution(w, distribution); }),
      R"({"id":"c","scope":"s","input_nodes":3,"matching_nodes":2,"null":1,"missing":0,)"
      R"("unavailable":0,"min":null,"max":{"type":"int64","value":"9"},)"
      R"("categories":[{"value":{"type":"string","value":"x"},"count":2}],"other_values":4})");
}

TEST(WireViewRecords, AppearanceAndCalculationRecordsHaveTheirExactForms) {
  // Naming only a size property fills two members: size_by holds the plain name and size_field the
  // property reference made from it, while both colour members stay null.
  EXPECT_EQ(text_of([](json::JsonWriter& w) {
              return wire_write_appearance(w, appearance_settings_new(std::nullopt, "size"));
            }),
            R"({"protocol_version":10,"color_by":null,"size_by":"size","color_field":null,)"
            R"("size_field":{"kind":"property","name":"size"}})");

  struct NodeCase {
    std::string name;
    AppearanceNode node;
    std::string expected;
  };
  // A NaN radius and an absent one both print as null, so the wire text can't tell them apart. The
  // colour 0.9f prints as 0.9 and not as the longer 0.8999999761581421 it becomes when widened to
  // double. A NaN channel turns into null alone, and the other three keep their places.
  const NodeCase nodes[] = {
      {"nan radius, no colour",
       {{"g", 1}, std::nullopt, kNanF, std::nullopt, ChannelValueState::NonNumeric},
       R"({"handle":{"generation":"g","node_id":1},"color":null,"radius":null,)"
       R"("color_state":null,"size_state":"non-numeric"})"},
      {"radius 4, f32 colour",
       {{"g", 2}, Rgba{0.9f, 0.0f, kNanF, 1.0f}, 4.0f, ChannelValueState::Value, std::nullopt},
       R"({"handle":{"generation":"g","node_id":2},"color":[0.9,0.0,null,1.0],"radius":4.0,)"
       R"("color_state":"value","size_state":null})"},
      {"no radius",
       {{"g", 3}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       R"({"handle":{"generation":"g","node_id":3},"color":null,"radius":null,)"
       R"("color_state":null,"size_state":null})"},
  };
  for (const NodeCase& c : nodes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of([&](json::JsonWriter& w) { return wire_write_appearance_node(w, c.node); }),
              c.expected);
  }

  AppearanceMapping mapping;
  mapping.categories = {{TypedValue::string("a"), Rgba{0.5f, 0.25f, 1.0f, 1.0f}, 7}};
  mapping.size_max = TypedValue::float64(2.5);
  EXPECT_EQ(text_of([&](json::JsonWriter& w) { return wire_write_appearance_mapping(w, mapping); }),
            R"({"scope":"loaded","nodes":[],"categories":[{"value":{"type":"string","value":"a"},)"
            R"("color":[0.5,0.25,1.0,1.0],"count":7}],"other_categories":0,"size_min":null,)"
            R"("size_max":{"type":"float64","value":2.5}})");

  CalculationMeta calculation;
  calculation.id = "calc-1-2";
  calculation.kind = CalculationKind::WeakComponents;
  calculation.input_stamp = {"g", "4"};
  calculation.input_subset_revision = "3";
  calculation.scope = "visible";
  calculation.node_count = 5;
  calculation.edge_count = 6;
  calculation.status = "ready";
  calculation.elapsed_ms = kNan;
  calculation.semantics = "s";
  EXPECT_EQ(
      text_of([&](json::JsonWriter& w) { return wire_write_calculation_meta(w, calculation); }),
      R"({"id":"calc-1-2","kind":"weak-components","input_stamp":{"generation":"g","revision":"4"},)"
      R"("input_subset_revision":"3","scope":"visible","node_count":5,"edge_count":6,"fields":[],)"
      R"("status":"ready","elapsed_ms":null,"semantics":"s"})");
  // The same record is reused with three members changed, so only the substrings around them are
  // compared; the check above holds the full text.
  calculation.kind = CalculationKind::Degree;
  calculation.elapsed_ms = 1.5;
  calculation.fields = {{FieldRef::derived("calc-1-2", "degree"), "Degree", "int64"}};
  const std::string with_fields =
      text_of([&](json::JsonWriter& w) { return wire_write_calculation_meta(w, calculation); });
  EXPECT_NE(with_fields.find(R"("kind":"degree")"), std::string::npos);
  EXPECT_NE(with_fields.find(R"("fields":[{"field":{"kind":"derived","calculation_id":"calc-1-2",)"
                             R"("column":"degree"},"label":"Degree","value_type":"int64"}],)"
                             R"("status":"ready","elapsed_ms":1.5,)"),
            std::string::npos);
}

TEST(WireViewRecords, CalculatedColumnsCountInKeyAndNumericNodeOrder) {
  DerivedColumnValues columns;
  // Inserted before calc-a and expected after it, so the output order can't come from insertion.
  columns[{"calc-b", "x"}].text = "t";
  DerivedColumn& degree = columns[{"calc-a", "degree"}];
  degree.text = "int64";
  // Node 10 goes in before node 2, yet 2 must come first. The keys print as strings but sort as
  // numbers; sorted as text, "10" would precede "2".
  degree.values[10] = TypedValue::int64("1");
  degree.values[2] = TypedValue::null();
  EXPECT_EQ(
      text_of([&](json::JsonWriter& w) { return wire_write_calculated_columns(w, columns); }),
      R"([[["calc-a","degree"],"int64",{"2":{"type":"null"},"10":{"type":"int64","value":"1"}}],)"
      R"([["calc-b","x"],"t",{}]])");
  EXPECT_EQ(text_of([](json::JsonWriter& w) { return wire_write_calculated_columns(w, {}); }),
            "[]");
}

TEST(WireViewRecords, HistoryAndSavedViewHaveTheirExactForms) {
  EXPECT_EQ(text_of([](json::JsonWriter& w) { return wire_write_recovery_history(w, {}); }),
            R"({"entries":[],"oldest_available":null,"evicted_count":"0"})");

  // Only the action's kind is set, so the expected text shows the form of an almost empty action:
  // unset members print as null and query_truncated as false.
  HistoryEntry entry;
  entry.id = "41";
  entry.before = {"g", "41"};
  entry.after = {"g", "42"};
  entry.action.kind = "expand";
  EXPECT_EQ(text_of([&](json::JsonWriter& w) { return wire_write_history_entry(w, entry); }),
            R"({"id":"41","before":{"generation":"g","revision":"41"},)"
            R"("after":{"generation":"g","revision":"42"},"action":{"kind":"expand","label":null,)"
            R"("target":null,"node_type":null,"relationship":null,"direction":null,"query":null,)"
            R"("query_truncated":false,"nodes":null,"relations":null}})");

  HistoryAction full;
  full.kind = "query";
  full.label = "Q";
  full.target = ViewReference::type("T");
  full.node_type = "T";
  full.relationship = "R";
  full.direction = "out";
  full.query = "MATCH";
  full.query_truncated = true;
  // The three values are returned, total and truncated. Relations stay unset, so a present bound
  // and an absent one appear side by side.
  full.nodes = BoundInfo{1, 2, true};
  EXPECT_EQ(text_of([&](json::JsonWriter& w) { return wire_write_history_action(w, full); }),
            R"({"kind":"query","label":"Q","target":{"kind":"type","name":"T"},"node_type":"T",)"
            R"("relationship":"R","direction":"out","query":"MATCH","query_truncated":true,)"
            R"("nodes":{"returned":1,"total":2,"truncated":true},"relations":null})");

  // The entry's own text is pinned above, so only the two ends of the listing are checked here:
  // the entries come first, and oldest_available and evicted_count close it.
  const HistoryListing listing{{entry}, "41", "3"};
  const std::string listed =
      text_of([&](json::JsonWriter& w) { return wire_write_recovery_history(w, listing); });
  EXPECT_TRUE(listed.starts_with(R"({"entries":[{"id":"41",)")) << listed;
  EXPECT_TRUE(
      listed.ends_with(R"("relations":null}}],"oldest_available":"41","evicted_count":"3"})"))
      << listed;

  EXPECT_EQ(text_of([](json::JsonWriter& w) { return wire_write_saved_view(w, std::nullopt); }),
            "null");
  // The initializer runs name, storage, content revision, selected, dirty, while the text puts
  // storage first and selected last; the two orders are independent.
  const SavedViewMarker marker{
      "mine", SavedViewStorage::Durable, "7", {ViewReference::node({"g", 4})}, false};
  EXPECT_EQ(text_of([&](json::JsonWriter& w) { return wire_write_saved_view(w, marker); }),
            R"({"storage":"durable","name":"mine","content_revision":"7","dirty":false,)"
            R"("selected":[{"kind":"node","handle":{"generation":"g","node_id":4}}]})");
}

TEST(WireViewRecords, ACheckpointCountsItsTwelveParts) {
  HistoryCheckpoint checkpoint;
  // Each entry prints as a pair of its position and its content, here 0, 1 and 2. A type or node
  // is an object under its kind's name, whereas a tombstone has nothing to carry and is a bare
  // string. It still takes up position 2, which matters because edges name slots by number.
  checkpoint.slots.entries = {SlotEntry{SlotEntry::Type{"T"}},
                              SlotEntry{SlotEntry::Node{"T", "n", 9}},
                              SlotEntry{SlotEntry::Tombstone{}}};
  // Edge 3 runs from slot 1 to slot 1, the node entry above, so it is a loop that needs no second
  // node.
  checkpoint.slots.edges = {ViewEdge{3, 1, 1, "R", false}};
  checkpoint.caption_by = "name";
  // The checkpoint is an array without keys, so a part is known only by its position: slots first,
  // edges second, the caption fifth. Unset parts must hold their place as [] or null, or the ones
  // behind them would shift.
  EXPECT_EQ(
      text_of([&](json::JsonWriter& w) { return wire_write_history_checkpoint(w, checkpoint); }),
      R"([[[0,{"Type":{"name":"T"}}],[1,{"Node":{"node_id":9,"node_type":"T","title":"n"}}],)"
      R"([2,"Tombstone"]],[{"edge_id":3,"source_slot":1,"target_slot":1,"name":"R","meta":false}],)"
      R"([],{"protocol_version":10,"color_by":null,"size_by":null,"color_field":null,)"
      R"("size_field":null},"name",{"label_density":1.0,"prioritize_selected_labels":true,)"
      R"("prioritize_hovered_labels":false,"edge_opacity":1.0,"node_size_min":4.0,)"
      R"("node_size_max":22.0,"legend_visible":true},[],[],null,null,[],[]])");
}

TEST(WireViewRecords, TheSnapshotListsItsMembersInOrder) {
  SharedSnapshotMeta snapshot;
  const std::string text =
      text_of([&](json::JsonWriter& w) { return wire_write_shared_snapshot_meta(w, snapshot); });
  // The eighteen top-level members in the order they are written; a member added to the writer is
  // covered once it has its spot in this list.
  const char* keys[] = {"stamp",      "topology_revision", "subset_revision",    "content_revision",
                        "saved_view", "history",           "presentation",       "slice",
                        "subset",     "appearance",        "appearance_mapping", "calculations",
                        "caption_by", "highlighted",       "selected",           "layout_kernel",
                        "layout",     "last_slice"};
  std::size_t at = 0;
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    // A key is sought from the previous match onwards, which turns a row of lookups into an order
    // check. The closing quote and colon keep "layout" from matching layout_kernel. Nested records
    // may use the same names, so a match shows the order of appearance and not the depth at which
    // a key stands.
    const std::size_t found = text.find(std::string("\"") + key + "\":", at);
    ASSERT_NE(found, std::string::npos);
    at = found;
  }
  EXPECT_NE(text.find(R"("saved_view":null,"history":{"entries":[],"oldest_available":null,)"
                      R"("evicted_count":"0"},"presentation":{)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("caption_by":null,"highlighted":[],"selected":[],)"
                      R"("layout_kernel":"simulation","layout":null,"last_slice":null})"),
            std::string::npos);
}

// Random records over the bytes and numbers that change lengths.
class RandomViewRecords {
 public:
  // The engine yields the same numbers for a seed everywhere, so a failing seed can be replayed.
  // The methods share this one engine, which means that one more draw shifts the records after it.
  // Function arguments, as in derived(text(), text()), may be drawn in either order, so the
  // records themselves can differ between compilers.
  explicit RandomViewRecords(std::uint64_t seed) : rng_(seed) {}

  std::string text() {
    // The pieces mix bytes that grow when written with bytes that don't: \x01 goes from one byte
    // to six, while é takes two bytes and stays as it is. Drawing these two gives three raw bytes
    // and eight written ones. Zero to five pieces are joined, so the empty string turns up too,
    // and the 9 in pick(9) has to match the number of pieces.
    static const std::string pieces[] = {"a", "\"", "\\", "\x01", "\t", "é", "€", "\x1f", " "};
    std::string out;
    for (int i = pick(6); i > 0; --i) out += pieces[pick(9)];
    return out;
  }
  std::optional<std::string> maybe_text() {
    if (pick(2) == 0) return std::nullopt;
    return text();
  }
  std::uint32_t u32() { return static_cast<std::uint32_t>(rng_()); }
  float f32() {
    // A third each of NaN, arbitrary bit patterns and plain tenths. The bit patterns reach
    // infinities, subnormals and very large numbers, while the tenths run from 0.0 to 9.9 and give
    // short forms; a pick of 40 is 4.0.
    switch (pick(3)) {
      case 0:
        return kNanF;
      case 1:
        return std::bit_cast<float>(u32());
      default:
        return static_cast<float>(pick(100)) / 10.0f;
    }
  }
  // On average two draws in three are any 64-bit pattern, so long exponents and further NaNs
  // occur.
  double f64() { return pick(3) == 0 ? kNan : std::bit_cast<double>(rng_()); }

  TypedValue typed(int depth = 0) {
    // Lists and maps sit at 6 and 7, so narrowing the pick to six choices once depth passes 2
    // leaves the kinds that don't nest and ends the recursion. A list in a list in a list holds
    // elements of depth 3, which can't nest further. A new plain kind has to go in front of these
    // two, with both numbers raised.
    switch (pick(depth > 2 ? 6 : 8)) {
      case 0:
        return TypedValue::int64(std::to_string(static_cast<std::int64_t>(rng_())));
      case 1:
        return TypedValue::float64(f64());
      case 2:
        return TypedValue::string(text());
      case 3:
        return TypedValue::null();
      case 4:
        return TypedValue::point(f64(), f64());
      case 5:
        return TypedValue::duration(static_cast<std::int32_t>(u32()), 1, "-3");
      case 6: {
        std::vector<TypedValue> items;
        for (int i = pick(3); i > 0; --i) items.push_back(typed(depth + 1));
        return TypedValue::list(std::move(items));
      }
      default: {
        std::vector<TypedValue::MapEntry> entries;
        for (int i = pick(3); i > 0; --i) entries.push_back({text(), typed(depth + 1)});
        return TypedValue::map(std::move(entries));
      }
    }
  }
  std::optional<TypedValue> maybe_typed() {
    if (pick(2) == 0) return std::nullopt;
    return typed();
  }
  FieldRef field() {
    return pick(2) == 0 ? FieldRef::property(text()) : FieldRef::derived(text(), text());
  }
  ViewReference reference() {
    return pick(2) == 0 ? ViewReference::type(text()) : ViewReference::node({text(), u32()});
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (int i = pick(4); i > 0; --i) out.push_back(text());
    return out;
  }

  SubsetFilter filter() {
    // The default case below keeps the predicate that {} creates, so about one filter in six goes
    // out without a drawn predicate.
    SubsetFilter filter{text(), pick(2) == 0, {}};
    switch (pick(6)) {
      case 0:
        filter.predicate.kind = SubsetPredicate::Type{texts()};
        break;
      case 1: {
        std::vector<TypedValue> values;
        for (int i = pick(3); i > 0; --i) values.push_back(typed());
        filter.predicate.kind =
            SubsetPredicate::Category{field(), values, pick(2) == 0, pick(2) == 0};
        break;
      }
      case 2:
        // Bounds may be of any kind that typed() draws, even a list or a map, since the test is
        // about written length and not about whether a bound can be ordered.
        filter.predicate.kind = SubsetPredicate::NumericRange{field(), maybe_typed(), maybe_typed(),
                                                              pick(2) == 0, pick(2) == 0};
        break;
      case 3:
        filter.predicate.kind = SubsetPredicate::Missing{field(), pick(2) == 0, pick(2) == 0};
        break;
      case 4:
        filter.predicate.kind = SubsetPredicate::Relation{texts()};
        break;
      default:
        break;
    }
    return filter;
  }

  SubsetSnapshot subset() {
    SubsetSnapshot s;
    for (int i = pick(3); i > 0; --i) s.predicates.push_back(filter());
    for (int i = pick(3); i > 0; --i) s.visible_nodes.push_back({text(), u32()});
    for (int i = pick(3); i > 0; --i) s.visible_edge_ids.push_back(u32());
    // Counts are drawn apart from the lists above and need not match their sizes. The records have
    // to be writable, not consistent.
    s.counts = {u32(), u32(), u32(), u32()};
    for (int i = pick(3); i > 0; --i) {
      // Filled by position: id, scope, the five node counts from input to unavailable, min, max,
      // categories, other values. The categories start empty and are added next.
      SubsetDistribution d{text(), text(),        u32(),         u32(), u32(), u32(),
                           u32(),  maybe_typed(), maybe_typed(), {},    u32()};
      for (int j = pick(3); j > 0; --j) d.categories.push_back({typed(), u32()});
      s.distributions.push_back(std::move(d));
    }
    return s;
  }

  std::optional<ChannelValueState> state() {
    if (pick(2) == 0) return std::nullopt;
    // Relies on 0 to 5 all being values of the enum; change the 6 along with the enumerators.
    return static_cast<ChannelValueState>(pick(6));
  }
  AppearanceMapping mapping() {
    AppearanceMapping m;
    m.scope = text();
    for (int i = pick(3); i > 0; --i) {
      // Colour and radius start absent and are each set half the time. As f32 also gives NaN, a
      // node can have no radius, one that prints as null, or a number.
      AppearanceNode node{{text(), u32()}, std::nullopt, std::nullopt, state(), state()};
      if (pick(2) == 0) node.color = Rgba{f32(), f32(), f32(), f32()};
      if (pick(2) == 0) node.radius = f32();
      m.nodes.push_back(node);
    }
    for (int i = pick(3); i > 0; --i) {
      m.categories.push_back({typed(), Rgba{f32(), f32(), f32(), f32()}, u32()});
    }
    m.other_categories = u32();
    m.size_min = maybe_typed();
    m.size_max = maybe_typed();
    return m;
  }
  Appearance appearance() {
    Appearance a;
    a.color_by = maybe_text();
    a.size_by = maybe_text();
    if (pick(2) == 0) a.color_field = field();
    if (pick(2) == 0) a.size_field = field();
    return a;
  }
  CalculationMeta calculation() {
    CalculationMeta c;
    c.id = text();
    c.kind = pick(2) == 0 ? CalculationKind::Degree : CalculationKind::WeakComponents;
    c.input_stamp = {text(), std::to_string(rng_())};
    c.input_subset_revision = std::to_string(rng_());
    c.scope = text();
    c.node_count = u32();
    c.edge_count = u32();
    for (int i = pick(3); i > 0; --i) c.fields.push_back({field(), text(), text()});
    c.status = text();
    c.elapsed_ms = f64();
    c.semantics = text();
    return c;
  }
  DerivedColumnValues derived() {
    DerivedColumnValues columns;
    for (int i = pick(3); i > 0; --i) {
      // Two equal key pairs lead to the same column, whose text is then replaced and whose values
      // are joined, so there can be fewer columns than rounds of the loop.
      DerivedColumn& column = columns[{text(), text()}];
      column.text = text();
      // The assignment draws the value before the node id, since the right-hand side is evaluated
      // first.
      for (int j = pick(4); j > 0; --j) column.values[u32()] = typed();
    }
    return columns;
  }
  HistoryAction action() {
    HistoryAction a;
    a.kind = text();
    a.label = maybe_text();
    if (pick(2) == 0) a.target = reference();
    a.node_type = maybe_text();
    a.relationship = maybe_text();
    a.direction = maybe_text();
    a.query = maybe_text();
    a.query_truncated = pick(2) == 0;
    // The numbers are independent, so returned may exceed total, which the writer must spell out
    // all the same.
    if (pick(2) == 0) a.nodes = BoundInfo{u32(), u32(), pick(2) == 0};
    if (pick(2) == 0) a.relations = BoundInfo{u32(), u32(), pick(2) == 0};
    return a;
  }
  HistoryListing listing() {
    HistoryListing l;
    for (int i = pick(3); i > 0; --i) {
      l.entries.push_back({text(), {text(), "1"}, {text(), "2"}, action()});
    }
    l.oldest_available = maybe_text();
    l.evicted_count = std::to_string(rng_());
    return l;
  }
  std::optional<SavedViewMarker> marker() {
    if (pick(2) == 0) return std::nullopt;
    SavedViewMarker m{text(),
                      pick(2) == 0 ? SavedViewStorage::Durable : SavedViewStorage::Session,
                      std::to_string(rng_()),
                      {},
                      pick(2) == 0};
    for (int i = pick(3); i > 0; --i) m.selected.push_back(reference());
    return m;
  }
  HistoryCheckpoint checkpoint() {
    HistoryCheckpoint c;
    for (int i = pick(5); i > 0; --i) {
      switch (pick(3)) {
        case 0:
          c.slots.entries.push_back(SlotEntry{SlotEntry::Type{text()}});
          break;
        case 1:
          c.slots.entries.push_back(SlotEntry{SlotEntry::Node{text(), text(), u32()}});
          break;
        default:
          c.slots.entries.push_back(SlotEntry{SlotEntry::Tombstone{}});
      }
    }
    for (int i = pick(3); i > 0; --i) {
      // Slot numbers are any 32-bit value and need not point at a slot drawn above. An edge
      // without an id covers the optional edge_id; writing std::optional(u32()) gives both
      // branches of the conditional a common type.
      c.slots.edges.push_back(ViewEdge{pick(2) == 0 ? std::optional(u32()) : std::nullopt, u32(),
                                       u32(), text(), pick(2) == 0});
    }
    for (int i = pick(3); i > 0; --i) c.subset_filters.push_back(filter());
    c.appearance = appearance();
    c.caption_by = maybe_text();
    // By position: label density, the two label priorities, edge opacity, smallest and largest
    // node size, legend. The drawn floats may be NaN or infinite, and the smallest size may exceed
    // the largest.
    c.presentation = {f32(), true, false, f32(), f32(), f32(), true};
    for (int i = pick(3); i > 0; --i) c.highlighted.push_back(reference());
    for (int i = pick(3); i > 0; --i) c.selected.push_back(reference());
    if (pick(2) == 0) c.layout = ServerLayout{LayoutMeta{}, {f32(), f32()}};
    if (pick(2) == 0) c.last_slice = LastSlice{MutationKind::Query, {}, {}, maybe_text()};
    c.derived = derived();
    for (int i = pick(3); i > 0; --i) c.calculations.push_back(calculation());
    return c;
  }
  SharedSnapshotMeta snapshot() {
    SharedSnapshotMeta s;
    s.stamp = {text(), std::to_string(rng_())};
    s.topology_revision = std::to_string(rng_());
    s.subset_revision = "0";
    // The largest unsigned 64-bit value, twenty digits, next to the one-digit 0 above: the longest
    // and the shortest revision text.
    s.content_revision = "18446744073709551615";
    s.saved_view = marker();
    s.history = listing();
    // Nodes are made with defaults first, then only title and key are filled in. The rest of the
    // slice keeps its defaults, as do highlighted and the presentation.
    s.slice.nodes.resize(static_cast<std::size_t>(pick(3)));
    for (SliceNode& node : s.slice.nodes) {
      node.title = text();
      node.typed_key = RecordCell::value(typed());
    }
    s.subset = subset();
    s.appearance = appearance();
    s.appearance_mapping = mapping();
    for (int i = pick(3); i > 0; --i) s.calculations.push_back(calculation());
    s.caption_by = maybe_text();
    for (int i = pick(3); i > 0; --i) s.selected.push_back(reference());
    if (pick(2) == 0)
      s.layout =
          LayoutMeta{10, LayoutKernel::Auto, LayoutKernel::Force, u32(), u32(), u32(), f64()};
    if (pick(2) == 0) s.last_slice = LastSlice{MutationKind::Collapse, {}, {}, maybe_text()};
    return s;
  }

 private:
  // Gives 0 to n - 1, so n must be at least 1. The plain remainder makes the same choice with
  // every standard library, which std::uniform_int_distribution does not promise; its slight bias
  // doesn't matter for such small n.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

  std::mt19937_64 rng_;
};

TEST(WireViewRecords, EveryRecordCountsWhatItWritesOnATable) {
  // A fixed seed gives the table one set of drawn records. They live outside the table because its
  // lambdas capture them by reference, and they must outlast the loop.
  RandomViewRecords some(7);
  const SubsetSnapshot subset = some.subset();
  const AppearanceMapping mapping = some.mapping();
  const CalculationMeta calculation = some.calculation();
  const HistoryListing listing = some.listing();
  const HistoryCheckpoint checkpoint = some.checkpoint();
  const SharedSnapshotMeta snapshot = some.snapshot();
  // Built by hand, since a drawn marker may be absent and this row is about the object form.
  const SavedViewMarker marker{"n\"", SavedViewStorage::Session, "1", {}, true};
  const std::vector<RecordCell> cells = {RecordCell::missing(), RecordCell::truncated("p\x01", "r"),
                                         RecordCell::value(TypedValue::float64(kNan))};
  struct Case {
    std::string name;
    Write write;
  };
  const Case cases[] = {
      {"filter",
       [&](json::JsonWriter& w) {
         return wire_write_subset_filter(
             w, {"\"",
                 true,
                 {SubsetPredicate::NumericRange{FieldRef::property("\x01"), std::nullopt,
                                                TypedValue::float64(kNan), true, true}}});
       }},
      {"empty subset", [](json::JsonWriter& w) { return wire_write_subset_snapshot(w, {}); }},
      {"subset", [&](json::JsonWriter& w) { return wire_write_subset_snapshot(w, subset); }},
      {"appearance",
       [](json::JsonWriter& w) {
         return wire_write_appearance(w, appearance_settings_new("c\"", std::nullopt));
       }},
      {"mapping", [&](json::JsonWriter& w) { return wire_write_appearance_mapping(w, mapping); }},
      {"calculation",
       [&](json::JsonWriter& w) { return wire_write_calculation_meta(w, calculation); }},
      {"calculated columns",
       [&](json::JsonWriter& w) { return wire_write_calculated_columns(w, checkpoint.derived); }},
      {"record cells", [&](json::JsonWriter& w) { return wire_write_record_cells(w, cells); }},
      {"empty record cells", [](json::JsonWriter& w) { return wire_write_record_cells(w, {}); }},
      {"history", [&](json::JsonWriter& w) { return wire_write_recovery_history(w, listing); }},
      {"empty history", [](json::JsonWriter& w) { return wire_write_recovery_history(w, {}); }},
      {"saved view", [&](json::JsonWriter& w) { return wire_write_saved_view(w, marker); }},
      {"checkpoint",
       [&](json::JsonWriter& w) { return wire_write_history_checkpoint(w, checkpoint); }},
      {"empty checkpoint",
       [](json::JsonWriter& w) { return wire_write_history_checkpoint(w, {}); }},
      {"snapshot",
       [&](json::JsonWriter& w) { return wire_write_shared_snapshot_meta(w, snapshot); }},
      {"members of a record",
       [&](json::JsonWriter& w) -> json::WriteStatus {
         // Calls the helpers that write a key with its value, which need an open object around
         // them. A single run over many of them also checks that the commas between members are
         // counted.
         TARNEL_TRY_VOID(w.begin_object());
         TARNEL_TRY_VOID(wire_write_field_subset(w, subset));
         TARNEL_TRY_VOID(wire_write_field_predicates(w, subset.predicates));
         TARNEL_TRY_VOID(wire_write_field_distributions(w, subset.distributions));
         TARNEL_TRY_VOID(wire_write_field_appearance(w, {}));
         TARNEL_TRY_VOID(wire_write_field_appearance_mapping(w, mapping));
         TARNEL_TRY_VOID(wire_write_field_presentation(w, {}));
         TARNEL_TRY_VOID(wire_write_field_calculations(w, std::vector{calculation}));
         TARNEL_TRY_VOID(wire_write_field_calculation_fields(w, calculation.fields));
         TARNEL_TRY_VOID(wire_write_field_history(w, listing));
         TARNEL_TRY_VOID(wire_write_field_saved_view(w, std::nullopt));
         // The list writers give a bare array, so the key has to be written by hand first; an
         // array straight after the previous member would not be valid JSON.
         TARNEL_TRY_VOID(w.key("references"));
         TARNEL_TRY_VOID(wire_write_reference_list(w, checkpoint.selected));
         TARNEL_TRY_VOID(w.key("calculation_list"));
         TARNEL_TRY_VOID(wire_write_calculation_list(w, checkpoint.calculations));
         TARNEL_TRY_VOID(wire_write_field_snapshot(w, snapshot));
         return w.end_object();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_twins_agree(c.write);
  }
}

TEST(WireViewRecords, SeededRandomRecordsCountWhatTheyWrite) {
  // The records of a round come from one generator, so to replay a failure build it with the seed
  // from the trace and draw the records in this same order; the last one depends on all the draws
  // before it.
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    RandomViewRecords random(seed);
    const SubsetFilter filter = random.filter();
    expect_twins_agree([&](json::JsonWriter& w) { return wire_write_subset_filter(w, filter); });
    const SubsetSnapshot subset = random.subset();
    expect_twins_agree([&](json::JsonWriter& w) { return wire_write_subset_snapshot(w, subset); });
    const AppearanceMapping mapping = random.mapping();
    expect_twins_agree(
        [&](json::JsonWriter& w) { return wire_write_appearance_mapping(w, mapping); });
    const Appearance appearance = random.appearance();
    expect_twins_agree([&](json::JsonWriter& w) { return wire_write_appearance(w, appearance); });
    const CalculationMeta calculation = random.calculation();
    expect_twins_agree(
        [&](json::JsonWriter& w) { return wire_write_calculation_meta(w, calculation); });
    const HistoryListing listing = random.listing();
    expect_twins_agree(
        [&](json::JsonWriter& w) { return wire_write_recovery_history(w, listing); });
    // Passed on as an optional, so rounds without a marker check the bare null: four bytes, for
    // which a limit of 4 fits and 3 is refused.
    const std::optional<SavedViewMarker> marker = random.marker();
    expect_twins_agree([&](json::JsonWriter& w) { return wire_write_saved_view(w, marker); });
    const HistoryCheckpoint checkpoint = random.checkpoint();
    expect_twins_agree(
        [&](json::JsonWriter& w) { return wire_write_history_checkpoint(w, checkpoint); });
    // Drawn last and built largely from the same parts as the records above, so a failure here
    // alone points to the snapshot's own members or the separators between them.
    const SharedSnapshotMeta snapshot = random.snapshot();
    expect_twins_agree(
        [&](json::JsonWriter& w) { return wire_write_shared_snapshot_meta(w, snapshot); });
  }
}

}  // namespace
}  // namespace wire_view_records_tests
}  // namespace tarnel::visual
