// Shared game files, the lock that serialises the nodes, the clocks and the
// program's own directory, on POSIX systems.
#include "platform/platform.h"
#include "platform/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

static_assert(sizeof(off_t) == 8, "game files need 64-bit file offsets");

// Game files hold traders' mail and the sysop's settings: readable and writable by
// the user and group the nodes run as, never by everyone (the umask may take more).
constexpr mode_t game_file_mode = 0660;

// The box behind a pf_file handle: owns the descriptor and closes it with itself.
struct pf_file {
    int fd = -1;
    char name[64] = {};  // the name without its directory, for the failure-injection seam
    explicit pf_file(int d) : fd(d) {}
    pf_file(const pf_file&) = delete;
    pf_file& operator=(const pf_file&) = delete;
    ~pf_file() {
        if (fd >= 0) ::close(fd);
    }
};

// True when [offset, offset + count) is a range a file can have.
static bool valid_range(int64_t offset, int32_t count) {
    return offset >= 0 && count >= 0 && offset <= INT64_MAX - count;
}

namespace {

char g_open_error[600];  // "path: reason" of the last pf_open that failed

// Notes why opening path failed. When the file's directory is missing or is no
// directory, the directory is named with that reason: it is what the sysop has to fix.
void note_open_error(const char* path, int err) {
    int len = static_cast<int>(std::strlen(path));
    const char* slash = std::strrchr(path, '/');
    if ((err == ENOENT || err == ENOTDIR) && slash && slash != path) {
        std::string dir(path, static_cast<size_t>(slash - path));
        struct stat st {};
        int r = ::stat(dir.c_str(), &st);
        if (r != 0 || !S_ISDIR(st.st_mode)) {
            err = r != 0 ? errno : ENOTDIR;
            len = static_cast<int>(dir.size());
        }
    }
    std::snprintf(g_open_error, sizeof g_open_error, "%.*s: %s", len, path, std::strerror(err));
}

}  // namespace

namespace {

pf_file* open_with(const char* path, int flags) {
    if (!path || !*path) return nullptr;
    if (pf_fault_refused(pf_op_open, path, 0)) {
        note_open_error(path, EIO);
        return nullptr;
    }
    int fd;
    do {
        fd = ::open(path, flags, game_file_mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        note_open_error(path, errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // a directory is no game file
        note_open_error(path, EISDIR);
        ::close(fd);
        return nullptr;
    }
    auto* f = new pf_file(fd);
    const char* base = std::strrchr(path, '/');
    std::strncpy(f->name, base ? base + 1 : path, sizeof f->name - 1);
    return f;
}

}  // namespace

pf_file* pf_open(const char* path, int create) {
    // Close-on-exec keeps the lock's open description out of any program we start:
    // a child outliving us would otherwise keep the game locked.
    return open_with(path, O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0));
}

pf_file* pf_open_read(const char* path) {
    return open_with(path, O_RDONLY | O_CLOEXEC);
}

pf_file* pf_create_new(const char* path) {
    return open_with(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
}

int pf_probe(const char* path, int64_t* size) {
    if (size) *size = 0;
    if (!path || !*path) return pf_none;
    if (pf_fault_refused(pf_op_probe, path, 0)) {
        note_open_error(path, EIO);
        return pf_unknown;
    }
    struct stat st {};
    if (::stat(path, &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return pf_none;  // no such file (or directory)
        note_open_error(path, errno);
        return pf_unknown;
    }
    if (!S_ISREG(st.st_mode)) return pf_other;
    if (size) *size = st.st_size;
    return pf_plain;
}

const char* pf_open_error() {
    return g_open_error;
}

std::FILE* pf_fopen(const char* path, const char* mode) {
    if (!path || !*path || !mode) return nullptr;
    if (pf_fault_refused(pf_op_fopen, path, 0)) {
        errno = EIO;
        return nullptr;
    }
    if (mode[0] == 'r') return std::fopen(path, mode);
    // Writing creates the file: make it with the game's mode, then hand it to stdio.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode[0] == 'a' ? O_APPEND : O_TRUNC);
    if (std::strchr(mode, '+')) flags = (flags & ~O_WRONLY) | O_RDWR;
    int fd;
    do {
        fd = ::open(path, flags, game_file_mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

pf_file* pf_close(pf_file* f) {
    delete f;
    return nullptr;
}

int32_t pf_read(pf_file* f, int64_t offset, void* buf, int32_t count) {
    if (!f || !buf || !valid_range(offset, count)) return 0;
    count = pf_fault_allow(pf_op_read, f->name, offset, count);
    auto* p = static_cast<char*>(buf);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(f->fd, p + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of file, or a failure: report what arrived
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t pf_write(pf_file* f, int64_t offset, const void* buf, int32_t count) {
    if (!f || !buf || !valid_range(offset, count)) return 0;
    count = pf_fault_allow(pf_op_write, f->name, offset, count);
    auto* p = static_cast<const char*>(buf);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(f->fd, p + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // disk full or an I/O error: the short count tells the caller
        done += static_cast<int32_t>(n);
    }
    return done;
}

int64_t pf_size(pf_file* f) {
    struct stat st {};
    if (!f || ::fstat(f->fd, &st) != 0) return 0;
    return st.st_size;
}

int pf_truncate(pf_file* f, int64_t length) {
    if (!f || length < 0 || pf_fault_allow(pf_op_truncate, f->name, length, 1) == 0) return -1;
    int r;
    do {
        r = ::ftruncate(f->fd, length);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : -1;
}

int pf_sync(pf_file* f) {
    if (!f || pf_fault_allow(pf_op_sync, f->name, 0, 1) == 0) return -1;
    // The data and the size, not the times: what a reader after a power cut needs.
    int r;
    do {
        r = ::fdatasync(f->fd);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : -1;
}

// An open-file-description lock: it belongs to this pf_open, so another handle on
// the same file closed elsewhere in the process cannot drop it (as a classic
// process-owned POSIX lock would), and the kernel frees it when the process dies.
static int ofd_lock(pf_file* f, int cmd, short type, int64_t offset = 0) {
    if (!f || offset < 0) return -1;
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = 1;
    fl.l_pid = 0;  // must be 0 for open-file-description locks
    int r;
    do {
        r = ::fcntl(f->fd, cmd, &fl);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : -1;
}

int pf_lock(pf_file* f) {
    if (!f || pf_fault_allow(pf_op_lock, f->name, 0, 1) == 0) return -1;
    return ofd_lock(f, F_OFD_SETLKW, F_WRLCK);
}

int pf_unlock(pf_file* f) {
    return ofd_lock(f, F_OFD_SETLK, F_UNLCK) == 0 ? 1 : 0;
}

int pf_trylock_byte(pf_file* f, int64_t offset) {
    if (!f || offset <= 0 || pf_fault_allow(pf_op_lock, f->name, offset, 1) == 0) return -1;
    return ofd_lock(f, F_OFD_SETLK, F_WRLCK, offset);
}

int pf_unlock_byte(pf_file* f, int64_t offset) {
    if (offset <= 0) return 0;
    return ofd_lock(f, F_OFD_SETLK, F_UNLCK, offset) == 0 ? 1 : 0;
}

// ---- Time ----------------------------------------------------------------

uint32_t sys_tick_ms() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps like the tick it replaces
}

int64_t sys_unix_seconds() {
    return static_cast<int64_t>(::time(nullptr));
}

void sys_sleep_ms(int32_t ms) {
    if (ms <= 0) {
        ::sched_yield();
        return;
    }
    // An absolute deadline, so a signal in between does not stretch or cut the sleep.
    struct timespec until {};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void plat_localtime(int32_t t, int* year, int* month, int* day, int* hour, int* minute,
                    int* second) {
    time_t tt = t;
    struct tm lt {};
    if (!::localtime_r(&tt, &lt)) {  // cannot happen for 32-bit seconds; show the epoch
        lt = tm{};
        lt.tm_year = 70;
        lt.tm_mday = 1;
    }
    if (year) *year = lt.tm_year + 1900;
    if (month) *month = lt.tm_mon + 1;
    if (day) *day = lt.tm_mday;
    if (hour) *hour = lt.tm_hour;
    if (minute) *minute = lt.tm_min;
    if (second) *second = lt.tm_sec;
}

// ---- Paths ---------------------------------------------------------------

int plat_exists(const char* path) {
    struct stat st {};
    return path && *path && ::stat(path, &st) == 0 ? 1 : 0;
}

int plat_remove(const char* path) {
    if (!path || !*path) return -1;
    return ::unlink(path) == 0 ? 0 : -1;
}

int plat_dir_state(const char* path) {
    if (!path || !*path) return dir_other;
    struct stat st {};
    if (::lstat(path, &st) != 0) return errno == ENOENT ? dir_missing : dir_other;
    if (!S_ISDIR(st.st_mode)) return dir_other;
    DIR* d = ::opendir(path);
    if (!d) return dir_other;
    int state = dir_empty;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            state = dir_full;
            break;
        }
    }
    ::closedir(d);
    return state;
}

int plat_make_dir(const char* path) {
    if (!path || !*path) return -1;
    if (::mkdir(path, 0770) != 0) {
        note_open_error(path, errno);
        return -1;
    }
    return 0;
}

char plat_dirsep() {
    return '/';
}

const char* plat_system_name() {
    // The kernel's own name (Linux, FreeBSD, ...); uname cannot fail in practice,
    // and "POSIX" is still true when it does.
    static char name[sizeof(utsname{}.sysname)];
    if (name[0] == '\0') {
        struct utsname u {};
        std::snprintf(name, sizeof name, "%s", ::uname(&u) == 0 ? u.sysname : "POSIX");
    }
    return name;
}

bool sys_exe_path(char* path, size_t cap) {
    if (cap < 2) return false;
    ssize_t n = ::readlink("/proc/self/exe", path, cap - 1);
    if (n <= 0 || static_cast<size_t>(n) >= cap - 1) return false;  // failed, or perhaps cut short
    path[n] = '\0';
    return true;
}
