/*
 * Checks the Python arguments, opens a graph and returns the Python object for its running server.
 * Both entry points take the same path: arguments are converted with the interpreter lock held,
 * the session is opened without it, and serve_session, with the lock back, starts the server
 * thread and wraps its handle. Each step that fails leaves a Python error set and returns null or
 * an empty optional, which the callers pass straight up. C++ exceptions derived from
 * std::exception that are thrown while opening or serving end as the module's internal error.
 */
#include "visual-py/native/serve_functions.h"

#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/io_error.h"
#include "visual-core/model/core_error.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"
#include "visual-py/native/server_handle.h"
#include "visual-py/native/server_object.h"

namespace tarnel::py {

namespace {

// The name of `object`'s type, for conversion errors.
std::string serve_type_name(PyObject* object) {
  PyRef name(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__name__"));
  const char* text = name ? PyUnicode_AsUTF8AndSize(name.get(), nullptr) : nullptr;
  // A failed lookup must not stay pending, as the caller is about to raise its own TypeError; the
  // name then falls back to "object".
  PyErr_Clear();
  return text ? text : "object";
}

// Returns null with the error set, so a caller may return its result directly.
PyObject* serve_wrong_type(const char* function, const char* argument, const char* expected,
                           PyObject* given) {
  return raise(PyExc_TypeError, std::string(function) + "() argument '" + argument + "' must be " +
                                    expected + ", not " + serve_type_name(given));
}

// The view points into UTF-8 text cached inside the str, so it lasts as long as that object. The
// call's arguments keep it alive, which lets the entry points read it while the lock is released.
std::optional<std::string_view> serve_text_argument(const char* function, const char* argument,
                                                    PyObject* value) {
  if (!PyUnicode_Check(value)) {
    serve_wrong_type(function, argument, "str", value);
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(value, &size);
  // The str has no UTF-8 form, for example a lone surrogate; the encoding error is set.
  if (text == nullptr) return std::nullopt;
  return std::string_view(text, static_cast<std::size_t>(size));
}

// An index below 2^64 (a negative one raises OverflowError), or none with the error set.
std::optional<std::uint64_t> serve_u64_argument(PyObject* value) {
  // Takes an int or an object with `__index__`; a float such as 30.0 raises TypeError.
  PyRef index(PyNumber_Index(value));
  if (!index) return std::nullopt;
  const unsigned long long number = PyLong_AsUnsignedLongLong(index.get());
  // The error marker is also a valid result, 2^64 - 1, so only a pending error tells the two
  // apart.
  if (number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
  return static_cast<std::uint64_t>(number);
}

// Uses a signed conversion with an overflow flag so that bad integers get one message: -1 converts
// and fails the range test, 65536 fails it too, and 2^70 sets the flag without raising.
std::optional<std::uint16_t> serve_port_argument(PyObject* value) {
  PyRef index(PyNumber_Index(value));
  if (!index) return std::nullopt;
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (number == -1 && PyErr_Occurred()) return std::nullopt;
  if (overflow != 0 || number < 0 || number > 65535) {
    raise(PyExc_OverflowError, "port must be in 0..65535");
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(number);
}

// The initial values stand for arguments that were not passed. An empty max_load_mb goes to the
// session as no value.
struct ServeOptions {
  std::uint16_t port = 0;
  std::uint64_t query_timeout_secs = 30;
  std::optional<std::uint64_t> max_load_mb;
};

// Converts the three trailing parameters (each null when not passed), in order.
std::optional<ServeOptions> serve_options(PyObject* port, PyObject* query_timeout_secs,
                                          PyObject* max_load_mb) {
  ServeOptions options;
  // Starts from the default so that the optional has a value to read when the argument was not
  // passed; the assignment in the condition below replaces it otherwise.
  std::optional<std::uint16_t> port_value = options.port;
  if (port != nullptr && !(port_value = serve_port_argument(port))) return std::nullopt;
  options.port = *port_value;
  std::optional<std::uint64_t> timeout = options.query_timeout_secs;
  if (query_timeout_secs != nullptr && !(timeout = serve_u64_argument(query_timeout_secs))) {
    return std::nullopt;
  }
  options.query_timeout_secs = *timeout;
  // None counts as not passed for this parameter alone; for the other two it reaches
  // PyNumber_Index and raises TypeError.
  if (max_load_mb != nullptr && max_load_mb != Py_None &&
      !(options.max_load_mb = serve_u64_argument(max_load_mb))) {
    return std::nullopt;
  }
  return options;
}

// The class of a load failure, by the kind of its I/O error.
PyObject* load_error_class(engine::IoErrorKind kind, bool bytes_source) {
  switch (kind) {
    case engine::IoErrorKind::InvalidInput:
    case engine::IoErrorKind::InvalidData:
      return PyExc_ValueError;
    case engine::IoErrorKind::NotFound:
      return PyExc_FileNotFoundError;
    case engine::IoErrorKind::OutOfMemory:
      return PyExc_MemoryError;
    default:
      // Bytes that fail otherwise are taken to be bad bytes; a path's failure is the system's.
      return bytes_source ? PyExc_ValueError : PyExc_OSError;
  }
}

PyObject* core_error_to_pyerr(const visual::CoreError& error, bool bytes_source) {
  // Stands for the kinds not picked out below. The load details are read only after the kind has
  // been checked.
  PyObject* type = PyExc_RuntimeError;
  if (error.kind() == visual::CoreErrorKind::Request) type = PyExc_ValueError;
  if (error.kind() == visual::CoreErrorKind::Load) {
    type = load_error_class(error.as_load()->kind, bytes_source);
  }
  return raise(type, visual::core_error_display(error));
}

// Starts the server of an opened session and wraps it, or raises.
PyObject* serve_session(std::expected<std::shared_ptr<visual::Session>, visual::CoreError> session,
                        std::string_view label, std::uint16_t port, bool bytes_source) {
  if (!session) return core_error_to_pyerr(session.error(), bytes_source);
  // Called with the lock held; start_server_thread releases it by itself while it waits for the
  // server.
  auto handle = start_server_thread(std::move(*session), std::string(label), port);
  if (!handle) {
    PyObject* type =
        handle.error().kind == StartFailure::Kind::Os ? PyExc_OSError : PyExc_RuntimeError;
    return raise(type, handle.error().message);
  }
  return new_server_object(std::move(*handle));
}

}  // namespace

PyObject* serve_path(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"path", "port", "query_timeout_secs", "max_load_mb", nullptr};
  PyObject* path_object = nullptr;
  PyObject* port = nullptr;
  PyObject* timeout = nullptr;
  PyObject* max_load_mb = nullptr;
  // Only the first argument is required, and the others stay null when not passed. They are parsed
  // as plain objects so that the helpers above do the conversion and word the errors; the text
  // after the colon names the function in the parser's own messages.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OOO:_serve_path", const_cast<char**>(keywords),
                                   &path_object, &port, &timeout, &max_load_mb)) {
    return nullptr;
  }
  const auto path = serve_text_argument("_serve_path", "path", path_object);
  if (!path) return nullptr;
  const auto options = serve_options(port, timeout, max_load_mb);
  if (!options) return nullptr;
  try {
    // Lives outside the lock scope so that the result outlasts it. It starts as an error because a
    // default-made value would count as success with a null session; the open replaces it.
    std::expected<std::shared_ptr<visual::Session>, visual::CoreError> session =
        std::unexpected(visual::CoreError::request(""));
    {
      // This scope has to end before serve_session, which creates Python objects. If the open
      // throws, unwinding takes the lock back before the handler raises.
      const GilReleased unlocked;
      session = visual::session_open_path(*path, options->max_load_mb, options->query_timeout_secs);
    }
    return serve_session(std::move(session), *path, options->port, false);
  } catch (const std::exception& error) {
    return raise_internal(error.what());
  }
}

PyObject* serve_bytes(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"data",        "name", "port", "query_timeout_secs",
                                   "max_load_mb", nullptr};
  PyObject* data = nullptr;
  PyObject* name_object = nullptr;
  PyObject* port = nullptr;
  PyObject* timeout = nullptr;
  PyObject* max_load_mb = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|OOO:_serve_bytes",
                                   const_cast<char**>(keywords), &data, &name_object, &port,
                                   &timeout, &max_load_mb)) {
    return nullptr;
  }
  // A bytearray is refused: its content could change while it is loaded without the lock.
  if (!PyBytes_Check(data)) return serve_wrong_type("_serve_bytes", "data", "bytes", data);
  char* buffer = nullptr;
  Py_ssize_t size = 0;
  // With a size to fill in, the call accepts zero bytes inside the data.
  if (PyBytes_AsStringAndSize(data, &buffer, &size) != 0) return nullptr;
  const auto name = serve_text_argument("_serve_bytes", "name", name_object);
  if (!name) return nullptr;
  const auto options = serve_options(port, timeout, max_load_mb);
  if (!options) return nullptr;
  try {
    // The bytes object is immutable and the caller keeps it alive for the call: its own buffer is
    // loaded without the lock.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(buffer),
                                              static_cast<std::size_t>(size));
    std::expected<std::shared_ptr<visual::Session>, visual::CoreError> session =
        std::unexpected(visual::CoreError::request(""));
    {
      const GilReleased unlocked;
      session = visual::session_open_bytes(bytes, std::string(*name), options->max_load_mb,
                                           options->query_timeout_secs);
    }
    // The name becomes the server's label, and `true` turns load failures of no special kind into
    // ValueError rather than OSError.
    return serve_session(std::move(session), *name, options->port, true);
  } catch (const std::exception& error) {
    return raise_internal(error.what());
  }
}

}  // namespace tarnel::py
