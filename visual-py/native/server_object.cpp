/*
 * Wraps a ServerHandle in a Python object whose lifetime decides when the handle is deleted.
 * Attribute reads and the repr pass through one gate that refuses them while the `closing` flag is
 * set; otherwise they build a fresh Python value from the handle. Closing sets that flag, lets the
 * handle do the waiting, then clears it and turns the outcome into text or an exception. The slot
 * tables tie these functions to a heap type that is built on demand and used for each new object.
 */
#include "visual-py/native/server_object.h"

#include <fmt/format.h>

#include <atomic>
#include <string>
#include <utility>

namespace tarnel::py {

namespace {

struct ServerObject {
  // Owned by this object and deleted in `server_dealloc`. Closing leaves the pointer in place, so
  // `url`, `port` and the rest can still be read afterwards.
  PyObject_HEAD ServerHandle* handle;
  // Set while `close()` waits with the interpreter lock released.
  std::atomic<bool> closing;
};

constexpr char kServerDoc[] =
    "A running server, and the only handle that can stop it.\n\nHeld by the Python `Server` "
    "wrapper, which adds the notebook rendering and\nthe `atexit` registration. Nothing here knows "
    "what a notebook is.";

constexpr char kLaunchInfoDoc[] =
    "The launch contract as a dictionary: the same five keys (url, port, pid, graph,\nmcp) that "
    "the command line writes to standard output, built from the same record\nso that the two "
    "cannot drift. The Python path prints nothing: a library that\nwrites to standard output "
    "corrupts whatever its caller was writing there.\nThe server started from Python is the "
    "command line's server, so the package's\nnotebook display serves MCP at the `mcp` URL as "
    "well.";

constexpr char kStaleDoc[] =
    "Whether this handle belongs to a process that no longer exists as far\nas its server thread "
    "is concerned.";

// CPython takes the part up to the `--` line as the method's text signature and shows only the
// rest as its `__doc__`.
constexpr char kCloseDoc[] =
    "close($self)\n--\n\nStop the server and wait for its thread. Returns which of the three\n"
    "outcomes happened.";

ServerObject* server_object_of(PyObject* self) { return reinterpret_cast<ServerObject*>(self); }

// The handle for a read, or null with RuntimeError set while another thread is inside `close()`.
const ServerHandle* server_handle_for_read(PyObject* self) {
  ServerObject* object = server_object_of(self);
  if (object->closing.load()) {
    raise(PyExc_RuntimeError, "the server handle is in use: close() is waiting on another thread");
    return nullptr;
  }
  return object->handle;
}

// The length is passed explicitly, so the view needs no terminator. The bytes must be UTF-8;
// otherwise the result is null with a decoding error set.
PyObject* server_text(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* server_url(const ServerHandle& handle) { return server_text(handle.url()); }
PyObject* server_port(const ServerHandle& handle) { return PyLong_FromUnsignedLong(handle.port()); }
PyObject* server_pid(const ServerHandle& handle) { return PyLong_FromUnsignedLong(handle.pid()); }
PyObject* server_graph(const ServerHandle& handle) { return server_text(handle.graph()); }
PyObject* server_closed(const ServerHandle& handle) { return PyBool_FromLong(handle.closed()); }
PyObject* server_stale(const ServerHandle& handle) { return PyBool_FromLong(handle.stale()); }

PyObject* server_launch_info(const ServerHandle& handle) {
  PyRef info(PyDict_New());
  if (!info) return nullptr;
  const std::pair<const char*, PyRef> entries[] = {
      {"url", PyRef(server_url(handle))},        {"port", PyRef(server_port(handle))},
      {"pid", PyRef(server_pid(handle))},        {"graph", PyRef(server_graph(handle))},
      {"mcp", PyRef(server_text(handle.mcp()))},
  };
  for (const auto& [key, value] : entries) {
    // A null value means its creation failed with the Python error already set, so nothing more is
    // raised here. The dictionary takes its own reference to each value, and the entries keep
    // theirs.
    if (!value || PyDict_SetItemString(info.get(), key, value.get()) != 0) return nullptr;
  }
  return info.release();
}

// An attribute: `Read` of the handle, each read a new object.
template <PyObject* (*Read)(const ServerHandle&)>
PyObject* server_attribute(PyObject* self, void*) {
  const ServerHandle* handle = server_handle_for_read(self);
  return handle ? Read(*handle) : nullptr;
}

PyObject* server_repr(PyObject* self) {
  const ServerHandle* handle = server_handle_for_read(self);
  if (!handle) return nullptr;
  return server_text(fmt::format("#<tarnel_visual._native._Server url={} closed={}>", handle->url(),
                                 handle->closed() ? "true" : "false"));
}

PyObject* server_close(PyObject* self, PyObject*) {
  ServerObject* object = server_object_of(self);
  bool expected = false;
  // Test and set in one step: of two overlapping calls, the first turns false into true and goes
  // on, while the second finds true and raises without touching the handle.
  if (!object->closing.compare_exchange_strong(expected, true)) {
    return raise(PyExc_RuntimeError,
                 "the server handle is in use: close() is waiting on another thread");
  }
  auto outcome = object->handle->close();
  // Cleared before the outcome is examined, so a failed wait also makes the object readable again.
  object->closing.store(false);
  if (!outcome) {
    return raise_internal(fmt::format("could not wait for the server thread: {}", outcome.error()));
  }
  return PyUnicode_FromString(close_outcome_text(*outcome));
}

// Cannot run during a `close()` call, because the caller holds a reference to the object. Deleting
// the handle of a server still running signals it to stop without waiting.
void server_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  delete server_object_of(self)->handle;
  auto free_object = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_object(self);
  // An instance of a heap type holds a reference to its type. It is given back last, since `type`
  // is still needed to find the free function.
  Py_DECREF(type);
}

PyGetSetDef server_members[] = {
    {"url", server_attribute<server_url>, nullptr, nullptr, nullptr},
    {"port", server_attribute<server_port>, nullptr, nullptr, nullptr},
    {"pid", server_attribute<server_pid>, nullptr, nullptr, nullptr},
    {"graph", server_attribute<server_graph>, nullptr, nullptr, nullptr},
    {"launch_info", server_attribute<server_launch_info>, nullptr, kLaunchInfoDoc, nullptr},
    {"closed", server_attribute<server_closed>, nullptr, nullptr, nullptr},
    {"stale", server_attribute<server_stale>, nullptr, kStaleDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef server_methods[] = {
    {"close", server_close, METH_NOARGS, kCloseDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot server_slots[] = {
    {Py_tp_doc, const_cast<char*>(kServerDoc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(server_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(server_repr)},
    {Py_tp_getset, server_members},
    {Py_tp_methods, server_methods},
    {0, nullptr},
};

// With instantiation disallowed, calling the class from Python raises TypeError, so no object
// exists without a handle set by `new_server_object`.
PyType_Spec server_spec = {
    "tarnel_visual._native._Server",
    static_cast<int>(sizeof(ServerObject)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    server_slots,
};

}  // namespace

PyObject* server_type() {
  // The static keeps the one reference, so callers get a borrowed pointer. After a failed creation
  // it stays null and the next call tries again.
  static PyObject* type = nullptr;
  if (type == nullptr) type = PyType_FromSpec(&server_spec);
  return type;
}

// `handle` must not be null: the methods use it unchecked.
PyObject* new_server_object(std::unique_ptr<ServerHandle> handle) {
  auto* type = reinterpret_cast<PyTypeObject*>(server_type());
  if (type == nullptr) return nullptr;
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  PyObject* self = alloc(type, 0);
  if (self == nullptr) return nullptr;
  ServerObject* object = server_object_of(self);
  // Ownership moves only once allocation has succeeded; on the earlier returns the unique_ptr
  // still destroys the handle.
  object->handle = handle.release();
  // `tp_alloc` returns zeroed memory and runs no C++ constructors, so the atomic is constructed in
  // place.
  new (&object->closing) std::atomic<bool>(false);
  return self;
}

}  // namespace tarnel::py
