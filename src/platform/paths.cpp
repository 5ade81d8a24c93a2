// Where the program lies, the same on every system once the system has said
// where its file is.
#include <cstring>

#include "platform/platform.h"
#include "platform/system_calls.h"

void plat_exe_dir(char* buf, int size) {
    if (!buf || size <= 0) return;
    auto answer = [&](const char* s, size_t len) {
        if (len + 1 > static_cast<size_t>(size)) {  // does not fit: say "unknown"
            s = ".";
            len = 1;
            if (size < 2) len = 0;
        }
        std::memcpy(buf, s, len);
        buf[len] = '\0';
    };
    char path[4097];
    if (!sys_exe_path(path, sizeof path)) return answer(".", 1);
    const char sep = plat_dirsep();
    const char* slash = std::strrchr(path, sep);
    if (!slash) return answer(".", 1);
    size_t len = static_cast<size_t>(slash - path);
    if (len == 0) return answer(path, 1);  // a program in the root directory
    // A program in a drive's root (C:\ZQ64.EXE) lives in "C:\"; a bare "C:" would
    // mean the drive's current directory.
    if (sep == '\\' && len == 2 && path[1] == ':') len = 3;
    answer(path, len);
}
