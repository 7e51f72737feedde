/* Preloaded into a test program, this makes every open of an unnamed file
 * (O_TMPFILE) fail with EOPNOTSUPP, as on file systems without them (vfat,
 * exFAT, many network and FUSE file systems), so the same tests also run the
 * road that writes through a temporary name. Every other open is passed on
 * unchanged, to the C library's openat (open(path) is openat(AT_FDCWD, path)). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*openat_fn)(int, const char*, int, ...);

static int passOn(int dir, const char* path, int flags, mode_t mode)
{
    static openat_fn next;
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (!next)
        next = (openat_fn)dlsym(RTLD_NEXT, "openat");
    return next(dir, path, flags, mode);
}

/* The mode argument exists only when the flags create a file. */
#define MODE_AFTER(flags, mode)                                                                    \
    mode_t mode = 0;                                                                               \
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {                                   \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        mode = (mode_t)va_arg(args, int);                                                          \
        va_end(args);                                                                              \
    }

int open(const char* path, int flags, ...)
{
    MODE_AFTER(flags, mode)
    return passOn(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    MODE_AFTER(flags, mode)
    return passOn(AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    MODE_AFTER(flags, mode)
    return passOn(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    MODE_AFTER(flags, mode)
    return passOn(dir, path, flags, mode);
}
