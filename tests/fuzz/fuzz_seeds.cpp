/*
 * Builds valid graph containers, packed graph directories and query texts as seeds, and mutates
 * the first two with knowledge of their layout. Containers are rebuilt from shared in-memory
 * descriptions, with one part damaged on the way out. Directories travel as a single string:
 * read_tree and pack_tree produce it, and unpack_tree and write_tree turn it back into files.
 * Compressed parts are mutated in their uncompressed form and packed again, so the change lands
 * behind the decompressor.
 */
#include "tests/fuzz/fuzz_seeds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <zstd.h>

#include "engine/datatypes/value.h"
#include "tests/fixtures/fixture_dir.h"
#include "tests/fuzz/mutation_driver.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/segment_columns_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace fuzz {
namespace {

namespace fx = tarnel::fixtures;
using tarnel::engine::Value;

// The Person/City graph of the loader tests, with every trailing section filled when `full`.
fx::ContainerDescription sample_container(std::uint32_t persons, bool full) {
  // Nodes are numbered by their position in `g.nodes`: persons first, then one default node, then
  // the city. With persons = 2 that gives persons 0 and 1, the default node 2 and the city 3, so
  // the edges are 0 to 1 and 0 to 3.
  fx::ContainerDescription g;
  std::vector<std::optional<std::int64_t>> ids, ages;
  std::vector<std::optional<std::string>> titles;
  for (std::uint32_t i = 0; i < persons; ++i) {
    g.nodes.push_back(fx::ContainerNode{Value::int64(i + 1), Value::string("p"), "Person", {}});
    ids.push_back(i + 1);
    ages.push_back(30 + i);
    titles.push_back("p" + std::to_string(i));
  }
  g.nodes.emplace_back();
  g.nodes.push_back(fx::ContainerNode{Value::string("c1"),
                                      Value::string("Paris"),
                                      "City",
                                      {{"population", Value::int64(2'100'000)}}});
  // The extra one skips the default node; adding a node before the city means changing this index
  // too.
  const std::uint32_t city = persons + 1;
  // Written as `i + 1 < persons` because `persons - 1` would wrap around for an unsigned zero.
  for (std::uint32_t i = 0; i + 1 < persons; ++i) {
    g.edges.push_back(fx::ContainerEdge{i, i + 1, "KNOWS", {{"since", Value::int64(2020)}}});
  }
  g.edges.push_back(fx::ContainerEdge{0, city, "LIVES_IN", {}});
  g.column_sections.push_back({"Person",
                               {fx::PackedRecord{"__id__", "int64", fx::packed_int64(ids)},
                                fx::PackedRecord{"__title__", "string", fx::packed_string(titles)},
                                fx::PackedRecord{"age", "int64", fx::packed_int64(ages)}},
                               {{"age", "int64"}},
                               {}});
  g.extra_metadata.push_back(R"("node_type_metadata":{"Person":{"age":"int64"}})");
  // The fixtures below use the indexes 0 and 1, which are Person nodes only when persons is at
  // least 2.
  if (full) {
    g.secondary_labels = fx::secondary_labels_payload({{"Adult", {0, 1}}});
    g.embeddings = fx::embeddings_payload({{"Person", "vec", 2, {1, 2, 3, 4}, {0, 1}}});
    g.timeseries = fx::timeseries_payload({{0, "temp", {{1, 2.5}, {2, 3.5}}}});
    fx::TextIndexFixture text;
    text.node_type = "Person";
    text.property = "bio";
    text.indexed_slot_count = 2;
    text.postings = {{"hello", {{0, 1}}}};
    text.documents = {0, 1};
    g.text_index = fx::text_index_payload({text});
  }
  return g;
}

const std::vector<fx::ContainerDescription>& descriptions() {
  // container_seeds writes these descriptions and mutate_container rewrites them, so both work
  // from the same graphs. The list must not be empty, as mutate_container takes a remainder by its
  // size.
  static const std::vector<fx::ContainerDescription> all = {
      sample_container(2, false), sample_container(3, true), fx::ContainerDescription{}};
  return all;
}

// A zstd frame of 2^k zero bytes for k in 16..30 (2^30 is the largest that leaves room for the
// rest of a 64 KiB input), made once each.
const std::string& bomb(unsigned k) {
  // References to std::map elements survive later insertions, so a returned bomb stays valid while
  // other sizes are added. try_emplace inserts an empty string first, and `fresh` tells whether it
  // still has to be filled.
  static std::map<unsigned, std::string> made;
  auto [it, fresh] = made.try_emplace(k);
  if (fresh) it->second = fx::zstd_zeros(std::uint64_t{1} << k);
  return it->second;
}

std::string random_bomb(std::mt19937_64& rng) {
  // Exponents, not byte counts: 16 unpacks to 64 KiB and 30 to 1 GiB.
  static const unsigned sizes[] = {16, 20, 24, 28, 30};
  return bomb(sizes[rng() % (sizeof sizes / sizeof sizes[0])]);
}

std::optional<std::string> zstd_content(std::string_view compressed) {
  const unsigned long long size = ZSTD_getFrameContentSize(compressed.data(), compressed.size());
  // The size comes from the frame header, so it is checked before anything is allocated. A frame
  // declaring 2^20 bytes is still unpacked, while one declaring 2^24 gives nullopt, as does a
  // frame without a declared size.
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > (1u << 20)) {
    return std::nullopt;
  }
  std::string out(size, '\0');
  const std::size_t n =
      ZSTD_decompress(out.data(), out.size(), compressed.data(), compressed.size());
  if (ZSTD_isError(n)) return std::nullopt;
  out.resize(n);
  return out;
}

// The sections of a description with their uncompressed payloads.
std::vector<std::pair<std::string, std::string>> section_payloads(
    const fx::ContainerDescription& g) {
  std::vector<std::pair<std::string, std::string>> out;
  // Topology is added unconditionally, so even the empty description yields one section and the
  // caller's remainder by the section count is never a division by zero. The names double as keys
  // of `ContainerDamage::raw_sections`, for example "columns:Person".
  out.emplace_back("topology", fx::topology_payload(g));
  for (const auto& s : g.column_sections) {
    out.emplace_back("columns:" + s.type_name, fx::packed_store_blob(s.records));
  }
  const std::pair<const char*, const std::string*> trailing[] = {
      {"embeddings", &g.embeddings},
      {"timeseries", &g.timeseries},
      {"secondary_labels", &g.secondary_labels},
      {"vector_index", &g.vector_index},
      {"text_index", &g.text_index}};
  for (const auto& [name, payload] : trailing) {
    if (!payload->empty()) out.emplace_back(name, *payload);
  }
  return out;
}

}  // namespace

std::vector<std::string> container_seeds() {
  std::vector<std::string> out;
  for (const auto& g : descriptions()) out.push_back(fx::write_container(g));
  return out;
}

std::string mutate_container(std::mt19937_64& rng, const std::string& input,
                             std::string_view splice) {
  // Half the calls mutate the given bytes directly. The other half ignore `input` and start again
  // from a description, so earlier mutations are not carried over there.
  if (rng() % 2 == 0) return mutate(rng, input, splice);
  const auto& g = descriptions()[rng() % descriptions().size()];
  const auto sections = section_payloads(g);
  const auto& [name, payload] = sections[rng() % sections.size()];
  fx::ContainerDamage damage;
  // A bomb and a changed row count get one case in four each; the default takes the remaining two,
  // so a mutated and recompressed payload is the commonest damage.
  switch (rng() % 4) {
    case 0:
      damage.raw_sections[name] = random_bomb(rng);
      break;
    case 1:
      damage.first_row_count = static_cast<std::uint32_t>(interesting_value(rng, 2));
      break;
    default:
      damage.raw_sections[name] = fx::zstd_compress(mutate(rng, payload, splice));
      break;
  }
  std::string out = fx::write_container(g, damage);
  // An oversized container is cut at the limit and still used, unlike an oversized directory,
  // which mutate_directory drops.
  if (out.size() > kMaxInputBytes) out.resize(kMaxInputBytes);
  return out;
}

// Each entry is a 32-bit path length, the path, one kind byte, a 32-bit content length and the
// content, with lengths in the host's byte order. A file "a" holding "hi" takes 4 + 1 + 1 + 4 + 2
// = 12 bytes. unpack_tree must change together with this layout.
std::string pack_tree(const std::vector<TreeEntry>& entries) {
  std::string out;
  const auto put32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  for (const auto& e : entries) {
    put32(static_cast<std::uint32_t>(e.path.size()));
    out += e.path;
    out.push_back(static_cast<char>(e.kind));
    put32(static_cast<std::uint32_t>(e.bytes.size()));
    out += e.bytes;
  }
  return out;
}

// Accepts arbitrary bytes, since a packed string may itself have been mutated: it stops at the
// first entry that does not fit and returns the complete ones before it.
std::vector<TreeEntry> unpack_tree(std::string_view packed) {
  std::vector<TreeEntry> out;
  std::size_t at = 0;
  const auto get32 = [&](std::uint32_t& v) {
    // `at` never passes the end, so this subtraction cannot wrap.
    if (packed.size() - at < 4) return false;
    std::memcpy(&v, packed.data() + at, 4);
    at += 4;
    return true;
  };
  while (at < packed.size()) {
    TreeEntry e;
    std::uint32_t len = 0;
    // The added one is the kind byte. Widening to 64 bits first keeps a length of 4294967295 from
    // wrapping to 0 and passing the check.
    if (!get32(len) || packed.size() - at < std::uint64_t{len} + 1) break;
    e.path = std::string(packed.substr(at, len));
    at += len;
    // The remainder maps any byte to one of the four kinds: 7 becomes 3, a DevZeroLink.
    e.kind = static_cast<EntryKind>(static_cast<std::uint8_t>(packed[at++]) % 4);
    if (!get32(len) || packed.size() - at < len) break;
    e.bytes = std::string(packed.substr(at, len));
    at += len;
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<TreeEntry> read_tree(const std::filesystem::path& root) {
  std::vector<TreeEntry> out;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Paths are stored relative to `root` because write_tree skips those that start with '/'.
    out.push_back(
        {std::filesystem::relative(item.path(), root).string(), EntryKind::File, bytes.str()});
  }
  // Directory iteration has no specified order; sorting makes the same tree always pack to the
  // same bytes.
  std::sort(out.begin(), out.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
  return out;
}

void write_tree(const std::filesystem::path& root, const std::vector<TreeEntry>& entries) {
  for (const auto& e : entries) {
    // Entries stay inside the scratch root whatever their names say.
    if (e.path.empty() || e.path.find("..") != std::string::npos || e.path.front() == '/') {
      continue;
    }
    const auto path = root / e.path;
    std::error_code ec;
    // Errors go into `ec` and are ignored, so an entry that cannot be created does not stop the
    // rest. If "a" is already a file, "a/b" gets no parent directory, its stream fails to open and
    // the loop moves on.
    std::filesystem::create_directories(path.parent_path(), ec);
    switch (e.kind) {
      case EntryKind::File:
        std::ofstream(path, std::ios::binary) << e.bytes;
        break;
      case EntryKind::Directory:
        std::filesystem::create_directories(path, ec);
        break;
      case EntryKind::Fifo:
        (void)::mkfifo(path.c_str(), 0600);
        break;
      case EntryKind::DevZeroLink:
        std::filesystem::create_symlink("/dev/zero", path, ec);
        break;
    }
  }
}

std::vector<std::string> directory_seeds() {
  std::vector<std::string> out;
  const auto add = [&](const fx::DirGraphFixture& g) {
    // `dir` has to stay in scope until the tree has been read and packed into memory.
    const fx::FixtureDir dir;
    const auto root = fx::write_dir_graph(dir.path(), g);
    out.push_back(pack_tree(read_tree(root)));
  };
  fx::DirGraphFixture plain;
  plain.nodes = {{"Person"}, {"Person"}, {"City"}};
  plain.edges = {{0, 2, "LIVES_IN"}, {0, 1, "KNOWS"}};
  add(plain);

  // Keeps the nodes and edges of `plain` and changes only the storage form and the extra sections,
  // so indexes 0 and 1 are still the two Person nodes.
  fx::DirGraphFixture full = plain;
  full.compress_arrays = true;
  full.interner = fx::InternerForm::Binary;
  full.raw_type_indices = true;
  full.secondary_labels = {{"Adult", {0, 1}}};
  full.embeddings = {{"Person", "vec", 2, {1, 2, 3, 4}, {0, 1}}};
  full.timeseries = {{0, "temp", {{1, 2.5}, {2, 3.5}}}};
  // Two ages, one for each Person node, matching the 2 given to raw_column_sidecar_bytes below.
  const auto blob =
      fx::packed_store_blob({{"age", "int64", fx::packed_int64({std::int64_t{30}, 31})}});
  full.extra_files["columns/Person/columns.zst"] =
      fx::zstd_compress(fx::raw_column_sidecar_bytes(2, blob));
  add(full);
  return out;
}

std::string mutate_directory(std::mt19937_64& rng, const std::string& input,
                             std::string_view splice) {
  auto entries = unpack_tree(input);
  // With nothing to pick from, the splice input takes over. Unpacking and repacking it drops any
  // incomplete tail.
  if (entries.empty()) return pack_tree(unpack_tree(splice));
  auto& e = entries[rng() % entries.size()];
  const bool compressed = e.path.ends_with(".zst");
  // For a .zst entry the odds in ten are 1 for a new kind, 1 for removal, 1 for a bomb, 3 for
  // mutated content and 4 for mutated raw bytes. For other entries, cases 2 to 5 fall through,
  // leaving 8 in ten for raw bytes.
  switch (rng() % 10) {
    case 0:
      // Picks kinds 1 to 3, so the entry never comes out as a regular file; its bytes go because
      // write_tree uses them only for files.
      e.kind = static_cast<EntryKind>(1 + rng() % 3);
      e.bytes.clear();
      break;
    case 1:
      // The pointer difference recovers the index of `e`. The reference must not be used after the
      // erase.
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(&e - entries.data()));
      break;
    case 2:
      if (compressed) {
        e.bytes = random_bomb(rng);
        break;
      }
      [[fallthrough]];
    case 3:
    case 4:
    case 5:
      if (compressed) {
        // Content that is damaged or declares more than 1 MiB, such as an earlier 2^24 bomb, gives
        // no value here, and the compressed bytes are mutated instead.
        if (auto content = zstd_content(e.bytes)) {
          e.bytes = fx::zstd_compress(mutate(rng, *content, splice));
          break;
        }
      }
      [[fallthrough]];
    default:
      e.bytes = mutate(rng, e.bytes, splice);
      break;
  }
  std::string out = pack_tree(entries);
  // Cutting the packed string would lose its last entries, so an oversized result is dropped and
  // the input returned unchanged.
  if (out.size() > kMaxInputBytes) return input;
  return out;
}

std::vector<std::string> cypher_seeds() {
  // Besides reads, these include write clauses and a `$param`, which the seeds of
  // execute_read_fuzz leave out.
  return {
      "MATCH (n:Person {name: 'Ann'})-[r:KNOWS*1..3]->(m) WHERE n.age > 30 AND m.city IN "
      "['Paris', 'Rome'] RETURN n.name AS name, count(DISTINCT m) ORDER BY name DESC LIMIT 10",
      "UNWIND range(1, 10) AS x WITH x, x * 2 AS y WHERE y % 3 = 0 RETURN collect(x), "
      "sum(y)",
      "MATCH p = shortestPath((a)-[*]-(b)) WHERE id(a) = 1 RETURN length(p), nodes(p)[0]",
      "CREATE (a:Person {name: \"Bob\", tags: [1, 2.5, true, null]}) SET a.x = $param RETURN a",
      "MATCH (n) OPTIONAL MATCH (n)<-[:R]-(m) WITH n, CASE WHEN m IS NULL THEN 0 ELSE 1 END "
      "AS c RETURN n {.name, c} UNION ALL RETURN 1 AS n",
      "CALL { MATCH (n) RETURN n } RETURN n.name STARTS WITH 'a' OR n.name =~ '.*b'",
      "MATCH (n) WHERE EXISTS { (n)-->() } DETACH DELETE n",
      "MERGE (n:City {name: 'Paris'}) ON CREATE SET n.created = timestamp() RETURN n",
  };
}

}  // namespace fuzz
