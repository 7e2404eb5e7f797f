#pragma once
// The class `_Server`: the Python face of a `ServerHandle` (server_handle.h). Its members are
// read-only: `url`, `port`, `pid`, `graph`, `launch_info` (a new dict on every read), `closed`,
// `stale`, the method `close()` and the repr. Instances come from `_serve_path` and
// `_serve_bytes` only; the class cannot be instantiated from Python.
//
// `close()` holds the handle exclusively while it waits for the server thread with the
// interpreter lock released: another thread's `close()`, attribute read or repr in that time
// raises RuntimeError at once instead of waiting.

#include <memory>

#include "visual-py/native/python_api.h"
#include "visual-py/native/server_handle.h"

namespace tarnel::py {

// The class, created on first use and kept for the life of the process; null with the error set.
[[nodiscard]] PyObject* server_type();

// A new `_Server` owning `handle`, or null with the error set (the handle is then dropped, which
// tells its server to stop).
[[nodiscard]] PyObject* new_server_object(std::unique_ptr<ServerHandle> handle);

}  // namespace tarnel::py
