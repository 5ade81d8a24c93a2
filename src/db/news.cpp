// The daily log zq_news.txt: one "yyyymmdd text" line per entry, appended in
// posting order; trimmed to the last seven days by the daily maintenance.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/db_files.h"
#include "db/sidefiles.h"
#include "platform/platform.h"

namespace {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// Read through the C library, line by line.
file_ptr open_news(const char* mode) {
    char path[400];
    int len = db_path(path, sizeof path, fn_news);
    if (len <= 0 || len >= static_cast<int>(sizeof path)) return nullptr;
    return file_ptr(pf_fopen(path, mode));
}

bool is_trailing_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Leading blanks and tabs, trailing blanks, tabs, CR and LF removed, in place.
char* trim(char* s) {
    while (*s == ' ' || *s == '\t') s++;
    size_t n = std::strlen(s);
    while (n > 0 && is_trailing_space(s[n - 1])) s[--n] = 0;
    return s;
}

// The day at the start of a log line; anything that is not a day number gives 0.
int32_t line_day(const char* s) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (end == s || v < 0 || v > 99999999) return 0;
    return static_cast<int32_t>(v);
}

}  // namespace

void news_add(const char* fmt, ...) {
    // A node whose disk failed tells nothing more: what it would tell may not be saved.
    if (db_io_failed) return;
    char text[200] = "";
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(text, sizeof text, fmt, ap);
        va_end(ap);
    }
    news_add_all(std::vector<std::string>{text});
}

void news_add_all(const std::vector<std::string>& texts) {
    if (texts.empty()) return;
    std::string lines;
    for (const std::string& t : texts) {
        char text[200];
        std::snprintf(text, sizeof text, "%s", t.c_str());
        // One entry is one line: a line break inside the text would forge a new one.
        for (char* p = text; *p; p++)
            if (*p == '\n' || *p == '\r') *p = ' ';
        char line[230];
        std::snprintf(line, sizeof line, "%08d %s\n", plat_today(), text);
        lines += line;
    }
    // The append holds the game lock (the lock file alone when the caller does not
    // hold it: no table is reloaded), because maintenance rewrites the log under
    // that lock; an entry posted meanwhile waits and goes into the new file.
    const bool take = !db.locked && dbf.f_lock;
    // Without it the entry could go into a log that maintenance is replacing: it
    // is dropped, as when the log cannot be opened.
    if (take && pf_lock(dbf.f_lock) != 0) return;
    // Appended whole or not at all: a full disk never leaves half a line for the
    // next entry to run into.
    char path[400];
    const int len = db_path(path, sizeof path, fn_news);
    if (len > 0 && len < static_cast<int>(sizeof path) && lines.size() < INT32_MAX) {
        if (pf_file* f = pf_open(path, 1)) {
            db_write_whole(f, pf_size(f), lines.data(), static_cast<int32_t>(lines.size()));
            pf_close(f);
        }
    }
    if (take) pf_unlock(dbf.f_lock);
}

int32_t news_read(char (*out)[news_entry_size], int32_t cap, int32_t days) {
    if (!out || cap <= 0) return 0;
    file_ptr f = open_news("rb");
    if (!f) return 0;

    int64_t when = static_cast<int64_t>(plat_now()) - static_cast<int64_t>(days) * 86400;
    int y = 0, m = 0, d = 0;
    plat_localtime(static_cast<int32_t>(std::clamp<int64_t>(when, INT32_MIN, INT32_MAX)), &y, &m,
                   &d, nullptr, nullptr, nullptr);
    int32_t cutoff = y * 10000 + m * 100 + d;

    // out is used as a ring while reading (the oldest entry makes way for each new
    // one once it is full) and put back in file order at the end.
    int32_t count = 0, next = 0;
    char line[300];
    while (std::fgets(line, sizeof line, f.get())) {
        if (line_day(line) < cutoff) continue;
        char* t = trim(line);
        if (std::strlen(t) <= 9) continue;
        std::snprintf(out[next], news_entry_size, "%s", t);
        next = (next + 1) % cap;
        if (count < cap) count++;
    }
    if (count == cap && next != 0) {  // rotate by three reversals: rows swap, they do not assign
        std::reverse(out, out + next);
        std::reverse(out + next, out + cap);
        std::reverse(out, out + cap);
    }
    return count;
}
