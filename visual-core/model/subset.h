/*
 * Describes filters on the view and their evaluated outcome as value types without behaviour. A
 * filter wraps one predicate, and a predicate holds one alternative of a variant. The snapshot
 * gathers filters, visible nodes and edge ids, counts and distributions. SharedView keeps its
 * requested filters in a vector separate from the snapshot's predicates, so changing one list does
 * not change the other. Every struct here defines equality, which the defaulted comparison of
 * SharedSnapshotMeta needs.
 */
#pragma once
// The subset records of the shared view: the filters as last requested and the evaluated subset
// (the predicates as applied, the visible nodes and relations, counts and value distributions).
// Evaluation and validation belong to the subset code; these are the plain records the view holds.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "visual-core/model/field_ref.h"
#include "visual-core/model/typed_value.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

// Equality looks at the alternative first: a Category and a Missing on the same field are never
// equal, whatever their flags.
struct SubsetPredicate {
  struct Type {
    std::vector<std::string> node_types;
    friend bool operator==(const Type&, const Type&) = default;
  };
  struct Category {
    FieldRef field;
    std::vector<TypedValue> values;
    bool include_null = false;
    bool include_missing = false;
    friend bool operator==(const Category&, const Category&) = default;
  };
  struct NumericRange {
    FieldRef field;
    // Each bound is optional by itself, so a range can be open at either end; the record does not
    // enforce that min is at most max.
    std::optional<TypedValue> min;
    std::optional<TypedValue> max;
    bool include_null = false;
    bool include_missing = false;
    friend bool operator==(const NumericRange&, const NumericRange&) = default;
  };
  struct Missing {
    FieldRef field;
    bool include_null = false;
    bool include_missing = false;
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct Relation {
    std::vector<std::string> names;
    friend bool operator==(const Relation&, const Relation&) = default;
  };
  struct HideIsolated {
    friend bool operator==(const HideIsolated&, const HideIsolated&) = default;
  };

  // HideIsolated carries no data, which makes it a complete value for a default-constructed
  // predicate.
  std::variant<Type, Category, NumericRange, Missing, Relation, HideIsolated> kind = HideIsolated{};

  friend bool operator==(const SubsetPredicate&, const SubsetPredicate&) = default;
};

// A default-constructed filter is already enabled and holds HideIsolated, so set the predicate
// explicitly when another kind is meant.
struct SubsetFilter {
  std::string id;
  bool enabled = true;
  SubsetPredicate predicate;

  friend bool operator==(const SubsetFilter&, const SubsetFilter&) = default;
};

struct SubsetCounts {
  std::uint32_t loaded_nodes = 0;
  std::uint32_t loaded_edges = 0;
  std::uint32_t visible_nodes = 0;
  std::uint32_t visible_edges = 0;

  friend bool operator==(const SubsetCounts&, const SubsetCounts&) = default;
};

struct DistributionCategory {
  TypedValue value;
  std::uint32_t count = 0;

  friend bool operator==(const DistributionCategory&, const DistributionCategory&) = default;
};

// The value distribution of one field filter over its input.
struct SubsetDistribution {
  std::string id;
  std::string scope;
  std::uint32_t input_nodes = 0;
  std::uint32_t matching_nodes = 0;
  std::uint32_t null = 0;
  std::uint32_t missing = 0;
  std::uint32_t unavailable = 0;
  // Absent is distinct from a bound whose value is zero.
  std::optional<TypedValue> min;
  std::optional<TypedValue> max;
  std::vector<DistributionCategory> categories;
  std::uint32_t other_values = 0;

  friend bool operator==(const SubsetDistribution&, const SubsetDistribution&) = default;
};

// Vectors compare element by element, so two snapshots listing the same nodes in a different order
// are unequal.
struct SubsetSnapshot {
  std::vector<SubsetFilter> predicates;
  std::vector<NodeHandle> visible_nodes;
  std::vector<std::uint32_t> visible_edge_ids;
  SubsetCounts counts;
  std::vector<SubsetDistribution> distributions;

  friend bool operator==(const SubsetSnapshot&, const SubsetSnapshot&) = default;
};

}  // namespace tarnel::visual
