// Fences for tests of the file lock (see lock_watch.h).
#include "support/lock_watch.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// True when /proc/locks holds a blocked request ("->") on the file named by id
// ("major:minor:inode", device numbers in hex as the table writes them).
bool blocked_request_on(const std::string& id) {
    std::ifstream table("/proc/locks");
    for (std::string line; std::getline(table, line);) {
        if (line.find(" -> ") == std::string::npos) continue;
        std::istringstream fields(line);
        for (std::string f; fields >> f;)
            if (f == id) return true;
    }
    return false;
}

}  // namespace

bool lock_has_waiter(const std::string& path, int ms) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    for (int waited = 0;; waited += 5) {
        if (blocked_request_on(id)) return true;
        if (waited >= ms) return false;
        ::usleep(5000);
    }
}
