/*
 * Spells the storage kind of a saved view.
 */
#include "visual-core/model/saved_view_marker.h"

namespace tarnel::visual {

std::string_view saved_view_storage_name(SavedViewStorage storage) {
  // Any value other than Durable reads as "session".
  return storage == SavedViewStorage::Durable ? "durable" : "session";
}

}  // namespace tarnel::visual
