#pragma once
// A request that acts on one saved view by name (restore it, delete it): which store holds it, its
// name, and the request's mutation options. The name's length and characters are the saved-view
// store's to judge.

#include <string>

#include "visual-core/model/mutation_options.h"
#include "visual-core/model/saved_view_marker.h"

namespace tarnel::visual {

struct NamedView {
  SavedViewStorage storage = SavedViewStorage::Durable;
  std::string name;
  MutationOptions options;

  friend bool operator==(const NamedView&, const NamedView&) = default;
};

}  // namespace tarnel::visual
