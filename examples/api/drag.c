/* Drags a.v in a.v + b.v = 30, b.v at least 5, through the C API: two command lines with their
 * replies, then the typed path (announce, drag, the changes as doubles), a listing, and the
 * "exit" line, which leaves the solver as it was opened.
 *
 *     cc drag.c $(pkg-config --cflags --libs zenkor) -o drag && ./drag
 */
#include <stdio.h>
#include <stdlib.h>

#include <zenkor.h>

/* Ends the program with the reason when a call failed. */
static void check(zenkor_solver *z, zenkor_status status, const char *call)
{
    if (status != ZENKOR_OK) {
        fprintf(stderr, "%s: %s (%s)\n", call, zenkor_status_name(status), zenkor_error(z));
        exit(1);
    }
}

/* Prints the reply of the last announce or drag and the variables it changed. */
static void print_changes(zenkor_solver *z, int reply)
{
    size_t n;
    const zenkor_change *c = zenkor_changes(z, &n);
    printf("reply %d", reply);
    for (size_t i = 0; i < n; i++)
        printf(", %s %g", zenkor_variable_name(z, c[i].var), c[i].value);
    printf("\n");
}

int main(void)
{
    zenkor_solver *z;
    check(NULL, zenkor_open(NULL, &z), "zenkor_open");

    const char *lines[] = {"add 1 a.v 1 b.v = 30", "add 1 b.v >= 5"};
    int reply;
    for (int i = 0; i < 2; i++) {
        check(z, zenkor_command(z, lines[i], &reply), lines[i]);
        printf("%s: $ %d\n", lines[i], reply);
    }

    zenkor_var a;
    check(z, zenkor_variable(z, "a.v", &a), "zenkor_variable");
    check(z, zenkor_announce(z, &a, 1, &reply), "zenkor_announce");
    printf("announce a.v: ");
    print_changes(z, reply);
    const double drags[] = {10, 40};
    for (int i = 0; i < 2; i++) {
        check(z, zenkor_drag(z, &drags[i], 1, &reply), "zenkor_drag");
        printf("drag a.v to %g: ", drags[i]);
        print_changes(z, reply);
    }

    double value, lower, upper;
    check(z, zenkor_value(z, a, &value), "zenkor_value");
    check(z, zenkor_bounds(z, a, &lower, &upper), "zenkor_bounds");
    printf("a.v is %g in [%g, %g]\n", value, lower, upper);

    check(z, zenkor_command(z, "listvalues", &reply), "listvalues");
    printf("listvalues: $ %d\n%s", reply, zenkor_output(z, NULL));

    /* "exit" ends a session: the call fails, and the solver starts again from an empty model. */
    zenkor_status status = zenkor_command(z, "exit", &reply);
    printf("exit: %s, a.v %s\n", zenkor_status_name(status),
           zenkor_find_variable(z, "a.v", &a) == ZENKOR_ERROR_NO_VARIABLE ? "gone" : "kept");
    zenkor_close(z);
    return 0;
}
