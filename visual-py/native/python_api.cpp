/*
 * Sets Python exceptions from C++ text and returns null whatever happens. If making the message or
 * the internal error's type fails, the error from that failure is the one left pending.
 */
#include "visual-py/native/python_api.h"

#include <string>

namespace tarnel::py {

namespace {

// Process-wide and never released: created on first use, like the module's class.
PyObject* internal_error_type() {
  static PyObject* type = nullptr;
  // A failed creation leaves the pointer null, so the next call tries again.
  if (type == nullptr) {
    type =
        PyErr_NewExceptionWithDoc("tarnel_visual._native.InternalError",
                                  "An invariant of the extension failed; the message says which.",
                                  PyExc_BaseException, nullptr);
  }
  return type;
}

}  // namespace

PyObject* raise(PyObject* type, std::string_view message) {
  PyRef text(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
  if (text) PyErr_SetObject(type, text.get());
  return nullptr;
}

PyObject* raise_internal(std::string_view message) {
  PyObject* type = internal_error_type();
  if (type == nullptr) return nullptr;
  return raise(type, message);
}

}  // namespace tarnel::py
