// Our HNSW index against hnswlib, a widely used header-only HNSW library, on the same vectors in
// one process and one thread: build seconds, recall@10 against an exact scan, and queries per
// second at several ef, with the ratios (ours / hnswlib for speed, build hnswlib / ours).
//
//   hnsw_peer_bench [--n N] [--queries Q] [--dim D] [--m M] [--ef-construction E] [--runs R]
//                   [--build-runs B] [--sets random,clustered,text] [--text FILE]
//                   [--sums wide|narrow] [--answers FILE]
//
// Sets: `random` (uniform in [-1, 1]^D, Euclidean), `clustered` (100 Gaussian clusters of
// spread 0.1 around uniform centres, Euclidean), `text` (the Description fields of a Debian
// Packages-format file, e.g. `apt-cache dumpavail > FILE`, as TF-IDF vectors hashed into D
// buckets, cosine; skipped without --text). Queries are drawn like the data but are not in it.
//
// Both sides get the same M, ef_construction, ef and k = 10. The builds are timed in B rounds and
// each ef in R rounds, the two sides alternating which goes first, and the best round of each
// counts. The peer is used
// only through its public API (space, addPoint, setEf, searchKnn), from its own translation unit
// (hnsw_peer_side.cpp), which alone is compiled with TARNEL_HNSW_PEER_FLAGS (by default
// -mavx2 -mfma). Never part of the test command: run it by hand from the release build
// (build/release/bench/hnsw_peer_bench).
//
// After the builds it prints the heap each side holds with its vectors: ours as a loaded store
// holds it, first with the store keeping its own array beside the index's rows (a store whose
// index covers only some of its slots), then with the rows holding the store's one copy; the
// peer's index with its vectors. The searches read the store of the one copy.
//
// --answers FILE writes what our side built and answered, untimed: per set a digest of the
// neighbour lists, then per ef and query each (slot, distance bits) pair. Two builds of the tree
// answer alike exactly when their files are equal.

#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/engine/bench_support.h"
#include "bench/hnsw_peer/hnsw_peer_side.h"
#include "engine/datatypes/vector_metric.h"
#include "engine/datatypes/vector_similarity.h"
#include "engine/graph/indexes/embedding_store_vectors.h"
#include "engine/graph/indexes/hnsw_build.h"
#include "engine/graph/indexes/hnsw_search.h"

namespace hnsw_peer_bench {
namespace {

using tarnel::engine::HnswCandidate;
using tarnel::engine::HnswIndex;
using tarnel::engine::HnswVectorView;
namespace bench = tarnel::engine::bench;

constexpr std::size_t kTop = 10;
constexpr std::uint64_t kEfs[] = {10, 20, 40, 80, 160, 320};

struct Options {
  std::uint64_t n = 20'000;
  std::uint64_t queries = 200;
  std::uint64_t dim = 128;
  std::uint64_t m = 16;
  std::uint64_t ef_construction = 100;
  std::uint64_t runs = 5;
  std::uint64_t build_runs = 3;
  std::vector<std::string> sets = {"random", "clustered", "text"};
  std::string text_file;
  std::string answers_file;
};

struct DataSet {
  std::string name;
  std::uint8_t metric = tarnel::engine::kMetricEuclidean;
  std::uint64_t dim = 0;
  std::vector<float> data;     // n × dim
  std::vector<float> queries;  // queries × dim
  [[nodiscard]] std::uint64_t count() const { return data.size() / dim; }
  [[nodiscard]] std::uint64_t query_count() const { return queries.size() / dim; }
  [[nodiscard]] const float* row(std::uint64_t i) const { return data.data() + i * dim; }
  [[nodiscard]] const float* query(std::uint64_t i) const { return queries.data() + i * dim; }
};

double uniform(bench::Random& rng) {
  return static_cast<double>(rng.next() >> 11) * 0x1.0p-53 * 2.0 - 1.0;
}

double gaussian(bench::Random& rng) {
  // Box-Muller; u1 is kept away from 0.
  const double u1 = (static_cast<double>(rng.next() >> 11) + 1.0) * 0x1.0p-53;
  const double u2 = static_cast<double>(rng.next() >> 11) * 0x1.0p-53;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

DataSet random_set(const Options& o) {
  DataSet set{"random", tarnel::engine::kMetricEuclidean, o.dim, {}, {}};
  bench::Random rng{1};
  set.data.resize(o.n * o.dim);
  for (float& x : set.data) x = static_cast<float>(uniform(rng));
  set.queries.resize(o.queries * o.dim);
  for (float& x : set.queries) x = static_cast<float>(uniform(rng));
  return set;
}

DataSet clustered_set(const Options& o) {
  constexpr std::uint64_t kClusters = 100;
  DataSet set{"clustered", tarnel::engine::kMetricEuclidean, o.dim, {}, {}};
  bench::Random rng{2};
  std::vector<double> centres(kClusters * o.dim);
  for (double& x : centres) x = uniform(rng);
  const auto draw = [&](std::vector<float>& out, std::uint64_t count) {
    out.resize(count * o.dim);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t c = rng.below(kClusters);
      for (std::uint64_t d = 0; d < o.dim; ++d) {
        out[i * o.dim + d] = static_cast<float>(centres[c * o.dim + d] + 0.1 * gaussian(rng));
      }
    }
  };
  draw(set.data, o.n);
  draw(set.queries, o.queries);
  return set;
}

// The Description fields (first line and continuation lines) of a Packages-format file.
std::vector<std::string> descriptions(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("Description:", 0) == 0) {
      out.emplace_back(line.substr(12));
      inside = true;
    } else if (inside && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      out.back() += ' ';
      out.back() += line;
    } else {
      inside = false;
    }
  }
  return out;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0) {
      word += static_cast<char>(std::tolower(c));
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// TF-IDF over the descriptions, each word hashed into one of `dim` buckets, unit length. The
// last `queries` descriptions are the queries; duplicates of a description are dropped.
DataSet text_set(const Options& o) {
  DataSet set{"text", tarnel::engine::kMetricCosine, o.dim, {}, {}};
  std::vector<std::string> docs = descriptions(o.text_file);
  std::set<std::string> seen;
  std::vector<std::vector<std::string>> tokens;
  for (const std::string& d : docs) {
    if (!seen.insert(d).second) continue;
    std::vector<std::string> w = words(d);
    if (!w.empty()) tokens.push_back(std::move(w));
    if (tokens.size() >= o.n + o.queries) break;
  }
  if (tokens.size() <= o.queries) return set;
  std::unordered_map<std::string, std::uint64_t> document_frequency;
  for (const auto& doc : tokens) {
    for (const std::string& w : std::set<std::string>(doc.begin(), doc.end())) {
      ++document_frequency[w];
    }
  }
  const double total = static_cast<double>(tokens.size());
  const auto vectorise = [&](const std::vector<std::string>& doc, std::vector<float>& out) {
    std::vector<double> v(o.dim, 0.0);
    std::map<std::string, std::uint64_t> tf;
    for (const std::string& w : doc) ++tf[w];
    for (const auto& [w, count] : tf) {
      const double idf = std::log(total / static_cast<double>(document_frequency[w]));
      v[std::hash<std::string>{}(w) % o.dim] += static_cast<double>(count) * idf;
    }
    double norm = 0;
    for (const double x : v) norm += x * x;
    norm = std::sqrt(norm);
    for (const double x : v) out.push_back(static_cast<float>(norm > 0 ? x / norm : 0.0));
  };
  const std::size_t data_count = tokens.size() - o.queries;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    vectorise(tokens[i], i < data_count ? set.data : set.queries);
  }
  return set;
}

// The bytes the allocator has handed out and not taken back, mapped chunks included.
std::size_t heap_bytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<float> norms_of(const DataSet& set, const std::vector<float>& rows) {
  std::vector<float> out;
  for (std::size_t at = 0; at < rows.size(); at += set.dim) {
    const std::span<const float> v(rows.data() + at, set.dim);
    out.push_back(std::sqrt(tarnel::engine::dot_product_f32(v, v)));
  }
  return out;
}

struct Ours {
  HnswIndex index;
  std::vector<float> norms;
  std::vector<float> query_norms;
};

// FNV-1a over the neighbour lists slot by slot, each list with its length, and the entry point.
std::uint64_t lists_digest(const HnswIndex& index) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto mix = [&](std::uint64_t word) {
    h ^= word;
    h *= 0x100000001b3ULL;
  };
  for (const auto& slot : tarnel::engine::hnsw_nested_lists(index)) {
    mix(slot.size());
    for (const auto& list : slot) {
      mix(list.size());
      for (const std::uint32_t id : list) mix(id);
    }
  }
  mix(index.entry_point.value_or(0xffffffffU));
  mix(index.max_level);
  return h;
}

struct Figures {
  double recall = 0;
  double best_seconds = 1e300;
};

void run_set(const DataSet& set, const Options& o, std::FILE* answers) {
  const std::uint64_t n = set.count();
  const std::uint64_t q_count = set.query_count();
  fmt::print("\n== {}: {} vectors of {} floats, {} queries, {} metric, M {}, ef_construction {}\n",
             set.name, n, set.dim, q_count,
             set.metric == tarnel::engine::kMetricCosine ? "cosine" : "euclidean", o.m,
             o.ef_construction);

  Ours ours;
  ours.norms = norms_of(set, set.data);
  ours.query_norms = norms_of(set, set.queries);
  ours.index.metric = set.metric;
  ours.index.dimension = set.dim;
  ours.index.m = o.m;
  ours.index.ef_construction = o.ef_construction;
  ours.index.ef_search = 10;
  ours.index.level_seed = 42;
  const HnswVectorView view{set.data, ours.norms, set.dim, set.metric};

  // Each side builds its index `build_runs` times, the two alternating which goes first, as the
  // searches are timed below; the best build of each counts, and the last build is searched.
  const auto build_ours = [&] {
    HnswIndex index = ours.index;
    for (std::uint64_t s = 0; s < n; ++s) {
      if (!tarnel::engine::hnsw_insert_incremental(index, s, set.data, ours.norms, set.dim)) {
        fmt::print(stderr, "our insert failed at slot {}\n", s);
        std::exit(1);
      }
    }
    return index;
  };
  // The peer sees unit vectors under the inner-product space for cosine.
  const auto build_peer = [&] {
    auto built = std::make_unique<PeerIndex>(set.metric == tarnel::engine::kMetricCosine, set.dim,
                                             n, o.m, o.ef_construction);
    for (std::uint64_t s = 0; s < n; ++s) built->add(set.row(s), s);
    return built;
  };
  const HnswIndex empty_index = ours.index;
  std::unique_ptr<PeerIndex> peer_index;
  double our_build = 1e300;
  double peer_build = 1e300;
  const auto time_our_build = [&] {
    const auto start = std::chrono::steady_clock::now();
    HnswIndex built = build_ours();
    our_build = std::min(our_build, seconds_since(start));
    ours.index = std::move(built);
  };
  std::size_t peer_heap = 0;
  const auto time_peer_build = [&] {
    peer_index.reset();
    const std::size_t heap_before = heap_bytes();
    const auto start = std::chrono::steady_clock::now();
    auto built = build_peer();
    peer_build = std::min(peer_build, seconds_since(start));
    peer_heap = heap_bytes() - heap_before;
    peer_index = std::move(built);
  };
  for (std::uint64_t r = 0; r < o.build_runs; ++r) {
    ours.index = empty_index;
    if (r % 2 == 0) {
      time_our_build();
      time_peer_build();
    } else {
      time_peer_build();
      time_our_build();
    }
  }
  PeerIndex& peer = *peer_index;
  fmt::print("build seconds (best of {}): ours {:.2f}, hnswlib {:.2f}, ours / hnswlib {:.2f}\n",
             o.build_runs, our_build, peer_build, our_build / peer_build);
  if (answers != nullptr) {
    fmt::print(answers, "set {} lists {:016x}\n", set.name, lists_digest(ours.index));
  }

  // Our index as a loaded store holds it: the store's array, then the index beside it.
  tarnel::engine::EmbeddingStore store;
  store.dimension = static_cast<std::uint32_t>(set.dim);
  const std::size_t heap_start = heap_bytes();
  store.data = set.data;
  store.norms = ours.norms;
  const std::size_t store_heap = heap_bytes() - heap_start;
  // Laid out from its lists as the loader lays a stored index out.
  store.index = ours.index;
  store.index->layers = tarnel::engine::hnsw_layers_from_lists(ours.index.m, ours.index.levels,
                                                               hnsw_nested_lists(ours.index))
                            .value();
  tarnel::engine::hnsw_carry_vectors(*store.index, store.data, store.norms);
  const std::size_t index_heap = heap_bytes() - heap_start - store_heap;
  if (!tarnel::engine::embedding_store_share_vectors(store)) {
    fmt::print(stderr, "our store did not hand its vectors to the index\n");
    std::exit(1);
  }
  const std::size_t shared_heap = heap_bytes() - heap_start;
  fmt::print(
      "heap MiB: ours with the store's own array: index {:.1f} + store {:.1f} = {:.1f} ({:.2f}x); "
      "ours with one copy in the index's rows: {:.1f} ({:.2f}x); hnswlib {:.1f}\n",
      mib(index_heap), mib(store_heap), mib(index_heap + store_heap),
      static_cast<double>(index_heap + store_heap) / static_cast<double>(peer_heap),
      mib(shared_heap), static_cast<double>(shared_heap) / static_cast<double>(peer_heap),
      mib(peer_heap));
  ours.index = HnswIndex{};
  const HnswIndex& searched = *store.index;
  const HnswVectorView store_view = tarnel::engine::embedding_store_view(store, set.metric);

  // Exact top 10 of every query by our own distance.
  std::vector<std::set<std::uint32_t>> truth(q_count);
  {
    std::vector<HnswCandidate> all(n);
    for (std::uint64_t q = 0; q < q_count; ++q) {
      const std::span<const float> query(set.query(q), set.dim);
      for (std::uint32_t s = 0; s < n; ++s) {
        all[s] = {s, tarnel::engine::hnsw_query_distance(view, query, ours.query_norms[q], s)};
      }
      std::partial_sort(all.begin(), all.begin() + kTop, all.end(),
                        [](const auto& a, const auto& b) { return a.distance < b.distance; });
      for (std::size_t i = 0; i < kTop; ++i) truth[q].insert(all[i].slot);
    }
  }

  fmt::print("{:>5} {:>12} {:>12} {:>12} {:>12} {:>14}\n", "ef", "recall ours", "recall peer",
             "QPS ours", "QPS peer", "QPS ours/peer");
  struct Point {
    double recall;
    double qps;
  };
  std::vector<Point> our_curve;
  std::vector<Point> peer_curve;
  for (const std::uint64_t ef : kEfs) {
    Figures mine;
    Figures theirs;
    std::uint64_t sink = 0;
    const auto time_ours = [&](bool count) {
      std::uint64_t hits = 0;
      const auto t = std::chrono::steady_clock::now();
      for (std::uint64_t q = 0; q < q_count; ++q) {
        const auto found =
            tarnel::engine::hnsw_knn_search(searched, std::span<const float>(set.query(q), set.dim),
                                            kTop, ef, ours.query_norms[q], store_view);
        sink += found.size();
        if (count) {
          for (const HnswCandidate& c : found) hits += truth[q].count(c.slot);
        }
      }
      mine.best_seconds = std::min(mine.best_seconds, seconds_since(t));
      if (count) mine.recall = static_cast<double>(hits) / static_cast<double>(kTop * q_count);
    };
    const auto time_peer = [&](bool count) {
      std::uint64_t hits = 0;
      peer.set_ef(ef);
      std::vector<std::uint64_t> labels;
      const auto t = std::chrono::steady_clock::now();
      for (std::uint64_t q = 0; q < q_count; ++q) {
        sink += peer.search(set.query(q), kTop, count ? &labels : nullptr);
        if (count) {
          for (const std::uint64_t label : labels) {
            hits += truth[q].count(static_cast<std::uint32_t>(label));
          }
        }
      }
      theirs.best_seconds = std::min(theirs.best_seconds, seconds_since(t));
      if (count) theirs.recall = static_cast<double>(hits) / static_cast<double>(kTop * q_count);
    };
    if (answers != nullptr) {
      for (std::uint64_t q = 0; q < q_count; ++q) {
        const auto found =
            tarnel::engine::hnsw_knn_search(searched, std::span<const float>(set.query(q), set.dim),
                                            kTop, ef, ours.query_norms[q], store_view);
        fmt::print(answers, "ef {} query {}:", ef, q);
        for (const HnswCandidate& c : found) {
          fmt::print(answers, " {}/{:08x}", c.slot, std::bit_cast<std::uint32_t>(c.distance));
        }
        fmt::print(answers, "\n");
      }
    }
    // Recall once, untimed (the counting is not search work); then the timed rounds.
    time_ours(true);
    time_peer(true);
    mine.best_seconds = theirs.best_seconds = 1e300;
    for (std::uint64_t r = 0; r < o.runs; ++r) {
      if (r % 2 == 0) {
        time_ours(false);
        time_peer(false);
      } else {
        time_peer(false);
        time_ours(false);
      }
    }
    const double qps_mine = static_cast<double>(q_count) / mine.best_seconds;
    const double qps_theirs = static_cast<double>(q_count) / theirs.best_seconds;
    fmt::print("{:>5} {:>12.4f} {:>12.4f} {:>12.0f} {:>12.0f} {:>14.2f}{}\n", ef, mine.recall,
               theirs.recall, qps_mine, qps_theirs, qps_mine / qps_theirs,
               sink == 0 ? " (no answers)" : "");
    our_curve.push_back({mine.recall, qps_mine});
    peer_curve.push_back({theirs.recall, qps_theirs});
  }

  // Each of our points against hnswlib's curve at the same recall: its QPS between the two ef
  // that bracket our recall, interpolated linearly in recall and geometrically in QPS.
  fmt::print("at equal recall:\n{:>5} {:>12} {:>12} {:>12} {:>14}\n", "ef", "recall", "QPS ours",
             "QPS peer", "QPS ours/peer");
  for (std::size_t i = 0; i < our_curve.size(); ++i) {
    const Point mine = our_curve[i];
    std::optional<double> peer_qps;
    for (std::size_t j = 0; j + 1 < peer_curve.size() && !peer_qps; ++j) {
      const Point lo = peer_curve[j];
      const Point hi = peer_curve[j + 1];
      if (mine.recall < lo.recall || mine.recall > hi.recall) continue;
      const double t =
          hi.recall > lo.recall ? (mine.recall - lo.recall) / (hi.recall - lo.recall) : 0.0;
      peer_qps = std::exp(std::log(lo.qps) + t * (std::log(hi.qps) - std::log(lo.qps)));
    }
    if (peer_qps) {
      fmt::print("{:>5} {:>12.4f} {:>12.0f} {:>12.0f} {:>14.2f}\n", kEfs[i], mine.recall, mine.qps,
                 *peer_qps, mine.qps / *peer_qps);
    } else {
      fmt::print("{:>5} {:>12.4f} {:>12.0f} {:>12} {:>14}\n", kEfs[i], mine.recall, mine.qps,
                 "outside", "-");
    }
  }
}

std::uint64_t number(const char* text, const char* flag) {
  return tarnel::engine::bench::positive_number_argument(text, flag);
}

}  // namespace
}  // namespace hnsw_peer_bench

int main(int argc, char** argv) {
  using namespace hnsw_peer_bench;
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) {
      fmt::print(stderr, "{} wants a value\n", flag);
      return 2;
    }
    const char* value = argv[++i];
    if (flag == "--n") {
      o.n = number(value, argv[i - 1]);
    } else if (flag == "--queries") {
      o.queries = number(value, argv[i - 1]);
    } else if (flag == "--dim") {
      o.dim = number(value, argv[i - 1]);
    } else if (flag == "--m") {
      o.m = number(value, argv[i - 1]);
    } else if (flag == "--ef-construction") {
      o.ef_construction = number(value, argv[i - 1]);
    } else if (flag == "--runs") {
      o.runs = number(value, argv[i - 1]);
    } else if (flag == "--build-runs") {
      o.build_runs = number(value, argv[i - 1]);
    } else if (flag == "--answers") {
      o.answers_file = value;
    } else if (flag == "--text") {
      o.text_file = value;
    } else if (flag == "--sums") {
      // Which form of our distances runs: "wide" (AVX2, the default where the processor has it)
      // or "narrow".
      const std::string_view form = value;
      if (form != "wide" && form != "narrow") {
        fmt::print(stderr, "--sums takes wide or narrow\n");
        return 2;
      }
      if (tarnel::engine::hnsw_set_wide_sums(form == "wide") != (form == "wide")) {
        fmt::print(stderr, "this processor has no AVX2: the wide form cannot run\n");
        return 2;
      }
    } else if (flag == "--sets") {
      o.sets.clear();
      std::stringstream list{std::string(value)};
      for (std::string name; std::getline(list, name, ',');) o.sets.push_back(name);
    } else {
      fmt::print(stderr, "unknown option {}\n", flag);
      return 2;
    }
  }
  std::FILE* answers = nullptr;
  if (!o.answers_file.empty()) {
    answers = std::fopen(o.answers_file.c_str(), "w");
    if (answers == nullptr) {
      fmt::print(stderr, "cannot write {}\n", o.answers_file);
      return 2;
    }
  }
  for (const std::string& name : o.sets) {
    if (name == "random") {
      run_set(random_set(o), o, answers);
    } else if (name == "clustered") {
      run_set(clustered_set(o), o, answers);
    } else if (name == "text") {
      if (o.text_file.empty()) {
        fmt::print("\n== text: skipped (no --text FILE; make one with apt-cache dumpavail)\n");
        continue;
      }
      const DataSet set = text_set(o);
      if (set.count() == 0) {
        fmt::print("\n== text: skipped ({} has too few descriptions)\n", o.text_file);
        continue;
      }
      run_set(set, o, answers);
    } else {
      fmt::print(stderr, "unknown set {}\n", name);
      return 2;
    }
  }
  if (answers != nullptr) std::fclose(answers);
  return 0;
}
