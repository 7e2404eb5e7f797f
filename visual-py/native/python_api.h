#pragma once
// The module's few helpers over the interpreter's stable C API: an owned reference, the released
// interpreter lock as a scope, and the exceptions the module raises of its own.
//
// Every function here is called with the interpreter lock held.

#include <Python.h>

#include <string_view>
#include <utility>

namespace tarnel::py {

// An owned (strong) reference; released on destruction.
class PyRef {
 public:
  PyRef() = default;
  explicit PyRef(PyObject* owned) : object_(owned) {}
  PyRef(PyRef&& other) noexcept : object_(other.release()) {}
  PyRef& operator=(PyRef&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  ~PyRef() { Py_XDECREF(object_); }

  [[nodiscard]] PyObject* get() const { return object_; }
  [[nodiscard]] PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_ = nullptr;
};

// Releases the interpreter lock for the scope and takes it back on every way out of it. Within
// the scope no Python object may be touched.
class GilReleased {
 public:
  GilReleased() : state_(PyEval_SaveThread()) {}
  GilReleased(const GilReleased&) = delete;
  GilReleased& operator=(const GilReleased&) = delete;
  ~GilReleased() { PyEval_RestoreThread(state_); }

 private:
  PyThreadState* state_;
};

// Raises `type` with `message` (UTF-8) and returns null, for `return raise(...)`.
PyObject* raise(PyObject* type, std::string_view message);

// Raises the module's internal-error exception, derived from `BaseException` but not from
// `Exception`, so that a broken invariant is not swallowed by an `except Exception`; it still
// never ends the interpreter. Returns null.
PyObject* raise_internal(std::string_view message);

}  // namespace tarnel::py
