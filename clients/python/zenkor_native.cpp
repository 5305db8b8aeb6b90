/* _zenkor_native: the solver inside a Python process, over the C API (include/zenkor.h).
 *
 * A Handle owns one zenkor_solver; zenkor_native.py builds the client's Solver on it, and this
 * module only runs the calls and turns their results into Python objects. A drag stays in C++
 * from the names and values to the dict of changed values: the handles come from
 * zenkor_variable, the changes from zenkor_changes, and each variable's name is kept as a
 * Python str by its handle, so that a drag makes no string and hashes no name it made before.
 *
 * Invariants:
 *  - A call that runs the solver releases the GIL and holds `busy` meanwhile, so no other
 *    thread starts a call on the same handle, or reads the results of this one
 *    (zenkor_changes, zenkor_output, valid until the next call), before this one has read them.
 *  - Variables are deleted only by lines of the command language (del, purge, the variables of
 *    a deleted formula, exit), never by a typed call; a handle may name another variable only
 *    after a deletion. So a name checked since the last line (`generation`) is still the
 *    handle's, and the name cache asks the solver again only after a line.
 */
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "zenkor.h"

namespace py = pybind11;

namespace zenkor {
namespace {

// Handles below this get a slot in the name cache; a larger one (none is expected) is named
// afresh on every change.
constexpr zenkor_var MAX_CACHED_HANDLE = 1 << 24;

struct CachedName {
    std::string text;         // the variable's name when `str` was made
    py::object str;           // the same name as a Python str, its hash computed once
    uint64_t generation = 0;  // the handle's generation when the name was last checked
};

// The Python object owns the solver: it is closed when the object goes, if not before.
struct Handle {
    zenkor_solver *solver = nullptr;  // null once closed
    bool busy = false;                // a call runs with the GIL released
    uint64_t generation = 1;          // counts the lines run, which may delete variables
    std::vector<CachedName> names;    // by variable handle
    std::vector<zenkor_var> vars;     // the handles of the drag being made
    std::vector<double> values;       // its values

    Handle() = default;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { zenkor_close(solver); }
};

// Claims the handle for one call and gives it back however the call ends.
struct Claim {
    Handle &handle;
    explicit Claim(Handle &h) : handle(h) {
        if (h.busy)
            throw std::runtime_error("the solver is in use by another thread");
        h.busy = true;
    }
    ~Claim() { handle.busy = false; }
    Claim(const Claim &) = delete;
    Claim &operator=(const Claim &) = delete;
};

// What a call failed with, for the Python side: the status and zenkor_error's text.
struct Failure {
    int status = ZENKOR_OK;
    std::string error;
};

void note_failure(Handle &h, zenkor_status status, Failure &failure) {
    if (status == ZENKOR_OK || failure.status != ZENKOR_OK)
        return;
    failure.status = status;
    const char *error = zenkor_error(h.solver);
    failure.error = error && *error ? error : zenkor_status_name(status);
}

void append_messages(Handle &h, std::string &messages) {
    size_t length = 0;
    const char *text = zenkor_messages(h.solver, &length);
    if (text && length)
        messages.append(text, length);
}

// A closed handle answers every call as a solver that ended.
bool closed(Handle &h, Failure &failure) {
    if (h.solver)
        return false;
    failure.status = ZENKOR_ERROR_ENDED;
    failure.error = "the solver is closed";
    return true;
}

// The name as the command language takes it, as zenkor.name() checks it: letters, digits,
// '_' and '.', and not a number. Raises ValueError otherwise.
const char *checked_name(py::handle name) {
    Py_ssize_t length = 0;
    const char *text = PyUnicode_Check(name.ptr()) ? PyUnicode_AsUTF8AndSize(name.ptr(), &length)
                                                   : nullptr;
    if (!text)
        PyErr_Clear();
    bool number = true, good = text && length > 0;
    for (Py_ssize_t i = 0; good && i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool digit = c >= '0' && c <= '9';
        good = digit || c == '.' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        number = number && (digit || c == '.');
    }
    if (!good || number)
        throw py::value_error("not a variable name: " + std::string(py::repr(name)));
    return text;
}

// A value as zenkor.number() takes it: an int or a float, not a bool, finite. Raises TypeError
// or ValueError otherwise.
double checked_value(py::handle value) {
    PyObject *o = value.ptr();
    if (PyBool_Check(o) || !(PyLong_Check(o) || PyFloat_Check(o)))
        throw py::type_error("not a number: " + std::string(py::repr(value)));
    double d = PyFloat_Check(o) ? PyFloat_AS_DOUBLE(o) : PyLong_AsDouble(o);
    if (d == -1.0 && PyErr_Occurred())
        throw py::error_already_set();
    if (!std::isfinite(d))
        throw py::value_error("not a finite number: " + std::string(py::repr(value)));
    return d;
}

// The handles of the names, created where missing, into h.vars.
zenkor_status look_up(Handle &h, py::handle names, Failure &failure) {
    h.vars.clear();
    for (py::handle name : names) {
        const char *text = checked_name(name);
        zenkor_var var;
        zenkor_status status = zenkor_variable(h.solver, text, &var);
        if (status != ZENKOR_OK) {
            note_failure(h, status, failure);
            return status;
        }
        h.vars.push_back(var);
    }
    return ZENKOR_OK;
}

const char *name_text(Handle &h, zenkor_var var) {
    const char *text = zenkor_variable_name(h.solver, var);
    if (!text)
        throw std::runtime_error("a changed variable has no name: handle " + std::to_string(var));
    return text;
}

// The variable's name as a Python str (a borrowed reference, valid while the cache holds it,
// or a new one in `fresh` for a handle beyond the cache).
PyObject *name_of(Handle &h, zenkor_var var, py::object &fresh) {
    if (var < 0 || var >= MAX_CACHED_HANDLE) {
        fresh = py::str(name_text(h, var));
        return fresh.ptr();
    }
    size_t slot = static_cast<size_t>(var);
    if (slot >= h.names.size())
        h.names.resize(slot + 1);
    CachedName &cached = h.names[slot];
    if (cached.generation != h.generation) {
        // A line ran since the name was checked: the handle may name another variable now.
        const char *text = name_text(h, var);
        if (!cached.str || cached.text != text) {
            cached.str = py::str(text);
            cached.text = text;
        }
        cached.generation = h.generation;
    }
    return cached.str.ptr();
}

// A dict with room for `count` entries, so that filling it never grows it.
py::dict presized_dict(size_t count) {
#if PY_VERSION_HEX < 0x030D0000
    PyObject *d = _PyDict_NewPresized(static_cast<Py_ssize_t>(count));
#else
    (void)count;
    PyObject *d = PyDict_New();
#endif
    if (!d)
        throw py::error_already_set();
    return py::reinterpret_steal<py::dict>(d);
}

// The changes of the last call into `changed` (made when there are any), each variable's last
// value kept.
void read_changes(Handle &h, py::object &changed) {
    size_t count = 0;
    const zenkor_change *change = zenkor_changes(h.solver, &count);
    if (count == 0)
        return;
    if (!changed)
        changed = presized_dict(count);
    py::object fresh;
    for (size_t i = 0; i < count; i++) {
        PyObject *name = name_of(h, change[i].var, fresh);
        PyObject *value = PyFloat_FromDouble(change[i].value);
        int failed = !value || PyDict_SetItem(changed.ptr(), name, value) < 0;
        Py_XDECREF(value);
        if (failed)
            throw py::error_already_set();
    }
}

py::object dict_or_empty(py::object &changed) {
    return changed ? changed : py::dict();
}

py::object reply_or_none(bool ran, int reply) {
    return ran ? py::object(py::int_(reply)) : py::object(py::none());
}

// --- the calls ---------------------------------------------------------------------------------

Handle *open_handle(bool trace, bool times, bool persistent) {
    zenkor_options options;
    zenkor_options_init(&options);
    options.trace = trace;
    options.times = times;
    options.persistent = persistent;
    zenkor_solver *solver = nullptr;
    zenkor_status status = zenkor_open(&options, &solver);
    if (status == ZENKOR_ERROR_MEMORY)
        throw std::bad_alloc();
    if (status != ZENKOR_OK || !solver)
        throw std::runtime_error(std::string("zenkor_open failed: ") + zenkor_status_name(status));
    Handle *h = new Handle;
    h->solver = solver;
    return h;
}

void close_handle(Handle &h) {
    Claim claim(h);
    zenkor_close(h.solver);
    h.solver = nullptr;
    h.names.clear();
    h.generation++;
}

// One line of the command language: (status, reply, output, messages, error).
py::tuple run_command(Handle &h, const std::string &line) {
    Claim claim(h);
    Failure failure;
    int reply = 0;
    std::string output, messages;
    if (!closed(h, failure)) {
        zenkor_status status;
        h.generation++;
        {
            py::gil_scoped_release release;
            status = zenkor_command(h.solver, line.c_str(), &reply);
        }
        note_failure(h, status, failure);
        size_t length = 0;
        const char *text = zenkor_output(h.solver, &length);
        if (text && length)
            output.assign(text, length);
        append_messages(h, messages);
    }
    return py::make_tuple(failure.status, reply, py::str(output), py::str(messages),
                          py::str(failure.error));
}

// One typed call, run without the GIL (other threads' Python goes on while it solves), then
// its failure and messages noted and, when it succeeded (and *only_after_zero, if given, is 0),
// its changes read: its status.
template <class Call>
zenkor_status run_typed(Handle &h, Failure &failure, std::string &messages, py::object &changed,
                        Call call, const int *only_after_zero = nullptr) {
    zenkor_status status;
    {
        py::gil_scoped_release release;
        status = call();
    }
    note_failure(h, status, failure);
    append_messages(h, messages);
    if (status == ZENKOR_OK && (only_after_zero == nullptr || *only_after_zero == 0))
        read_changes(h, changed);
    return status;
}

// "new" on the typed path: (status, reply, changes, messages, error).
py::tuple announce(Handle &h, py::iterable names) {
    Claim claim(h);
    Failure failure;
    int reply = 0;
    py::object changed;
    std::string messages;
    if (!closed(h, failure) && look_up(h, names, failure) == ZENKOR_OK)
        run_typed(h, failure, messages, changed, [&] {
            return zenkor_announce(h.solver, h.vars.data(), h.vars.size(), &reply);
        });
    return py::make_tuple(failure.status, reply, dict_or_empty(changed), py::str(messages),
                          py::str(failure.error));
}

// "val" on the typed path: (status, reply, changes, messages, error).
py::tuple give_values(Handle &h, py::iterable values) {
    Claim claim(h);
    Failure failure;
    int reply = 0;
    py::object changed;
    std::string messages;
    h.values.clear();
    for (py::handle value : values)
        h.values.push_back(checked_value(value));
    if (!closed(h, failure))
        run_typed(h, failure, messages, changed, [&] {
            return zenkor_drag(h.solver, h.values.data(), h.values.size(), &reply);
        });
    return py::make_tuple(failure.status, reply, dict_or_empty(changed), py::str(messages),
                          py::str(failure.error));
}

// "new" and "val" in one, from a mapping name -> value: (status, reply of the announce, reply
// of the drag or None when it did not run, the changes of both, messages, error).
py::tuple drag(Handle &h, py::object mapping) {
    Claim claim(h);
    Failure failure;
    py::dict given = PyDict_Check(mapping.ptr()) ? py::reinterpret_borrow<py::dict>(mapping)
                                                 : py::dict(mapping);
    h.values.clear();
    for (auto item : given)
        h.values.push_back(checked_value(item.second));
    int announced = 0, dragged = 0;
    bool ran = false;
    py::object changed;
    std::string messages;
    if (!closed(h, failure) && look_up(h, given, failure) == ZENKOR_OK) {
        const zenkor_status status = run_typed(
            h, failure, messages, changed,
            [&] { return zenkor_announce(h.solver, h.vars.data(), h.vars.size(), &announced); },
            &announced);
        if (status == ZENKOR_OK && announced == 0) {
            run_typed(h, failure, messages, changed, [&] {
                return zenkor_drag(h.solver, h.values.data(), h.values.size(), &dragged);
            });
            ran = true;
        }
    }
    return py::make_tuple(failure.status, announced, reply_or_none(ran, dragged),
                          dict_or_empty(changed), py::str(messages), py::str(failure.error));
}

// The exact value and bounds of each named variable: a list of (value, low, high), None for a
// name that names no variable; bounds at infinity (+-1e7 and beyond) are +-inf.
py::list read_variables(Handle &h, py::iterable names) {
    Claim claim(h);
    py::list result;
    Failure failure;
    if (closed(h, failure))
        throw std::runtime_error(failure.error);
    constexpr double INFINITE = 1e7;
    for (py::handle name : names) {
        zenkor_var var;
        double value, low, high;
        const char *text = checked_name(name);
        if (zenkor_find_variable(h.solver, text, &var) != ZENKOR_OK ||
            zenkor_value(h.solver, var, &value) != ZENKOR_OK ||
            zenkor_bounds(h.solver, var, &low, &high) != ZENKOR_OK) {
            result.append(py::none());
            continue;
        }
        if (low <= -INFINITE)
            low = -HUGE_VAL;
        if (high >= INFINITE)
            high = HUGE_VAL;
        result.append(py::make_tuple(value, low, high));
    }
    return result;
}

}  // namespace
}  // namespace zenkor

PYBIND11_MODULE(_zenkor_native, m) {
    using namespace zenkor;
    m.doc() = "The Zenkor solver in this process, over its C API; zenkor_native builds on it.";
    py::class_<Handle>(m, "Handle")
        .def(py::init(&open_handle), py::arg("trace") = false, py::arg("times") = false,
             py::arg("persistent") = false)
        .def("close", &close_handle)
        .def_property_readonly("closed", [](const Handle &h) { return h.solver == nullptr; })
        .def_property_readonly("busy", [](const Handle &h) { return h.busy; })
        .def("command", &run_command, py::arg("line"))
        .def("announce", &announce, py::arg("names"))
        .def("give_values", &give_values, py::arg("values"))
        .def("drag", &drag, py::arg("values"))
        .def("read", &read_variables, py::arg("names"));
    m.attr("OK") = static_cast<int>(ZENKOR_OK);
    m.attr("ERROR_ARGUMENT") = static_cast<int>(ZENKOR_ERROR_ARGUMENT);
    m.attr("ERROR_NO_VARIABLE") = static_cast<int>(ZENKOR_ERROR_NO_VARIABLE);
    m.attr("ERROR_ENDED") = static_cast<int>(ZENKOR_ERROR_ENDED);
    m.attr("ERROR_FATAL") = static_cast<int>(ZENKOR_ERROR_FATAL);
    m.attr("ERROR_MEMORY") = static_cast<int>(ZENKOR_ERROR_MEMORY);
    m.attr("ERROR_BUSY") = static_cast<int>(ZENKOR_ERROR_BUSY);
    m.attr("ERROR_OUTPUT") = static_cast<int>(ZENKOR_ERROR_OUTPUT);
    m.def("status_name", [](int status) { return zenkor_status_name(status); });
    m.attr("VERSION") = zenkor_version();
}
