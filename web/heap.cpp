// The heap figure of the web build: the bytes the C library's allocator has handed out and not
// been given back, over every solver of the module. The package's tests read it to see that
// closing a solver gives its memory back; the C API's own figures ("status") count one
// solver's watched blocks only.
#include <malloc.h>

#include <cstddef>

extern "C" __attribute__((used)) size_t zenkor_web_heap_in_use(void) {
    return static_cast<size_t>(mallinfo().uordblks);
}
