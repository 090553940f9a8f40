// glibc's extensions that the gexo command's POSIX platform layer calls,
// for its build with emscripten's C library (musl), which lacks them. The
// module runs on one thread: there are no threads whose defaults to set.
#include <pthread.h>

extern "C" int pthread_setattr_default_np(const pthread_attr_t*) {
    return 0;
}
