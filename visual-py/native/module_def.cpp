// The module `tarnel_visual._native`: multi-phase initialisation with no state of its own and one
// execution slot, which adds the four functions (`_version`, `_serve_path`, `_serve_bytes`,
// `_run_cli`) and the class `_Server`, in that order; the first failure stops it.
//
// `_run_cli(argv)` runs the command line on the calling thread with the interpreter lock released
// and returns its exit status; help, version and usage errors end the process inside the call.

#include <exception>
#include <string>
#include <vector>

#include "visual-cli/cli/cli.h"
#include "visual-core/core_version.h"
#include "visual-py/native/python_api.h"
#include "visual-py/native/serve_functions.h"
#include "visual-py/native/server_object.h"

namespace tarnel::py {

namespace {

constexpr char kModuleDoc[] =
    "The compiled extension of tarnel-visual, imported by the package's `__init__.py`.\n\nThe "
    "module's name must match the module name the package declares, or the package\ncannot "
    "import it.";

// The interpreter reads the part before the "--" line as the function's signature and shows only
// the rest as its help text.
constexpr char kVersionDoc[] =
    "_version()\n--\n\nThe version of the core this extension was built against.\n\n"
    "Underscore-prefixed: private to the Python package, which re-exports what\nit wants under "
    "its own names.";

// The defaults written here are only text; the ones that take effect are in ServeOptions, so the
// two must be changed together.
constexpr char kServePathDoc[] =
    "_serve_path(path, port=0, query_timeout_secs=30, max_load_mb=None)\n--\n\n";

constexpr char kServeBytesDoc[] =
    "_serve_bytes(data, name, port=0, query_timeout_secs=30, max_load_mb=None)\n--\n\n";

constexpr char kRunCliDoc[] =
    "_run_cli(argv)\n--\n\nThe `tarnel-visual` console script. Runs the command line's own "
    "parser and run\nsequence, the same code path as the standalone command, so that the "
    "package's\ncommand and the standalone program cannot diverge in flags, standard-output\n"
    "contract or exit codes.";

PyObject* module_version(PyObject*, PyObject*) {
  return PyUnicode_FromString(visual::kCoreVersion);
}

// The items of `argv` as texts; a `str` is refused although it is a sequence.
bool module_cli_args(PyObject* argv, std::vector<std::string>& args) {
  // Iterating a str yields its characters: "--help" would become six arguments of one character
  // each.
  if (PyUnicode_Check(argv) || !PySequence_Check(argv)) {
    raise(PyExc_TypeError, "_run_cli() argument 'argv' must be a sequence of str");
    return false;
  }
  // The length only sizes the vector. An object that cannot tell its length is still read, so that
  // error is dropped.
  const Py_ssize_t hint = PySequence_Size(argv);
  if (hint < 0) {
    PyErr_Clear();
  } else {
    args.reserve(static_cast<std::size_t>(hint));
  }
  PyRef items(PyObject_GetIter(argv));
  if (!items) return false;
  // PyIter_Next returns null both at the end and on an error, so the loop stops the same way for
  // both; the pending error checked after it tells them apart.
  while (PyRef item{PyIter_Next(items.get())}) {
    if (!PyUnicode_Check(item.get())) {
      raise(PyExc_TypeError, "_run_cli() argument 'argv' must be a sequence of str");
      return false;
    }
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(item.get(), &size);
    // A text with a lone surrogate has no UTF-8 form; the encoding error is already set.
    if (text == nullptr) return false;
    // Copies the bytes, since `text` belongs to the item, which is released at the end of this
    // round.
    args.emplace_back(text, static_cast<std::size_t>(size));
  }
  return !PyErr_Occurred();
}

PyObject* module_run_cli(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"argv", nullptr};
  PyObject* argv = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:_run_cli", const_cast<char**>(keywords),
                                   &argv)) {
    return nullptr;
  }
  std::vector<std::string> cli_args;
  if (!module_cli_args(argv, cli_args)) return nullptr;
  try {
    int status = 0;
    {
      // The arguments are C++ strings by now, so the run needs no Python object. The inner scope
      // gives the lock back before the status becomes a Python int, and before the handler below
      // raises if the run throws.
      const GilReleased unlocked;
      status = server::cli::cli_run(cli_args);
    }
    return PyLong_FromLong(status);
  } catch (const std::exception& error) {
    return raise_internal(error.what());
  }
}

// Walked by the range loop in native_module_exec, hence no closing null entry. It must stay in
// static storage because each function object keeps a pointer to its entry. The casts go through a
// plain function pointer since these functions take a third parameter, which METH_KEYWORDS makes
// the interpreter pass.
PyMethodDef module_functions[] = {
    {"_version", module_version, METH_NOARGS, kVersionDoc},
    {"_serve_path", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(serve_path)),
     METH_VARARGS | METH_KEYWORDS, kServePathDoc},
    {"_serve_bytes", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(serve_bytes)),
     METH_VARARGS | METH_KEYWORDS, kServeBytesDoc},
    {"_run_cli", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(module_run_cli)),
     METH_VARARGS | METH_KEYWORDS, kRunCliDoc},
};

// Returns 0, or -1 with a Python error set, as the import machinery expects of an execution slot.
int native_module_exec(PyObject* module) {
  if (!PyModule_Check(module)) {
    raise(PyExc_TypeError, "the execution slot was handed something other than a module");
    return -1;
  }
  PyRef module_name(PyModule_GetNameObject(module));
  if (!module_name) return -1;
  for (PyMethodDef& def : module_functions) {
    PyRef function(PyCMethod_New(&def, module, module_name.get(), nullptr));
    // PyModule_AddObjectRef takes a reference of its own, so the PyRef still releases the one it
    // holds.
    if (!function || PyModule_AddObjectRef(module, def.ml_name, function.get()) != 0) return -1;
  }
  PyObject* type = server_type();
  if (type == nullptr || PyModule_AddObjectRef(module, "_Server", type) != 0) return -1;
  return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(native_module_exec)},
    {0, nullptr},
};

// The size 0 means no per-module state, and multi-phase initialisation refuses a negative one. The
// method table is null because the execution slot adds the functions.
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "_native", kModuleDoc, 0,       nullptr,
    module_slots,          nullptr,   nullptr,    nullptr,
};

}  // namespace

}  // namespace tarnel::py

// Hands back the definition, not a module: the import machinery then creates the module and runs
// its slots. The symbol has to be PyInit_ followed by the module's name.
PyMODINIT_FUNC PyInit__native() { return PyModuleDef_Init(&tarnel::py::module_definition); }
