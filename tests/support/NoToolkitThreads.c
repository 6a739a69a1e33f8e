// Preloaded into the installer to make the start of its download thread fail,
// as when the system has no more threads to give: every pthread_create whose
// start routine lies in the toolkit's base library (only wxThread starts
// threads there) fails with EAGAIN; every other thread starts as usual.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <string.h>

typedef int (*CreateFunction)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
    Dl_info where;
    if (dladdr((void*)start, &where) != 0 && where.dli_fname != NULL &&
        strstr(where.dli_fname, "libwx_base") != NULL) {
        return EAGAIN;
    }
    const CreateFunction create = (CreateFunction)dlsym(RTLD_NEXT, "pthread_create");
    return create(thread, attributes, start, argument);
}
