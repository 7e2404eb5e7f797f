#include "engine/graph/io/container/column_sections.h"

#include <fmt/format.h>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/temp_dir.h"
#include "engine/base/utf8.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/container/section_access.h"
#include "engine/graph/io/container/slot_backend.h"
#include "engine/graph/io/load_arena.h"
#include "engine/graph/io/spill_cleanup.h"
#include "engine/graph/records/file_metadata.h"
#include "engine/graph/storage/mapped/column_errors.h"
#include "engine/graph/storage/packed_codec.h"
#include "engine/graph/storage/utf8_text.h"

namespace tarnel::engine {
namespace {

bool is_reserved_column(std::string_view name) {
  return name == "__id__" || name == "__title__" || name == "__overflow_data__" ||
         name == "__overflow_offsets__";
}

template <class T>
T read_le(std::span<const std::uint8_t> bytes, std::size_t at) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(bytes[at + i]) << (8 * i);
  return value;
}

std::uint64_t count_type_nodes(const DirGraph& graph, std::string_view type) {
  const auto list = type_index_lookup(graph.type_index, type);
  return list ? list->size() : 0;
}

// Points every node of each column-stored type at its row.
void columnarise_nodes(DirGraph& graph) {
  for (const auto& [type_name, store] : column_stores_by_type_name(graph)) {
    const bool non_empty = store->row_count > 0 || store->overflow_offsets || store->overflow_data;
    const auto list = type_index_lookup(graph.type_index, type_name);
    if (!list) continue;
    std::uint32_t number = 0;
    for (auto it = list->begin(); it != list->end(); ++it, ++number) {
      const std::uint32_t node = *it;
      with_slot_backend(graph, [&](StableGraph& slots, ColumnStoreTable&) {
        NodeRecord* record = slots.node_weight_mut(node);
        if (record == nullptr) return;
        record->set_row(number);
        if (non_empty) {
          record->set_id(Value::null());
          record->set_title(Value::null());
        }
      });
    }
  }
}

// One section's decompression: its result, or the exception it ended with, rethrown on the
// loading thread in list order.
struct ColumnPayload {
  std::optional<Result<codec::DecompressedBytes, IoError>> result;
  std::exception_ptr failure;
};

// Whether the sections may decompress side by side: there are several, and the content sizes
// their frames record add up to no more than one section may decompress to, so holding them all
// at once never takes more than the section-by-section road allows. zstd refuses a frame whose
// output runs past the size it records.
bool decompress_side_by_side(const std::vector<std::span<const std::uint8_t>>& compressed,
                             std::uint64_t output_limit) {
  if (compressed.size() < 2) return false;
  std::uint64_t total = 0;
  for (auto bytes : compressed) {
    while (!bytes.empty()) {
      const unsigned long long size = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
      const std::size_t frame = ZSTD_findFrameCompressedSize(bytes.data(), bytes.size());
      if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR ||
          ZSTD_isError(frame) || frame == 0 || frame > bytes.size()) {
        return false;
      }
      if (__builtin_add_overflow(total, std::uint64_t{size}, &total) || total > output_limit) {
        return false;
      }
      bytes = bytes.subspan(frame);
    }
  }
  return true;
}

std::vector<ColumnPayload> decompress_column_sections(
    const std::vector<std::span<const std::uint8_t>>& compressed, std::uint64_t output_limit) {
  std::vector<ColumnPayload> payloads(compressed.size());
  load_arena().execute([&] {
    tbb::parallel_for(std::size_t{0}, compressed.size(), [&](std::size_t i) {
      try {
        payloads[i].result.emplace(
            codec::decode_zstd_section(compressed[i], output_limit, packed_store_head));
      } catch (...) {
        payloads[i].failure = std::current_exception();
      }
    });
  });
  return payloads;
}

// The result of one section's decompression, moved out so its bytes are released once the
// section is installed.
Result<codec::DecompressedBytes, IoError> take_column_payload(ColumnPayload& payload) {
  if (payload.failure) std::rethrow_exception(payload.failure);
  return std::move(*payload.result);
}

// Cuts the sections in list order up to the first that the cursor refuses.
std::vector<std::span<const std::uint8_t>> cut_sections(
    SectionCursor& cursor, const std::vector<records::PortableColumnSection>& sections) {
  std::vector<std::span<const std::uint8_t>> compressed;
  for (const auto& section : sections) {
    auto slice =
        cursor.slice_checked_section(section.compressed_size, "columns:" + section.type_name);
    if (!slice) break;
    compressed.push_back(*slice);
  }
  return compressed;
}

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.data() == b.data() && a.size() == b.size();
}

// One section made ready for its store: the payload, the schema of its column names (interned)
// and its declared column types; then the store loaded from them, or how the load ended.
struct ReadySection {
  codec::DecompressedBytes payload;
  TypeSchemaHandle schema;
  std::unordered_map<std::string, std::string> declared;
  // The type name's interning failed: reported after the store's own outcome.
  std::optional<IoError> type_error;
  std::optional<Result<ColumnStore, IoError>> store;
  std::exception_ptr failure;
};

// Reads the section's column names, interns them and its type name into the graph's interner and
// builds its schema. A failure to intern the type name is kept for after the store's load. The
// `index`th section is refused when its head lists no column at all for a type that has rows: such
// a store would serve every row without its id, title or properties, which a written store never
// does, so the bytes are not the store that was written (a frame of zeros decodes to that head).
Result<ReadySection, IoError> ready_column_section(
    DirGraph& graph, const records::PortableColumnSection& section, std::size_t index,
    Result<codec::DecompressedBytes, IoError> payload) {
  if (!payload) return std::unexpected(std::move(payload).error());
  ReadySection ready{std::move(*payload), nullptr, {}, std::nullopt, std::nullopt, nullptr};
  TARNEL_TRY(auto names, read_column_directory_names(ready.payload.buffer.bytes()));
  if (section.row_count > 0 && read_le<std::uint32_t>(ready.payload.buffer.bytes(), 0) == 0) {
    return std::unexpected(IoError::invalid_data(
        fmt::format("column section {} for '{}' declares no columns for its {} rows", index,
                    section.type_name, section.row_count)));
  }
  std::vector<std::string> from_metadata;
  for (const auto& [name, type] : section.columns) {
    (void)type;
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      from_metadata.push_back(name);
    }
  }
  std::sort(from_metadata.begin(), from_metadata.end());
  names.insert(names.end(), from_metadata.begin(), from_metadata.end());

  auto schema = std::make_shared<TypeSchema>();
  for (const auto& name : names) {
    const InternedKey key = InternedKey::of(name);
    if (auto ok = graph.interner.try_intern(key, name); !ok) {
      return std::unexpected(IoError::invalid_data(fmt_engine_error(ok.error())));
    }
    schema->keyset_insert_u64(key);
  }
  ready.schema = std::move(schema);
  if (auto it = graph.node_type_metadata->find(section.type_name);
      it != graph.node_type_metadata->end()) {
    ready.declared.insert(it->second.begin(), it->second.end());
  }
  if (auto ok = graph.interner.try_intern(InternedKey::of(section.type_name), section.type_name);
      !ok) {
    ready.type_error = IoError::invalid_data(fmt_engine_error(ok.error()));
  }
  return ready;
}

// Loads the store of a ready section (the `index`th), keeping its result or the exception it
// ended with. Reads the interner only, so ready sections load side by side.
void load_ready_section(ReadySection& ready, const records::PortableColumnSection& section,
                        const StringInterner& interner, const std::filesystem::path& spill_dir,
                        std::size_t index) {
  try {
    ready.store.emplace(load_packed_column_store(ready.schema, ready.declared, interner,
                                                 ready.payload.buffer.bytes(), section.row_count,
                                                 spill_dir / fmt::format("type_{}", index)));
  } catch (...) {
    ready.failure = std::current_exception();
  }
  // The payload's bytes go back as soon as its store holds what it needs of them.
  ready.payload = codec::DecompressedBytes{};
}

// Installs a loaded section's store as its type's column store; the store's failure, then the
// type name's, is returned instead.
Status<IoError> install_ready_section(DirGraph& graph,
                                      const records::PortableColumnSection& section,
                                      ReadySection& ready) {
  if (ready.failure) std::rethrow_exception(ready.failure);
  if (!*ready.store) return std::unexpected(std::move(*ready.store).error());
  if (ready.type_error) return std::unexpected(std::move(*ready.type_error));
  const InternedKey type_key = InternedKey::of(section.type_name);
  auto handle = std::make_shared<ColumnStore>(std::move(**ready.store));
  ready.store.reset();
  auto schemas = std::make_shared<NameTable<TypeSchemaHandle>>(*graph.type_schemas);
  (*schemas)[section.type_name] = handle->schema;
  graph.type_schemas = std::move(schemas);
  with_slot_backend(
      graph, [&](StableGraph&, ColumnStoreTable& table) { table[type_key.value()] = handle; });
  return {};
}

}  // namespace

struct ColumnPrefetch::State {
  State(const SectionCursor& from, std::vector<records::PortableColumnSection> to_cut,
        std::uint64_t limit)
      : cursor(from), sections(std::move(to_cut)), output_limit(limit) {}

  SectionCursor cursor;
  std::vector<records::PortableColumnSection> sections;
  std::uint64_t output_limit;
  // Filled by the task: the sections cut (their digests checked) and, when they decompressed side
  // by side, their results.
  std::vector<std::span<const std::uint8_t>> checked;
  std::vector<std::span<const std::uint8_t>> compressed;
  std::vector<ColumnPayload> payloads;
  tbb::task_group group;
  bool waited = false;

  void wait() {
    if (waited) return;
    load_arena().execute([&] { group.wait(); });
    waited = true;
  }
};

ColumnPrefetch::ColumnPrefetch() = default;

ColumnPrefetch::ColumnPrefetch(const SectionCursor& cursor,
                               const std::vector<records::PortableColumnSection>& sections,
                               std::uint64_t output_limit)
    : state_(std::make_unique<State>(cursor, sections, output_limit)) {
  State* state = state_.get();
  load_arena().execute([state] {
    state->group.run([state] {
      try {
        auto compressed = cut_sections(state->cursor, state->sections);
        state->checked = compressed;
        if (!decompress_side_by_side(compressed, state->output_limit)) return;
        state->payloads = decompress_column_sections(compressed, state->output_limit);
        state->compressed = std::move(compressed);
      } catch (...) {
        // The walk decompresses on its own and meets whatever this met.
        state->checked.clear();
        state->compressed.clear();
        state->payloads.clear();
      }
    });
  });
}

ColumnPrefetch::~ColumnPrefetch() {
  if (state_) state_->wait();
}

Result<std::vector<std::string>, IoError> read_column_directory_names(
    std::span<const std::uint8_t> payload) {
  if (payload.size() < 4) return std::unexpected(IoError::unexpected_eof());
  const auto count = read_le<std::uint32_t>(payload, 0);
  if (count > kMaxPackedColumns) {
    return std::unexpected(IoError::invalid_data("packed column store declares too many columns"));
  }
  std::vector<std::string> names;
  std::size_t pos = 4;
  const auto need = [&](std::uint64_t n) { return payload.size() - pos >= n; };
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!need(2)) return std::unexpected(IoError::unexpected_eof());
    const auto name_len = read_le<std::uint16_t>(payload, pos);
    pos += 2;
    if (!need(name_len)) return std::unexpected(IoError::unexpected_eof());
    const std::string_view name(reinterpret_cast<const char*>(payload.data() + pos), name_len);
    pos += name_len;
    if (!is_valid_utf8(name)) {
      return std::unexpected(invalid_column_name_error(utf8_error_text(name)));
    }
    if (!need(2)) return std::unexpected(IoError::unexpected_eof());
    const auto tag_len = read_le<std::uint16_t>(payload, pos);
    pos += 2;
    if (!need(tag_len)) return std::unexpected(IoError::unexpected_eof());
    pos += tag_len;
    if (!need(8)) return std::unexpected(IoError::unexpected_eof());
    const auto data_len = read_le<std::uint64_t>(payload, pos);
    pos += 8;
    if (pos + data_len < pos) {
      return std::unexpected(IoError::invalid_data("packed column offset overflow"));
    }
    if (!need(data_len)) return std::unexpected(packed_column_truncated_error(name));
    pos += static_cast<std::size_t>(data_len);
    if (!is_reserved_column(name)) names.emplace_back(name);
  }
  return names;
}

std::vector<std::pair<std::string, ColumnStoreHandle>> column_stores_by_type_name(
    const DirGraph& graph) {
  std::vector<std::pair<std::string, ColumnStoreHandle>> out;
  for (auto& [key, store] : backend_column_stores_iter(graph.backend)) {
    auto name = graph.interner.resolve(InternedKey(key));
    if (name) out.emplace_back(std::string(*name), std::move(store));
  }
  return out;
}

Status<IoError> load_portable_column_sections(
    DirGraph& graph, SectionCursor& cursor,
    const std::vector<records::PortableColumnSection>& sections, std::uint64_t output_limit,
    ColumnPrefetch* prefetch) {
  cleanup_spill_dirs();
  const std::filesystem::path spill_dir = temp_root() / private_dir_name(kPortableSpillPrefix);
  {
    std::lock_guard lock(graph.spill_dirs->mutex);
    graph.spill_dirs->paths.push_back(spill_dir);
  }

  // The sections are cut and their declared rows checked in list order before anything is
  // decompressed or allocated for them; the walk stops at the first failure. A section the
  // prefetch already cut from the same place had its digest checked there and is taken as is.
  const std::vector<std::span<const std::uint8_t>>* checked_ahead = nullptr;
  if (prefetch != nullptr && prefetch->state_ != nullptr) {
    prefetch->state_->wait();
    checked_ahead = &prefetch->state_->checked;
  }
  std::vector<std::span<const std::uint8_t>> compressed;
  std::optional<IoError> walk_error;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto& section = sections[i];
    if (checked_ahead != nullptr && i < checked_ahead->size() &&
        cursor.adopt_checked_section((*checked_ahead)[i], section.compressed_size)) {
      compressed.push_back((*checked_ahead)[i]);
    } else if (auto slice = cursor.slice_checked_section(section.compressed_size,
                                                         "columns:" + section.type_name);
               slice) {
      compressed.push_back(*slice);
    } else {
      walk_error = std::move(slice).error();
      break;
    }
    const std::uint64_t nodes = count_type_nodes(graph, section.type_name);
    if (nodes != section.row_count) {
      walk_error = IoError::invalid_data(
          fmt::format("column section {} for '{}' declares {} rows; topology has {}", i,
                      section.type_name, section.row_count, nodes));
      compressed.pop_back();
      break;
    }
  }
  // The sections before a failure depend on nothing but their bytes: when their recorded sizes
  // allow, they decompress side by side, else each just before it is installed. Either way they
  // are installed in list order, so the first failure in that order is the one reported.
  std::vector<ColumnPayload> payloads;
  if (prefetch != nullptr && prefetch->state_ != nullptr) {
    ColumnPrefetch::State& ahead = *prefetch->state_;
    ahead.wait();
    // The walk's sections are a prefix of those cut ahead (it also stops at a row mismatch), so
    // when those decompressed side by side, these would have too.
    bool same = ahead.output_limit == output_limit && !ahead.payloads.empty() &&
                compressed.size() <= ahead.compressed.size();
    for (std::size_t i = 0; same && i < compressed.size(); ++i) {
      same = same_bytes(compressed[i], ahead.compressed[i]);
    }
    if (same && !compressed.empty()) {
      ahead.payloads.resize(compressed.size());
      payloads = std::move(ahead.payloads);
    }
  }
  if (payloads.empty() && decompress_side_by_side(compressed, output_limit)) {
    payloads = decompress_column_sections(compressed, output_limit);
  }
  // Each section is made ready (its payload, column names and schema) and installed in list
  // order. When the payloads decompressed side by side, every section is made ready first and
  // their stores load side by side on the load arena; else each loads just after its payload
  // decompresses, so no two payloads are held at once.
  const bool side_by_side = !payloads.empty();
  std::vector<ReadySection> ready;
  ready.reserve(compressed.size());
  std::optional<IoError> ready_error;  // the failure that stopped the sections being made ready
  std::exception_ptr ready_failure;    // or the exception a side-by-side decompression ended with
  for (std::size_t i = 0; i < compressed.size(); ++i) {
    if (side_by_side && payloads[i].failure) {
      ready_failure = payloads[i].failure;
      break;
    }
    auto made = ready_column_section(
        graph, sections[i], i,
        side_by_side ? take_column_payload(payloads[i])
                     : codec::decode_zstd_section(compressed[i], output_limit, packed_store_head));
    if (!made) {
      ready_error = std::move(made).error();
      break;
    }
    ready.push_back(std::move(*made));
    if (!side_by_side) {
      load_ready_section(ready.back(), sections[i], graph.interner, spill_dir, i);
      TARNEL_TRY_VOID(install_ready_section(graph, sections[i], ready.back()));
    }
    if (ready.back().type_error) break;
  }
  if (side_by_side) {
    load_arena().execute([&] {
      tbb::parallel_for(std::size_t{0}, ready.size(), [&](std::size_t i) {
        load_ready_section(ready[i], sections[i], graph.interner, spill_dir, i);
      });
    });
    for (std::size_t i = 0; i < ready.size(); ++i) {
      TARNEL_TRY_VOID(install_ready_section(graph, sections[i], ready[i]));
    }
  }
  if (ready_failure) std::rethrow_exception(ready_failure);
  if (ready_error) return std::unexpected(std::move(*ready_error));
  if (walk_error) return std::unexpected(std::move(*walk_error));
  columnarise_nodes(graph);
  return {};
}

}  // namespace tarnel::engine
