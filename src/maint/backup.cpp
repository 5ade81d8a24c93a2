// BACKUP: the game files copied under the game lock.
#include "maint/backup.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/records.h"
#include "db/survey.h"
#include "platform/platform.h"

namespace {

// Every file of a game, and the configuration kept beside it. The lock file is
// not copied: a backup is no game that nodes may be playing in. The journal goes
// along: a change a dead node left unfinished is finished when the copy is opened.
constexpr const char* game_files[] = {fn_game, fn_sect, fn_plyr, fn_plnt, fn_corp, fn_npc, fn_expl,
                                      fn_mail, fn_evnt, fn_news, fn_chng, fn_jrnl, "ZQ64.CFG"};

std::string in_dir(const char* dir, const char* name) { return std::string(dir) + plat_dirsep() + name; }

// Copies one file whole into a file of its own that this call creates; 1 copied,
// 0 no such file, -1 failed (message printed).
int copy_file(const std::string& from, const std::string& to, int64_t& bytes) {
    if (!plat_exists(from.c_str())) return 0;
    pf_file* in = pf_open_read(from.c_str());  // the game is only read
    if (!in) {
        std::fprintf(stderr, "ZQ64: backup failed: cannot read %s\n", pf_open_error());
        return -1;
    }
    pf_file* out = pf_create_new(to.c_str());
    if (!out) {
        pf_close(in);
        std::fprintf(stderr, "ZQ64: backup failed: cannot create %s\n", pf_open_error());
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
    pf_close(in);
    pf_close(out);
    if (!ok) {
        std::fprintf(stderr, "ZQ64: backup failed: cannot copy %s to %s\n", from.c_str(), to.c_str());
        return -1;
    }
    bytes += size;
    return 1;
}

// The destination: one this call creates, or an empty directory. Never a link,
// never a directory that holds something (a file planted there would keep its
// owner and mode, or lead the copy elsewhere). 0 ready, else the exit code.
int prepare_destination(const char* dest) {
    const int state = plat_dir_state(dest);
    // A directory with a lock file is a game that nodes may be playing.
    if (state == dir_full && plat_exists(in_dir(dest, fn_lock).c_str())) {
        std::fprintf(stderr, "ZQ64: %s holds a game of its own; back up into another directory.\n", dest);
        return 1;
    }
    if (state == dir_full) {
        std::fprintf(stderr, "ZQ64: %s is not empty; back up into a new or an empty directory.\n", dest);
        return 1;
    }
    if (state == dir_other) {
        std::fprintf(stderr, "ZQ64: %s is no directory (a file or a symbolic link); back up into a new or an empty "
                     "directory.\n", dest);
        return 1;
    }
    if (state == dir_missing && plat_make_dir(dest) != 0) {
        std::fprintf(stderr, "ZQ64: cannot create the backup directory %s\n", pf_open_error());
        return 1;
    }
    return 0;
}

}  // namespace

int backup_command(const char* dir, const char* dest) {
    if (!dest || !*dest) {
        std::fprintf(stderr, "ZQ64: BACKUP needs a destination directory: zq64 BACKUP -P <game dir> <dest>\n");
        return 1;
    }
    const game_survey first = db_survey(dir);
    if (first.state == survey_none) {
        std::fprintf(stderr, "ZQ64: no game found in %s\n", dir);
        return 2;
    }
    if (first.state == survey_damaged) {
        db_survey_report(stderr, dir, first);
        return 2;
    }
    if (int rc = prepare_destination(dest); rc != 0) return rc;
    // The lock keeps the nodes out while the copy is made. A game whose lock file
    // this user may not open for writing is read-only to him; nodes that could
    // still write it are waited for by nobody, which the summary says.
    const std::string lock_path = in_dir(dir, fn_lock);
    pf_file* lock = pf_open(lock_path.c_str(), 0);
    const bool locked = lock && pf_lock(lock) == 0;
    if (locked) db_journal_finish(dir);  // the copy holds whole changes only
    const uint32_t started_ms = plat_ms();
    int files = 0, failed = 0;
    int64_t bytes = 0;
    // Looked at again under the lock: the copy is of a whole game or of nothing.
    const game_survey survey = db_survey(dir);
    if (survey.state != survey_whole) {
        db_survey_report(stderr, dir, survey);
        failed = 2;
    }
    for (const char* name : game_files) {
        if (failed) break;
        int r = copy_file(in_dir(dir, name), in_dir(dest, name), bytes);
        if (r < 0) failed = 5;
        if (r > 0) files++;
    }
    if (locked) pf_unlock(lock);
    pf_close(lock);
    if (failed) return failed;
    std::printf("ZQ64: backup of %s in %s: %d files, %lld bytes, the game locked for %.2f s%s.\n", dir, dest, files,
                static_cast<long long>(bytes), (plat_ms() - started_ms) / 1000.0,
                locked ? "" : " (read-only to this user: copied without the game lock)");
    return 0;
}
