// Shared game files, the lock that serialises the nodes, the clocks and the
// program's own directory, on Windows.
#include "platform/platform.h"
#include "platform/system_calls.h"
#include "platform/win32_internal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

// The box behind a pf_file handle: owns the system handle and closes it with itself.
struct pf_file {
    HANDLE h = INVALID_HANDLE_VALUE;
    char name[64] = {};  // the name without its directory, for the failure-injection seam
    explicit pf_file(HANDLE x) : h(x) {}
    pf_file(const pf_file&) = delete;
    pf_file& operator=(const pf_file&) = delete;
    ~pf_file() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};

namespace {

// True when [offset, offset + count) is a range a file can have.
bool valid_range(int64_t offset, int32_t count) {
    return offset >= 0 && count >= 0 && offset <= INT64_MAX - count;
}

// An OVERLAPPED naming a file position: the synchronous read or write then starts
// there, so no shared file pointer is moved between a seek and the transfer.
OVERLAPPED at(int64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xffffffffu);
    ov.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return ov;
}

}  // namespace

namespace {

char g_open_error[600];  // "path: reason" of the last pf_open that failed

void note_open_error(const char* path, DWORD err) {
    char reason[256] = "";
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err, 0,
                               reason, sizeof reason, nullptr);
    while (n > 0 && (reason[n - 1] == '\n' || reason[n - 1] == '\r' || reason[n - 1] == '.')) reason[--n] = '\0';
    if (n == 0) std::snprintf(reason, sizeof reason, "system error %lu", static_cast<unsigned long>(err));
    std::snprintf(g_open_error, sizeof g_open_error, "%s: %s", path, reason);
}

}  // namespace

const char* pf_open_error() {
    return g_open_error;
}

std::FILE* pf_fopen(const char* path, const char* mode) {
    if (!path || !*path || !mode) return nullptr;
    if (pf_fault_refused(pf_op_fopen, path, 0)) {
        errno = EIO;
        return nullptr;
    }
    return std::fopen(path, mode);  // the directory's permissions govern on Windows
}

namespace {

pf_file* open_with(const char* path, DWORD access, DWORD disposition) {
    if (!path || !*path) return nullptr;
    if (pf_fault_refused(pf_op_open, path, 0)) {
        note_open_error(path, ERROR_IO_DEVICE);
        return nullptr;
    }
    // Every node opens the same files at once; delete sharing lets maintenance
    // replace the news file while a node still has it open. The handle is not
    // inherited by programs we start, so none of them can keep the lock alive.
    HANDLE h = ::CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {  // a directory fails here too
        note_open_error(path, ::GetLastError());
        return nullptr;
    }
    if (::GetFileType(h) != FILE_TYPE_DISK) {  // a device name such as NUL or COM1
        note_open_error(path, ERROR_INVALID_NAME);
        ::CloseHandle(h);
        return nullptr;
    }
    auto* f = new pf_file(h);
    const char* base = path;
    for (const char* c = path; *c; c++)
        if (*c == '\\' || *c == '/' || *c == ':') base = c + 1;
    std::strncpy(f->name, base, sizeof f->name - 1);
    return f;
}

}  // namespace

pf_file* pf_open(const char* path, int create) {
    return open_with(path, GENERIC_READ | GENERIC_WRITE, create ? OPEN_ALWAYS : OPEN_EXISTING);
}

pf_file* pf_open_read(const char* path) {
    return open_with(path, GENERIC_READ, OPEN_EXISTING);
}

pf_file* pf_create_new(const char* path) {
    return open_with(path, GENERIC_WRITE, CREATE_NEW);
}

int pf_probe(const char* path, int64_t* size) {
    if (size) *size = 0;
    if (!path || !*path) return pf_none;
    if (pf_fault_refused(pf_op_probe, path, 0)) {
        note_open_error(path, ERROR_IO_DEVICE);
        return pf_unknown;
    }
    WIN32_FILE_ATTRIBUTE_DATA a{};
    if (!::GetFileAttributesExA(path, GetFileExInfoStandard, &a)) {
        DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return pf_none;
        note_open_error(path, err);
        return pf_unknown;
    }
    if (a.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return pf_other;
    if (size) *size = static_cast<int64_t>((static_cast<uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow);
    return pf_plain;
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
        OVERLAPPED ov = at(offset + done);
        DWORD n = 0;
        if (!::ReadFile(f->h, p + done, static_cast<DWORD>(count - done), &n, &ov) || n == 0)
            break;  // end of file, or a failure: report what arrived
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
        OVERLAPPED ov = at(offset + done);
        DWORD n = 0;
        if (!::WriteFile(f->h, p + done, static_cast<DWORD>(count - done), &n, &ov) || n == 0)
            break;  // disk full or an I/O error: the short count tells the caller
        done += static_cast<int32_t>(n);
    }
    return done;
}

int64_t pf_size(pf_file* f) {
    LARGE_INTEGER sz{};
    if (!f || !::GetFileSizeEx(f->h, &sz)) return 0;
    return sz.QuadPart;
}

int pf_truncate(pf_file* f, int64_t length) {
    if (!f || length < 0 || pf_fault_allow(pf_op_truncate, f->name, length, 1) == 0) return -1;
    LARGE_INTEGER pos{};
    pos.QuadPart = length;
    if (!::SetFilePointerEx(f->h, pos, nullptr, FILE_BEGIN)) return -1;
    return ::SetEndOfFile(f->h) ? 0 : -1;
}

int pf_sync(pf_file* f) {
    if (!f || pf_fault_allow(pf_op_sync, f->name, 0, 1) == 0) return -1;
    return ::FlushFileBuffers(f->h) ? 0 : -1;
}

// Byte-range locks on Windows belong to the handle that took them and vanish when
// it is closed or the process dies, so a crashed node never leaves the game locked.
int pf_lock(pf_file* f) {
    if (!f || pf_fault_allow(pf_op_lock, f->name, 0, 1) == 0) return -1;
    OVERLAPPED ov = at(0);
    return ::LockFileEx(f->h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &ov) ? 0 : -1;
}

int pf_unlock(pf_file* f) {
    if (!f) return 0;
    OVERLAPPED ov = at(0);
    return ::UnlockFileEx(f->h, 0, 1, 0, &ov) ? 1 : 0;
}

int pf_trylock_byte(pf_file* f, int64_t offset) {
    if (!f || offset <= 0 || pf_fault_allow(pf_op_lock, f->name, offset, 1) == 0) return -1;
    OVERLAPPED ov = at(offset);
    return ::LockFileEx(f->h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov) ? 0 : -1;
}

int pf_unlock_byte(pf_file* f, int64_t offset) {
    if (!f || offset <= 0) return 0;
    OVERLAPPED ov = at(offset);
    return ::UnlockFileEx(f->h, 0, 1, 0, &ov) ? 1 : 0;
}

// ---- Time ----------------------------------------------------------------

namespace {

// 100-nanosecond units between 1601-01-01 (the system's epoch) and 1970-01-01.
constexpr int64_t unix_epoch_ft = 116444736000000000LL;

}  // namespace

uint32_t sys_tick_ms() {
    return ::GetTickCount();
}

int64_t sys_unix_seconds() {
    FILETIME ft{};
    ::GetSystemTimeAsFileTime(&ft);
    int64_t units = static_cast<int64_t>(static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
    return (units - unix_epoch_ft) / 10000000;
}

void sys_sleep_ms(int32_t ms) {
    ::Sleep(ms <= 0 ? 0 : static_cast<DWORD>(ms));
}

void plat_localtime(int32_t t, int* year, int* month, int* day, int* hour, int* minute,
                    int* second) {
    uint64_t units = static_cast<uint64_t>(static_cast<int64_t>(t) * 10000000 + unix_epoch_ft);
    FILETIME utc{}, local{};
    utc.dwLowDateTime = static_cast<DWORD>(units & 0xffffffffu);
    utc.dwHighDateTime = static_cast<DWORD>(units >> 32);
    SYSTEMTIME st{};
    if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &st)) {
        st = SYSTEMTIME{};  // cannot happen for 32-bit seconds; show the epoch
        st.wYear = 1970;
        st.wMonth = 1;
        st.wDay = 1;
    }
    if (year) *year = st.wYear;
    if (month) *month = st.wMonth;
    if (day) *day = st.wDay;
    if (hour) *hour = st.wHour;
    if (minute) *minute = st.wMinute;
    if (second) *second = st.wSecond;
}

// ---- Paths ---------------------------------------------------------------

int plat_exists(const char* path) {
    return path && *path && ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int plat_remove(const char* path) {
    if (!path || !*path) return -1;
    return ::DeleteFileA(path) ? 0 : -1;
}

int plat_dir_state(const char* path) {
    if (!path || !*path) return dir_other;
    DWORD a = ::GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES) {
        DWORD err = ::GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? dir_missing : dir_other;
    }
    if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) return dir_other;
    char pattern[MAX_PATH + 8];
    std::snprintf(pattern, sizeof pattern, "%s\\*", path);
    WIN32_FIND_DATAA fd{};
    HANDLE h = ::FindFirstFileA(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) return dir_other;
    int state = dir_empty;
    do {
        if (std::strcmp(fd.cFileName, ".") != 0 && std::strcmp(fd.cFileName, "..") != 0) {
            state = dir_full;
            break;
        }
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
    return state;
}

int plat_make_dir(const char* path) {
    if (!path || !*path) return -1;
    if (!::CreateDirectoryA(path, nullptr)) {
        note_open_error(path, ::GetLastError());
        return -1;
    }
    return 0;
}

char plat_dirsep() {
    return '\\';
}

const char* plat_system_name() {
    return "Windows";
}

bool sys_exe_path(char* path, size_t cap) {
    if (cap < 2) return false;
    DWORD n = ::GetModuleFileNameA(nullptr, path, static_cast<DWORD>(cap - 1));
    if (n == 0 || n >= cap - 1) return false;  // failed, or cut short
    path[n] = '\0';
    return true;
}
