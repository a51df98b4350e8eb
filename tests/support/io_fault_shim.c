/* Makes write, fsync, rename or unlink fail for files under a folder named "faulty", so tests can
 * show what the atomic writer leaves behind when the disk fills up or a rename is refused, and
 * what a delete that stops half-way leaves. VELMORA_IO_FAULT selects the call: "write" (half the
 * bytes land, then ENOSPC), "fsync" (EIO), "rename" (EXDEV) or "unlink" (EACCES). Without it
 * every call goes straight through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int selected(const char* call)
{
    const char* fault = getenv("VELMORA_IO_FAULT");
    return fault && strcmp(fault, call) == 0;
}

static int in_faulty_folder(const char* path) { return path && strstr(path, "/faulty/") != NULL; }

static int fd_is_faulty(int fd)
{
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    target[n] = '\0';
    return in_faulty_folder(target);
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    static ssize_t (*real_write)(int, const void*, size_t);
    if (!real_write)
        real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (selected("write") && fd_is_faulty(fd)) {
        if (count > 1)
            return real_write(fd, buffer, count / 2);
        errno = ENOSPC;
        return -1;
    }
    return real_write(fd, buffer, count);
}

int fsync(int fd)
{
    static int (*real_fsync)(int);
    if (!real_fsync)
        real_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    if (selected("fsync") && fd_is_faulty(fd)) {
        errno = EIO;
        return -1;
    }
    return real_fsync(fd);
}

int rename(const char* from, const char* to)
{
    static int (*real_rename)(const char*, const char*);
    if (!real_rename)
        real_rename = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    if (selected("rename") && in_faulty_folder(to)) {
        errno = EXDEV;
        return -1;
    }
    return real_rename(from, to);
}

int unlink(const char* path)
{
    static int (*real_unlink)(const char*);
    if (!real_unlink)
        real_unlink = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    if (selected("unlink") && in_faulty_folder(path)) {
        errno = EACCES;
        return -1;
    }
    return real_unlink(path);
}
