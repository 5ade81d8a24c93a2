// A daily pass whose disk fails under it saves nothing of the tables or the
// header, so the next node runs the pass again, whole.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db/sidefiles.h"
#include "maint/maint.h"
#include "maint_fixture.h"

namespace {

// Every write to the trader table fails.
int32_t trader_table_fails(int op, const char* name, int64_t, int32_t count) {
    return op == pf_op_write && std::strcmp(name, fn_plyr) == 0 ? 0 : count;
}

TEST_F(maint_game, a_pass_the_disk_fails_saves_nothing_and_the_next_node_runs_it_again) {
    edit([] {
        trader(0, "Gone", 40);
        trader(1, "Stays", 1);
    });
    const char* tables[] = {fn_game, fn_sect, fn_plyr, fn_plnt, fn_corp, fn_npc, fn_news};
    std::vector<std::vector<unsigned char>> before;
    for (const char* name : tables) before.push_back(read_file_bytes(dir->file(name)));

    pf_fault_set(trader_table_fails);
    maintenance_run(1);
    pf_fault_set(nullptr);
    EXPECT_EQ(db_io_failed, 1);
    EXPECT_FALSE(db.locked);
    for (size_t k = 0; k < before.size(); k++)
        EXPECT_TRUE(read_file_bytes(dir->file(tables[k])) == before[k]) << tables[k] << " changed";

    reopen();  // the next node: the pass is still to run today
    EXPECT_EQ(db.hdr.last_maint_day, day_before(1));
    EXPECT_EQ(db.players[0].in_use, 1);
    maintenance_run(0);
    reopen();
    // The failed pass logged nothing; the rerun logs its pass once.
    const std::vector<unsigned char> log = read_file_bytes(dir->file(fn_news));
    const std::string text(log.begin(), log.end());
    size_t passes = 0;
    for (size_t at = text.find("Daily maintenance:"); at != std::string::npos; at = text.find("Daily maintenance:", at + 1))
        passes++;
    EXPECT_EQ(passes, 1u) << text;
    EXPECT_EQ(db.hdr.last_maint_day, plat_today());
    EXPECT_EQ(db.players[0].in_use, 0);
    EXPECT_EQ(db.players[1].in_use, 1);
    EXPECT_EQ(db.players[1].turns, 250);
}

// The one kind of call on the one file that the system refuses.
int g_refused_op = -1;
const char* g_refused_file = "";
int32_t one_call_refused(int op, const char* name, int64_t, int32_t count) {
    return op == g_refused_op && std::strcmp(name, g_refused_file) == 0 ? 0 : count;
}

// The daily log that will not open (for the nightly trim, for its replacement,
// for the pass's own lines) costs at most those lines: the pass is done and
// saved, and the log keeps what it held. A game lock the system will not give
// saves nothing of the pass, as a failing disk would, and the next node runs it.
TEST_F(maint_game, a_daily_log_that_will_not_open_costs_the_pass_nothing) {
    struct refusal {
        int op;
        const char* file;
        bool saved, logged;
    } cases[] = {
        {pf_op_fopen, fn_news, true, true},
        {pf_op_fopen, fn_news_tmp, true, true},
        {pf_op_open, fn_news, true, false},
        {pf_op_lock, fn_lock, false, false},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " op " + std::to_string(c.op));
        fresh();
        edit([] {
            trader(0, "Gone", 40);
            trader(1, "Stays", 1);
        });
        news_add("An earlier line.");
        const std::vector<unsigned char> log_before = read_file_bytes(dir->file(fn_news));
        g_refused_op = c.op;
        g_refused_file = c.file;
        pf_fault_set(one_call_refused);
        maintenance_run(1);
        pf_fault_set(nullptr);
        EXPECT_EQ(db_io_failed, c.saved ? 0 : 1);
        EXPECT_FALSE(db.locked);

        reopen();
        EXPECT_EQ(db.hdr.last_maint_day, c.saved ? plat_today() : day_before(1));
        EXPECT_EQ(db.players[0].in_use, c.saved ? 0 : 1);
        const std::vector<unsigned char> log = read_file_bytes(dir->file(fn_news));
        const std::string text(log.begin(), log.end());
        ASSERT_GE(log.size(), log_before.size());
        EXPECT_TRUE(std::equal(log_before.begin(), log_before.end(), log.begin())) << text;
        EXPECT_EQ(text.find("Daily maintenance:") != std::string::npos, c.logged) << text;
        EXPECT_FALSE(plat_exists(dir->file(fn_news_tmp).c_str()));
    }
}

}  // namespace
