// BACKUP: the game files copied under the game lock.
#include "maint/backup.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/records.h"
#include "platform/platform.h"

namespace {

// Every file of a game, and the configuration kept beside it. The lock file is
// not copied: a backup is no game that nodes may be playing in.
constexpr const char* game_files[] = {fn_game, fn_sect, fn_plyr, fn_plnt, fn_corp, fn_npc,
                                      fn_expl, fn_mail, fn_evnt, fn_news, "ZQ64.CFG"};

std::string in_dir(const char* dir, const char* name) { return std::string(dir) + plat_dirsep() + name; }

// Copies one file whole; 1 copied, 0 no such file, -1 failed (message printed).
int copy_file(const std::string& from, const std::string& to, int64_t& bytes) {
    if (!plat_exists(from.c_str())) return 0;
    pf_file* in = pf_open(from.c_str(), 0);
    if (!in) {
        std::fprintf(stderr, "ZQ64: backup failed: cannot read %s\n", from.c_str());
        return -1;
    }
    pf_file* out = pf_open(to.c_str(), 1);
    if (!out) {
        pf_close(in);
        std::fprintf(stderr, "ZQ64: backup failed: cannot write %s\n", to.c_str());
        return -1;
    }
    std::vector<unsigned char> buf(1 << 20);
    const int64_t size = pf_size(in);
    int64_t at = 0;
    bool ok = true;
    while (ok && at < size) {
        int32_t want = static_cast<int32_t>(std::min<int64_t>(size - at, static_cast<int64_t>(buf.size())));
        int32_t got = pf_read(in, at, buf.data(), want);
        ok = got == want && pf_write(out, at, buf.data(), got) == got;
        at += got;
    }
    ok = ok && pf_truncate(out, size) == 0;
    pf_close(in);
    pf_close(out);
    if (!ok) {
        std::fprintf(stderr, "ZQ64: backup failed: cannot copy %s to %s\n", from.c_str(), to.c_str());
        return -1;
    }
    bytes += size;
    return 1;
}

}  // namespace

int backup_command(const char* dir, const char* dest) {
    if (!dest || !*dest) {
        std::fprintf(stderr, "ZQ64: BACKUP needs a destination directory: zq64 BACKUP -P <game dir> <dest>\n");
        return 1;
    }
    // A directory with a lock file is a game that nodes may be playing: the copy
    // would overwrite it (or, for the game's own directory, the files being read).
    if (plat_exists(in_dir(dest, fn_lock).c_str())) {
        std::fprintf(stderr, "ZQ64: %s holds a game of its own; back up into another directory.\n", dest);
        return 1;
    }
    const std::string lock_path = in_dir(dir, fn_lock);
    if (!plat_exists(in_dir(dir, fn_game).c_str()) || !plat_exists(lock_path.c_str())) {
        std::fprintf(stderr, "ZQ64: no game found in %s\n", dir);
        return 2;
    }
    pf_file* lock = pf_open(lock_path.c_str(), 0);
    if (!lock || pf_lock(lock) != 0) {
        pf_close(lock);
        std::fprintf(stderr, "ZQ64: cannot take the game lock in %s\n", dir);
        return 5;
    }
    db_journal_finish(dir);  // the copy holds whole changes only
    const uint32_t started_ms = plat_ms();
    int files = 0, failed = 0;
    int64_t bytes = 0;
    for (const char* name : game_files) {
        int r = copy_file(in_dir(dir, name), in_dir(dest, name), bytes);
        if (r < 0) failed = 1;
        if (r > 0) files++;
        if (failed) break;
    }
    pf_unlock(lock);
    pf_close(lock);
    if (failed) return 5;
    std::printf("ZQ64: backup of %s in %s: %d files, %lld bytes, the game locked for %.2f s.\n", dir, dest, files,
                static_cast<long long>(bytes), (plat_ms() - started_ms) / 1000.0);
    return 0;
}
