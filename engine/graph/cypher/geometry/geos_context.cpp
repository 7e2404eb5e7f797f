/*
 * Holds the GEOS context in a thread_local object, so a handle and the geometries made with it
 * should stay on the thread that asked for it.
 */
#include "engine/graph/cypher/geometry/geos_context.h"

namespace tarnel::engine::cypher {
namespace {

class GeosContext {
 public:
  GeosContext() : handle_(GEOS_init_r()) {
    if (handle_ != nullptr) {
      GEOSContext_setErrorMessageHandler_r(
          handle_, [](const char*, void*) {}, nullptr);
      GEOSContext_setNoticeMessageHandler_r(
          handle_, [](const char*, void*) {}, nullptr);
    }
  }
  ~GeosContext() {
    if (handle_ != nullptr) GEOS_finish_r(handle_);
  }
  // A copy would hold the same handle, and GEOS_finish_r would run on it twice.
  GeosContext(const GeosContext&) = delete;
  GeosContext& operator=(const GeosContext&) = delete;
  [[nodiscard]] GEOSContextHandle_t get() const { return handle_; }

 private:
  GEOSContextHandle_t handle_;
};

}  // namespace

GEOSContextHandle_t geos_context() {
  thread_local GeosContext geos;
  return geos.get();
}

}  // namespace tarnel::engine::cypher
