// Drags a.v in a.v + b.v = 30, b.v at least 5, from C++ through zenkor.hpp: the same steps
// and the same output as drag.c, with a failed call as an exception.
#include <cstdio>

#include <zenkor.hpp>

// Prints the reply of the last announce or drag and the variables it changed.
static void print_changes(const zenkor::api::Solver &z, int reply)
{
    std::printf("reply %d", reply);
    for (const zenkor_change &c : z.changes())
        std::printf(", %s %g", z.name(c.var), c.value);
    std::printf("\n");
}

int main()
{
    try {
        zenkor::api::Solver z;
        for (const char *line : {"add 1 a.v 1 b.v = 30", "add 1 b.v >= 5"})
            std::printf("%s: $ %d\n", line, z.command(line));

        zenkor_var a = z.variable("a.v");
        int reply = z.announce({a});
        std::printf("announce a.v: ");
        print_changes(z, reply);
        for (double x : {10.0, 40.0}) {
            reply = z.drag({x});
            std::printf("drag a.v to %g: ", x);
            print_changes(z, reply);
        }

        auto [lower, upper] = z.bounds(a);
        std::printf("a.v is %g in [%g, %g]\n", z.value(a), lower, upper);

        reply = z.command("listvalues");
        std::printf("listvalues: $ %d\n%.*s", reply, int(z.output().size()), z.output().data());

        // "exit" ends a session: the call throws, and the solver starts again from an empty model.
        try {
            z.command("exit");
        } catch (const zenkor::api::Error &e) {
            std::printf("exit: %s, a.v %s\n", zenkor_status_name(e.status()),
                        z.find("a.v") ? "kept" : "gone");
        }
    } catch (const zenkor::api::Error &e) {
        std::fprintf(stderr, "%s: %s\n", zenkor_status_name(e.status()), e.what());
        return 1;
    }
    return 0;
}
