// Reading and writing throughput of the JSON layer on a generated document of records.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "engine/base/json/reader.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/writer.h"

namespace bench_json {

namespace json = tarnel::engine::json;

struct Row {
  std::string name;
  std::uint32_t id = 0;
  double weight = 0;
  std::vector<std::string> tags;
  bool flag = false;
};

// An unqualified call with json::Tag<Row> finds this by argument-dependent lookup because Row is
// in the same namespace, so the two have to move together. The record is static because a
// reference to it is returned.
inline const json::Record<Row>& json_record(json::Tag<Row>) {
  static const auto r = json::Record<Row>("Row")
                            .required("name", &Row::name)
                            .required("id", &Row::id)
                            .defaulted("weight", &Row::weight)
                            .defaulted("tags", &Row::tags)
                            .defaulted("flag", &Row::flag);
  return r;
}

std::string make_document(std::size_t rows) {
  std::string text = "[";
  for (std::size_t i = 0; i < rows; ++i) {
    if (i > 0) text += ',';
    // The raw literals keep their backslashes, so the name and the second tag contain JSON escapes
    // that a reader has to undo. std::to_string prints six decimals: row 2 gets the name "node
    // \"number\" 2", id 2 and weight 0.740000. All five fields are written, so no default of Row
    // is needed while decoding.
    text += R"({"name":"node \"number\" )" + std::to_string(i) + R"(","id":)" + std::to_string(i) +
            R"(,"weight":)" + std::to_string(static_cast<double>(i) * 0.37) +
            R"(,"tags":["alpha","beta\n"],"flag":true})";
  }
  return text + "]";
}

const std::string& document() {
  static const std::string text = make_document(10000);
  return text;
}

void BM_ParseValueTree(benchmark::State& state) {
  for (auto _ : state) {
    auto v = json::parse_value(document());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_ParseValueTree);

void BM_DecodeRecordsFromText(benchmark::State& state) {
  for (auto _ : state) {
    auto rows = json::decode_text<std::vector<Row>>(document());
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_DecodeRecordsFromText);

void BM_WriteValueTree(benchmark::State& state) {
  // Parsed ahead of the loop so that only writing is timed. The result is dereferenced directly,
  // so make_document has to keep producing valid JSON.
  const json::Value tree = *json::parse_value(document());
  for (auto _ : state) {
    std::string text = json::to_json_text(tree);
    benchmark::DoNotOptimize(text);
  }
  // The rate is based on the size of the source document, not of the text just written, whose
  // length may differ. BM_CountValueTree uses the same basis and the same tree, so the two rates
  // can be set side by side.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_WriteValueTree);

void BM_CountValueTree(benchmark::State& state) {
  const json::Value tree = *json::parse_value(document());
  for (auto _ : state) {
    auto n = json::measure_json(1ull << 40, [&](json::JsonWriter& w) { return w.value(tree); });
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_CountValueTree);

}  // namespace bench_json
