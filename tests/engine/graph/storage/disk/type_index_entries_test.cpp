/*
 * Builds type indexes that mix in-memory node lists with lists read from a type_indices.bin file
 * and checks what the entry listing returns. The helpers write a small file, load it and keep the
 * mapped part, and the test then lays live and removed types over it. Each returned entry is
 * turned into one line of text, so name, storage form, size and nodes are compared together.
 */
#include "engine/graph/storage/disk/type_index_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/disk_arrays.h"

namespace tarnel::engine {
namespace type_index_entries_tests {
namespace {

using fixtures::entry;

NodeChunk chunk(std::vector<std::uint32_t> v) {
  return std::make_shared<const std::vector<std::uint32_t>>(std::move(v));
}

// A type_indices.bin with Person {4, 9}, Place {1} and Thing {2, 3, 6}.
std::shared_ptr<const disk::MappedTypeIndex> mapped_index(const fixtures::FixtureDir& dir) {
  fixtures::TypeIndicesFile f;
  f.entries = {entry(1, {4, 9}), entry(2, {1}), entry(3, {2, 3, 6})};
  dir.write("type_indices.bin", fixtures::encode_type_indices(f));
  auto r = disk::load_type_indices(dir.path(), [](std::uint64_t key) {
    return std::optional<std::string>(key == 1 ? "Person" : key == 2 ? "Place" : "Thing");
  });
  EXPECT_TRUE(r.has_value() && r->has_value());
  // The wrapper index is dropped here and just its shared mapped part is kept, so that a test can
  // attach it to an index with live and removed types of its own.
  return type_index_over_mapped(std::move(**r)).mapped;
}

// "name form [nodes]" per entry.
std::vector<std::string> entry_texts(const std::vector<TypeIndexEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& [name, list] : entries) {
    std::string text(name);
    text += list.form() == TypeNodeList::Form::Mapped ? " mapped"
            : list.form() == TypeNodeList::Form::Flat ? " flat"
                                                      : " chunked";
    text += " " + std::to_string(list.size()) + ":";
    for (const std::uint32_t node : list) text += " " + std::to_string(node);
    out.push_back(std::move(text));
  }
  return out;
}

TEST(TypeIndexEntries, LiveEntriesFirstThenMappedOnesNotHiddenOrShadowed) {
  fixtures::FixtureDir dir;
  TypeIndex index;
  index.mapped = mapped_index(dir);
  index.live["City"] = {chunk({3, 5})};
  // Two chunks make this list report the chunked form, while City with its single chunk reports as
  // flat.
  index.live["Place"] = {chunk({7}), chunk({8, 11})};  // shadows the file's Place
  index.removed.insert("Person");                      // hides the file's Person
  const std::vector<std::string> texts = entry_texts(type_index_entries(index));
  ASSERT_EQ(texts.size(), 3u);
  // The order among live types is not relied on, so the first two texts are sorted before
  // comparing. The mapped entry is checked by position, which still proves that it comes after
  // them.
  std::vector<std::string> live(texts.begin(), texts.begin() + 2);
  std::sort(live.begin(), live.end());
  EXPECT_EQ(live, (std::vector<std::string>{"City flat 2: 3 5", "Place chunked 3: 7 8 11"}));
  EXPECT_EQ(texts[2], "Thing mapped 3: 2 3 6");
}

TEST(TypeIndexEntries, EmptyIndexHasNoEntries) {
  EXPECT_TRUE(type_index_entries(TypeIndex{}).empty());
}

}  // namespace
}  // namespace type_index_entries_tests
}  // namespace tarnel::engine
