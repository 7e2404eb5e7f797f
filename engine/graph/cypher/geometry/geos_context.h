#pragma once
// The computational-geometry library's context for the calling thread, and owning handles of its
// geometries. Only the files that call the library include this header: it brings in the
// library's C interface.
//
// One context per thread, created on first use and released when the thread ends; the library's
// error and notice messages are dropped (callers treat a failed computation as "no answer").

#include <geos_c.h>

#include <memory>

namespace tarnel::engine::cypher {

// The calling thread's context; nullptr when the library could not start one.
[[nodiscard]] GEOSContextHandle_t geos_context();

struct GeosGeometryDeleter {
  GEOSContextHandle_t handle;
  void operator()(GEOSGeometry* g) const {
    if (g != nullptr) GEOSGeom_destroy_r(handle, g);
  }
};
using GeosGeometryPtr = std::unique_ptr<GEOSGeometry, GeosGeometryDeleter>;

[[nodiscard]] inline GeosGeometryPtr geos_own(GEOSContextHandle_t h, GEOSGeometry* g) {
  return GeosGeometryPtr(g, GeosGeometryDeleter{h});
}

}  // namespace tarnel::engine::cypher
