#pragma once
// The `set_subset` tool's filter arguments, twins of `SubsetFilter` and `SubsetPredicate`
// (view/subset.h) with the same members and the same six kinds, except that field references are
// `FieldArg` and category values and numeric bounds are `ScalarArg` (no null, list or map). The
// tool passes them on as viewer records made by filter_arg_value.h.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "visual-cli/mcp/field_arg.h"
#include "visual-cli/mcp/scalar_arg.h"

namespace tarnel::server {

struct PredicateArg {
  struct Type {
    std::vector<std::string> node_types;
    friend bool operator==(const Type&, const Type&) = default;
  };
  struct Category {
    FieldArg field;
    std::vector<ScalarArg> values;
    bool include_null = false;
    bool include_missing = false;
    friend bool operator==(const Category&, const Category&) = default;
  };
  struct NumericRange {
    FieldArg field;
    std::optional<ScalarArg> min;
    std::optional<ScalarArg> max;
    bool include_null = false;
    bool include_missing = false;
    friend bool operator==(const NumericRange&, const NumericRange&) = default;
  };
  struct Missing {
    FieldArg field;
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

  std::variant<Type, Category, NumericRange, Missing, Relation, HideIsolated> kind = HideIsolated{};

  friend bool operator==(const PredicateArg&, const PredicateArg&) = default;
};

struct FilterArg {
  std::string id;
  bool enabled = true;
  PredicateArg predicate;

  friend bool operator==(const FilterArg&, const FilterArg&) = default;
};

}  // namespace tarnel::server
