// The borrowing read of a disk edge's property answers what the copying read answers, for stored
// entries short and long, repeated equal entries, added and cleared lists, deleted edges and
// missing keys, in any order of reads.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/storage/disk/disk_inserts.h"
#include "engine/graph/storage/disk/disk_records.h"
#include "engine/graph/storage/disk/edge_property_store.h"
#include "tests/engine/graph/storage/disk/disk_write_test_graph.h"

namespace tarnel::engine {
namespace edge_property_borrowed_tests {
namespace {

using testing::kKnows;
using testing::kPerson;
using testing::kWeight;

const InternedKey kNote = InternedKey::of("note");
const InternedKey kMissing = InternedKey::of("missing");

std::string entry(const std::vector<std::pair<std::string, Value>>& pairs) {
  fixtures::CompactWriter w;
  w.count(pairs.size());
  for (const auto& [name, value] : pairs) w.str(name).value(value);
  return w.take();
}

// Seven edges 0→1: two equal short entries, a long entry, an entry with the key twice (the first
// counts), an empty entry, a text entry and a short entry.
fixtures::DiskGraphDir edges_dir() {
  fixtures::DiskGraphDir dir;
  dir.arrays = fixtures::build_csr({{kPerson, 0, 1}, {kPerson, 1, 1}},
                                   {{0, 1, kKnows},
                                    {0, 1, kKnows},
                                    {0, 1, kKnows},
                                    {0, 1, kKnows},
                                    {0, 1, kKnows},
                                    {0, 1, kKnows},
                                    {0, 1, kKnows}},
                                   false);
  const std::string long_text(400, 'x');
  dir.edge_property_entries = {
      entry({{"w", Value::int64(5)}}),
      entry({{"w", Value::int64(5)}}),
      entry({{"note", Value::string(long_text)}, {"w", Value::int64(9)}}),
      entry({{"w", Value::int64(1)}, {"w", Value::int64(2)}}),
      "",
      entry({{"note", Value::string("short")}}),
      entry({{"w", Value::int64(3)}}),
  };
  return dir;
}

std::string text(const Value& v) { return format_value(v, kTimestampFormatSeconds); }
std::string shown(const Value* v) { return v ? text(*v) : "none"; }
std::string shown(const std::optional<Value>& v) { return v ? text(*v) : "none"; }

TEST(DiskEdgePropertyBorrowed, AnswersAsTheCopyingReadInAnyOrder) {
  fixtures::FixtureDir fx;
  auto g = testing::open_people(fx, edges_dir());
  ASSERT_TRUE(g);
  // Edge 7 added with its own list, edge 1's list replaced, edge 5's cleared, edge 6 deleted.
  DiskEdgeData added;
  added.connection_type = kKnows;
  added.properties.emplace_back(kNote, Value::string("added"));
  auto seven = disk_insert_edge(*g, 0, 1, std::move(added));
  ASSERT_TRUE(seven.has_value()) << seven.error().message;
  ASSERT_EQ(*seven, 7u);
  edge_property_set(g->edge_properties, 1, {{kWeight, Value::int64(77)}});
  edge_property_clear(g->edge_properties, 5);
  g->deleted_edges.insert(6);

  // Forward, backward and interleaved with another key, so the thread's memory of the last
  // entry is met, missed and overwritten between reads.
  std::vector<std::pair<std::uint32_t, InternedKey>> reads;
  for (std::uint32_t e = 0; e <= 8; ++e) {
    for (const InternedKey key : {kWeight, kNote, kMissing}) reads.emplace_back(e, key);
  }
  for (std::uint32_t e = 9; e-- > 0;) reads.emplace_back(e, kWeight);
  for (std::uint32_t e = 0; e <= 8; ++e) reads.emplace_back(e % 2 == 0 ? e : 8 - e, kNote);
  for (const auto& [edge, key] : reads) {
    SCOPED_TRACE("edge " + std::to_string(edge) + " key " + std::to_string(key.value()));
    const std::optional<Value> copied = disk_edge_property_if_live(*g, edge, key);
    const Value* borrowed = disk_edge_property_borrowed_if_live(*g, edge, key);
    EXPECT_EQ(shown(borrowed), shown(copied));
  }

  // Values that the cases above must have met.
  EXPECT_EQ(shown(disk_edge_property_borrowed_if_live(*g, 0, kWeight)), "5");
  EXPECT_EQ(shown(disk_edge_property_borrowed_if_live(*g, 1, kWeight)), "77");
  EXPECT_EQ(shown(disk_edge_property_borrowed_if_live(*g, 2, kNote)),
            text(Value::string(std::string(400, 'x'))));
  EXPECT_EQ(shown(disk_edge_property_borrowed_if_live(*g, 3, kWeight)), "1");
  EXPECT_EQ(shown(disk_edge_property_borrowed_if_live(*g, 5, kNote)), "none");
  EXPECT_EQ(shown(disk_edge_property_borrowed_if_live(*g, 6, kWeight)), "none");
  EXPECT_EQ(shown(disk_edge_property_borrowed_if_live(*g, 7, kNote)), text(Value::string("added")));
}

}  // namespace
}  // namespace edge_property_borrowed_tests
}  // namespace tarnel::engine
