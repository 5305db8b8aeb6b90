/* Zenkor from C++: a header-only wrapper over the C API of zenkor.h (C++17).
 *
 * zenkor::api::Solver owns one solver handle: it opens it when constructed, closes it when
 * destroyed, and can be moved but not copied. A call whose status is negative throws
 * zenkor::api::Error, which carries the status and the solver's error text; the replies of
 * the command language (-1 refused, -10 a line in error, ...) are results, returned as ints.
 * Texts and change lists handed out stay valid until the next call on the same solver, as in
 * the C API.
 *
 *     zenkor::api::Solver z;
 *     z.command("add 1 a.v 1 b.v = 30");          // 1, the formula's number
 *     zenkor_var a = z.variable("a.v");
 *     z.announce({a});                             // 0
 *     z.drag({10.0});                              // 0
 *     for (const zenkor_change &c : z.changes())   // a.v 10, b.v 20
 *         std::printf("%s %g\n", z.name(c.var), c.value);
 */
#ifndef ZENKOR_HPP
#define ZENKOR_HPP

#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "zenkor.h"

namespace zenkor::api {

// A call that failed: status() is its negative zenkor_status, what() the solver's reason
// (the status's name when the solver gave none).
class Error : public std::runtime_error {
public:
    Error(zenkor_status status, const char *text)
        : std::runtime_error(text != nullptr && *text != '\0' ? text : zenkor_status_name(status)),
          status_(status) {}
    zenkor_status status() const noexcept { return status_; }

private:
    zenkor_status status_;
};

// The changed variables of the last announce or drag, as a range of zenkor_change.
struct Changes {
    const zenkor_change *first = nullptr;
    size_t count = 0;

    const zenkor_change *begin() const noexcept { return first; }
    const zenkor_change *end() const noexcept { return first + count; }
    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    const zenkor_change &operator[](size_t i) const noexcept { return first[i]; }
};

struct Bounds {
    double lower;
    double upper;
};

// The defaults of zenkor_options_init, to change a field before opening a solver.
inline zenkor_options default_options() noexcept
{
    zenkor_options options;
    zenkor_options_init(&options);
    return options;
}

class Solver {
public:
    // Opens a solver with an empty model; throws Error when it cannot be opened.
    Solver() : Solver(default_options()) {}
    explicit Solver(const zenkor_options &options)
    {
        zenkor_status status = zenkor_open(&options, &handle_);
        if (status != ZENKOR_OK)
            throw Error(status, nullptr);
    }
    Solver(Solver &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Solver &operator=(Solver &&other) noexcept
    {
        if (this != &other) {
            zenkor_close(handle_);
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Solver(const Solver &) = delete;
    Solver &operator=(const Solver &) = delete;
    ~Solver() { zenkor_close(handle_); }

    // The C handle, for calls the wrapper does not cover; null after a move.
    zenkor_solver *handle() const noexcept { return handle_; }

    // Runs one line in the machine dialect and returns its reply; what it wrote is in
    // output(), its messages in messages().
    int command(const std::string &line)
    {
        int reply = 0;
        check(zenkor_command(handle_, line.c_str(), &reply));
        return reply;
    }
    std::string_view output() const
    {
        size_t length = 0;
        const char *text = zenkor_output(handle_, &length);
        return std::string_view(text, length);
    }
    std::string_view messages() const
    {
        size_t length = 0;
        const char *text = zenkor_messages(handle_, &length);
        return std::string_view(text, length);
    }

    // The variable of that name, created when it does not exist.
    zenkor_var variable(const std::string &name)
    {
        zenkor_var var = 0;
        check(zenkor_variable(handle_, name.c_str(), &var));
        return var;
    }
    // The variable of that name if it exists.
    std::optional<zenkor_var> find(const std::string &name)
    {
        zenkor_var var = 0;
        zenkor_status status = zenkor_find_variable(handle_, name.c_str(), &var);
        if (status == ZENKOR_ERROR_NO_VARIABLE)
            return std::nullopt;
        check(status);
        return var;
    }
    // The variable's name; throws for a handle that names no variable.
    const char *name(zenkor_var var) const
    {
        const char *name = zenkor_variable_name(handle_, var);
        if (name == nullptr)
            throw Error(handle_ == nullptr ? ZENKOR_ERROR_ARGUMENT : ZENKOR_ERROR_NO_VARIABLE,
                        nullptr);
        return name;
    }

    // "new": names the variables of the next drags; returns 0, or -1 when the formulas
    // contradict each other. Takes a braced list, a pointer and a count, or any contiguous
    // container of zenkor_var.
    int announce(const zenkor_var *vars, size_t count)
    {
        int reply = 0;
        check(zenkor_announce(handle_, vars, count, &reply));
        return reply;
    }
    int announce(std::initializer_list<zenkor_var> vars) { return announce(vars.begin(), vars.size()); }
    template <class Vars>
    int announce(const Vars &vars) { return announce(std::data(vars), std::size(vars)); }

    // "val": gives the announced variables their values and solves; returns 0, or -1 when
    // refused (every value as it was).
    int drag(const double *values, size_t count)
    {
        int reply = 0;
        check(zenkor_drag(handle_, values, count, &reply));
        return reply;
    }
    int drag(std::initializer_list<double> values) { return drag(values.begin(), values.size()); }
    template <class Values>
    int drag(const Values &values) { return drag(std::data(values), std::size(values)); }

    // The variables the last announce or drag changed, with their values.
    Changes changes() const
    {
        Changes changes;
        changes.first = zenkor_changes(handle_, &changes.count);
        return changes;
    }

    double value(zenkor_var var) const
    {
        double value = 0;
        check(zenkor_value(handle_, var, &value));
        return value;
    }
    Bounds bounds(zenkor_var var) const
    {
        Bounds bounds{0, 0};
        check(zenkor_bounds(handle_, var, &bounds.lower, &bounds.upper));
        return bounds;
    }

    // Asks a running solve to stop; safe from another thread.
    void interrupt() noexcept { zenkor_interrupt(handle_); }

private:
    void check(zenkor_status status) const
    {
        if (status < 0)
            throw Error(status, handle_ != nullptr ? zenkor_error(handle_) : nullptr);
    }

    zenkor_solver *handle_ = nullptr;
};

}  // namespace zenkor::api

#endif  // ZENKOR_HPP
