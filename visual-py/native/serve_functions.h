#pragma once
// `_serve_path(path, port=0, query_timeout_secs=30, max_load_mb=None)` and
// `_serve_bytes(data, name, port=0, query_timeout_secs=30, max_load_mb=None)`: open a graph into
// a new session with the interpreter lock released (`session_open_path` or `session_open_bytes`,
// the command line's own way), start its server (server_handle.h) and return a `_Server`.
//
// Arguments are converted by hand, in parameter order, the first failure raising at once:
// `path` and `name` must be `str` (encoded as UTF-8, a NUL byte kept for the loader to refuse),
// `data` must be `bytes` (its own buffer is loaded, not a copy), `port` an index from 0 to 65535,
// `query_timeout_secs` and `max_load_mb` (or None) non-negative indexes below 2^64; a value out of
// range raises OverflowError.
//
// A failure of the open raises by the error's kind: a revision conflict or a failed query
// RuntimeError, a bad request ValueError, a load failure by its I/O kind (invalid input or data
// ValueError, not found FileNotFoundError, out of memory MemoryError, any other OSError for a path
// and ValueError for bytes), with the error's display text.

#include "visual-py/native/python_api.h"

namespace tarnel::py {

PyObject* serve_path(PyObject* module, PyObject* args, PyObject* kwargs);
PyObject* serve_bytes(PyObject* module, PyObject* args, PyObject* kwargs);

}  // namespace tarnel::py
