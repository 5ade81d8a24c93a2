// A power cut in the middle of a change: the disk keeps what was waited onto it,
// and of what still lay in the system's memory, any file's writes may be lost or
// kept. Whichever write of an unlock the cut follows, the game opens and checks
// whole afterwards, with the change in it whole or not at all. A disk that dies at that write without a cut
// never has the next node finish a change its caller was told was not made, nor
// lose one he was told was made.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "maint/check.h"
#include "platform/platform.h"
#include "support/door_game.h"
#include "support/game_records.h"
#include "support/temp_game.h"

namespace {

// The disk under the failure-injection seam: writes reach the files (the system's
// memory) until the cut, none after it; each write and truncation not yet waited
// onto the disk is remembered with what it replaced, so a power cut can take it back.
struct cut_disk {
    std::string dir;
    int writes_left = 0;  // writes and truncations that still go through
    bool dead = false;
    struct undo {
        std::string name;
        int64_t offset;
        std::vector<unsigned char> bytes;  // what lay at offset
        int64_t size;                      // the file's size before
    };
    std::vector<undo> unsynced;
};
cut_disk g_disk;

int32_t cut_disk_op(int op, const char* name, int64_t offset, int32_t count) {
    if (op == pf_op_read) return count;
    if (g_disk.dead) return 0;
    if (op == pf_op_sync) {
        std::erase_if(g_disk.unsynced, [name](const cut_disk::undo& u) { return u.name == name; });
        return count;
    }
    if (g_disk.writes_left == 0) {
        g_disk.dead = true;
        return 0;
    }
    g_disk.writes_left--;
    const std::vector<unsigned char> file = read_file_bytes(g_disk.dir + "/" + name);
    const int64_t size = static_cast<int64_t>(file.size());
    const int64_t end = op == pf_op_truncate ? size : std::min(size, offset + count);
    cut_disk::undo u{name, offset, {}, size};
    if (offset < end) u.bytes.assign(file.begin() + offset, file.begin() + end);
    g_disk.unsynced.push_back(u);
    return count;
}

// What a power cut takes of the writes not yet on the disk.
enum class lost { nothing, everything, the_journal_only, all_but_the_journal };

// The power cut: the writes it takes are gone, the latest first.
void power_cut(lost what) {
    for (auto u = g_disk.unsynced.rbegin(); u != g_disk.unsynced.rend(); ++u) {
        const bool journal = u->name == fn_jrnl;
        if (what == lost::nothing || (what == lost::the_journal_only && !journal) ||
            (what == lost::all_but_the_journal && journal))
            continue;
        const std::string path = g_disk.dir + "/" + u->name;
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0) << path;
        if (!u->bytes.empty()) {
            ASSERT_EQ(::pwrite(fd, u->bytes.data(), u->bytes.size(), u->offset), static_cast<ssize_t>(u->bytes.size()));
        }
        ASSERT_EQ(::ftruncate(fd, u->size), 0);
        ::close(fd);
    }
    g_disk.unsynced.clear();
}

TEST(power_cut, after_any_write_of_a_change_the_game_checks_whole_with_the_change_whole_or_absent) {
    door_game game;
    const int32_t sector = game.open_lane().from;
    game.edit([sector] {
        door_ready_trader(0, "Ann", sector).credits = 100;
        db_dirty_pl(0);
    });
    temp_game_dir run;
    bool cut_came = true;
    for (int cut = 0; cut_came; cut++) {
        for (const lost what : {lost::nothing, lost::everything, lost::the_journal_only, lost::all_but_the_journal}) {
            const bool power_lost = what != lost::nothing;
            SCOPED_TRACE("cut after write " + std::to_string(cut) + ", writes lost: " +
                         std::to_string(static_cast<int>(what)));
            for (const auto& e : std::filesystem::directory_iterator(run.path)) std::filesystem::remove(e.path());
            for (const auto& e : std::filesystem::directory_iterator(game.path))
                if (e.is_regular_file()) std::filesystem::copy_file(e.path(), std::filesystem::path(run.path) / e.path().filename());
            ASSERT_EQ(db_open(run.path.c_str()), 0);
            // A change of two tables, the header and the change log: the trader pays
            // for fighters that he leaves in his sector.
            g_disk = cut_disk{run.path, cut, false, {}};
            pf_fault_set(cut_disk_op);
            db_lock();
            db.players[0].credits = 5000;
            db_dirty_pl(0);
            db.sectors[sector].fighters = 77;
            db.sectors[sector].fig_owner = 1;
            db_dirty_sec(sector);
            const int rc = db_unlock();
            pf_fault_set(nullptr);
            cut_came = g_disk.dead;
            power_cut(what);
            db_close();

            ASSERT_EQ(db_open(run.path.c_str()), 0);
            const bool whole = db.players[0].credits == 5000 && db.sectors[sector].fighters == 77;
            const bool absent = db.players[0].credits == 100 && db.sectors[sector].fighters == 0;
            db_close();
            EXPECT_TRUE(whole || absent);
            if (!power_lost) {
                EXPECT_EQ(whole, rc == 0);
            }
            const std::vector<std::string> faults = check_game_files(run.path.c_str());
            EXPECT_TRUE(faults.empty()) << faults.front();
        }
    }
}

}  // namespace
