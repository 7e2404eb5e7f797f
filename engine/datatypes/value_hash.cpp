#include "engine/datatypes/value_hash.h"

#include <bit>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/base/siphash.h"
#include "engine/datatypes/fx_hasher.h"
#include "engine/datatypes/prop_map_rep.h"
#include "engine/datatypes/value_walker.h"

namespace tarnel::engine {

namespace {

template <class H>
void write_text(H& h, std::string_view text) {
  h.write(text);
  h.write_u8(0xff);
}

template <class H>
void write_date(H& h, Date d) {
  h.write_u32(static_cast<std::uint32_t>(d.days));
}

template <class H>
void write_node_head(H& h, const NodeValue& n) {
  h.write_u32(n.id);
  h.write_u64(n.labels.size());
  for (const std::string& label : n.labels) write_text(h, label);
  h.write_u64(n.properties.size());
}

template <class H>
void write_rel_head(H& h, const RelValue& r) {
  h.write_u32(r.id);
  h.write_u32(r.start_id);
  h.write_u32(r.end_id);
  write_text(h, r.rel_type);
  h.write_u64(r.properties.size());
}

// The tag and everything the value holds outside nested values.
template <class H>
void write_head(H& h, const Value& v) {
  h.write_u64(static_cast<std::uint64_t>(v.kind()));
  switch (v.kind()) {
    case ValueKind::UniqueId:
      h.write_u32(v.as_unique_id());
      break;
    case ValueKind::NodeRef:
      h.write_u32(v.as_node_ref());
      break;
    case ValueKind::DateTime:
      write_date(h, v.as_date_time());
      break;
    case ValueKind::Int64:
      h.write_u64(static_cast<std::uint64_t>(v.as_int64()));
      break;
    case ValueKind::Boolean:
      h.write_u8(v.as_boolean() ? 1 : 0);
      break;
    case ValueKind::Float64:
      h.write_u64(canonical_float_bits(v.as_float64()));
      break;
    case ValueKind::Point:
      h.write_u64(canonical_float_bits(v.as_point().lat));
      h.write_u64(canonical_float_bits(v.as_point().lon));
      break;
    case ValueKind::String:
      write_text(h, v.as_string());
      break;
    case ValueKind::Duration:
      h.write_u32(static_cast<std::uint32_t>(v.as_duration().months));
      h.write_u32(static_cast<std::uint32_t>(v.as_duration().days));
      h.write_u64(static_cast<std::uint64_t>(v.as_duration().seconds));
      break;
    case ValueKind::Timestamp:
      write_date(h, v.as_timestamp().date);
      h.write_u32(v.as_timestamp().seconds_of_day);
      h.write_u32(v.as_timestamp().nanoseconds);
      break;
    case ValueKind::Null:
      break;
    case ValueKind::List:
      h.write_u64(v.as_list().size());
      break;
    case ValueKind::Map:
      h.write_u64(v.as_map().size());
      break;
    case ValueKind::Node:
      write_node_head(h, v.as_node());
      break;
    case ValueKind::Relationship:
      write_rel_head(h, v.as_relationship());
      break;
    case ValueKind::Path:
      h.write_u64(v.as_path().nodes.size());
      break;
  }
}

// A map that expands to this many values or more is fed as its head and its digest, which the
// map keeps: a map that holds one large map many times (reduce(m = {}, x IN range(1, 20) |
// {a: m, b: m})) is then hashed in steps of its distinct maps, not of its 2^20 leaves. Whether a
// map is digested depends on its contents only, so equal maps are fed alike.
constexpr std::uint64_t kDigestValues = 64;

const PropMapRep* digested_map(const Value& v) {
  if (v.kind() != ValueKind::Map || v.as_map().expanded_values() < kDigestValues) return nullptr;
  return v.as_map().rep();
}

std::uint64_t map_digest(const PropMapRep& rep);

template <class H, bool kDigests>
void feed(const Value& value, H& h) {
  switch (value.kind()) {
    case ValueKind::List:
    case ValueKind::Map:
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
      break;
    default:
      write_head(h, value);  // nothing nested: no walk needed
      return;
  }
  ValueWalker walk(value);
  while (!walk.done()) {
    WalkEvent e = walk.next();
    switch (e.step) {
      case WalkStep::Value:
        write_head(h, *e.value);
        if constexpr (kDigests) {
          if (const PropMapRep* map = digested_map(*e.value)) {
            h.write_u64(map_digest(*map));
            walk.skip();
          }
        }
        break;
      case WalkStep::Key:
        write_text(h, e.key);
        break;
      case WalkStep::PathNode:
        write_node_head(h, *e.node);
        break;
      case WalkStep::PathNodesEnd:
        h.write_u64(e.path->rels.size());
        break;
      case WalkStep::PathRel:
        write_rel_head(h, *e.rel);
        break;
      default:
        break;
    }
  }
}

// Calls `found` for each digested map `v` holds outside other maps (through lists, however deep;
// a map below the digest size holds none).
template <class F>
void for_each_digested_map(const Value& v, F&& found) {
  std::vector<const Value*> pending{&v};
  while (!pending.empty()) {
    const Value* item = pending.back();
    pending.pop_back();
    if (const PropMapRep* map = digested_map(*item)) {
      found(*map);
    } else if (item->kind() == ValueKind::List) {
      for (const Value& inner : item->as_list()) {
        if (inner.kind() == ValueKind::List || inner.kind() == ValueKind::Map) {
          pending.push_back(&inner);
        }
      }
    }
  }
}

// The digest of `rep`, filling first, deepest first, the digests of the digested maps below that
// have none yet, so that feeding a map's entries finds every nested digest ready: an explicit
// stack, and each distinct map is digested once.
std::uint64_t map_digest(const PropMapRep& rep) {
  if (const std::uint64_t known = rep.digest.load(std::memory_order_relaxed); known != 0) {
    return known;
  }
  struct Task {
    const PropMapRep* map;
    bool below_ready;
  };
  std::vector<Task> stack{{&rep, false}};
  while (!stack.empty()) {
    const PropMapRep* map = stack.back().map;
    if (map->digest.load(std::memory_order_relaxed) != 0) {
      stack.pop_back();
      continue;
    }
    if (!stack.back().below_ready) {
      stack.back().below_ready = true;
      for (const PropEntry& entry : map->entries) {
        for_each_digested_map(entry.value, [&](const PropMapRep& below) {
          if (below.digest.load(std::memory_order_relaxed) == 0) stack.push_back({&below, false});
        });
      }
      continue;
    }
    stack.pop_back();
    FxHasher d;
    for (const PropEntry& entry : map->entries) {
      write_text(d, entry.name);
      feed<FxHasher, true>(entry.value, d);
    }
    const std::uint64_t digest = d.finish();
    map->digest.store(digest == 0 ? 1 : digest, std::memory_order_relaxed);
  }
  return rep.digest.load(std::memory_order_relaxed);
}

}  // namespace

std::uint64_t canonical_float_bits(double x) noexcept {
  if (std::isnan(x)) return 0x7ff8000000000000ULL;
  if (x == 0.0) return 0;
  return std::bit_cast<std::uint64_t>(x);
}

void hash_value(const Value& value, FxHasher& hasher) { feed<FxHasher, true>(value, hasher); }
// Keyed hashing keeps the full feed: a digest is an unkeyed hash.
void hash_value(const Value& value, SipHasher& hasher) { feed<SipHasher, false>(value, hasher); }

std::uint64_t value_hash(const Value& value) {
  FxHasher h;
  feed<FxHasher, true>(value, h);
  return h.finish();
}

}  // namespace tarnel::engine
