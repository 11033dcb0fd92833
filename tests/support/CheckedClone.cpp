// Linked into every test program, and into the program itself in a
// ThreadSanitizer build (the tests run it). There, QProcess starts
// its children with clone() sharing this process's memory until they run
// their program (vfork semantics). The sanitizer's clone interceptor treats
// such a child as a forked process and, still in the shared memory, marks
// the parent as a forked child of a multi-threaded process: the parent's
// threads are taken as gone, new threads check nothing and the tests run
// unchecked from the first child on. A child sharing our memory is started
// past the interceptor; any other clone() goes through it as before.
#if defined(__SANITIZE_THREAD__)

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const Clone libcClone =
        reinterpret_cast<Clone>(dlsym(dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD), "clone"));
    static const Clone intercepted = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return ((flags & CLONE_VM) ? libcClone : intercepted)(fn, stack, flags, arg, parentTid, tls, childTid);
}

#endif
