// A bookmark at the rule bounds (5,000 durable members, 20,000 relations, one frozen column with a
// value for every member) written into the saved view's value tree, and that tree decoded back into
// the typed document (form and types; the rule check is the viewer core's and is timed there).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "visual-cli/views/bookmark_codec.h"

namespace tarnel::server {
namespace bookmark_codec_bench {
namespace {

using visual::Bookmark;
using visual::BookmarkMember;
using visual::TypedValue;

constexpr std::uint32_t kMembers = 5000;
constexpr std::uint32_t kRelations = 20000;

Bookmark bounded_bookmark() {
  Bookmark b;
  b.source = visual::BookmarkSource{visual::BookmarkSource::Durable{visual::SourceFingerprint{
      "/graphs/g.trn", visual::SourceKind::File, "0.17.7", std::string(64, 'f')}}};
  visual::BookmarkDerivedField degree{"c1", "degree", "3", {}};
  for (std::uint32_t i = 0; i < kMembers; ++i) {
    const BookmarkMember member{
        BookmarkMember::Key{"Person", TypedValue::string("person-" + std::to_string(i))}};
    b.members.push_back(member);
    degree.values.emplace_back(member, TypedValue::int64(std::to_string(i % 97)));
    b.layout.positions.push_back(visual::BookmarkPosition{visual::BookmarkReference::member(i),
                                                          0.1f * static_cast<float>(i),
                                                          -0.3f * static_cast<float>(i)});
  }
  for (std::uint32_t i = 0; i < kRelations; ++i) {
    b.relations.push_back(visual::BookmarkRelation{i, i % kMembers, (i * 7 + 1) % kMembers, "KNOWS",
                                                   std::string(64, 'a')});
  }
  b.derived.push_back(std::move(degree));
  b.calculations = std::vector<visual::CalculationMeta>{visual::CalculationMeta{
      "c1",
      visual::CalculationKind::Degree,
      visual::RevisionStamp{"g", "7"},
      "3",
      "visible",
      kMembers,
      kRelations,
      {visual::CalculationField{visual::FieldRef::derived("c1", "degree"), "Degree", "int64"}},
      "ready",
      12.5,
      "edges per node"}};
  b.channels = visual::BookmarkChannels{};
  return b;
}

void BM_WriteBookmarkTree(benchmark::State& state) {
  const Bookmark b = bounded_bookmark();
  for (auto _ : state) benchmark::DoNotOptimize(serialize_bookmark_to_value(b));
}
BENCHMARK(BM_WriteBookmarkTree)->Unit(benchmark::kMillisecond);

void BM_DecodeBookmarkTree(benchmark::State& state) {
  const engine::json::Value tree = serialize_bookmark_to_value(bounded_bookmark());
  for (auto _ : state) {
    auto decoded = decode_bookmark_document(tree);
    if (!decoded) state.SkipWithError(decoded.error().text().c_str());
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodeBookmarkTree)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bookmark_codec_bench
}  // namespace tarnel::server
