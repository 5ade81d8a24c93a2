// Daily maintenance: once per local date the game moves on by one day. Traders get
// their turns and interest, idle traders leave with everything they own, ports
// regenerate, planets produce, the Ferrengi rebuild, missing non-player traders
// are replaced and all of them roam for the night, and the daily log is cut back
// to its last week.
//
// The whole pass is one hold of the game lock, so no other node sees half a day
// and exactly one of several nodes starting together runs it (the "already done
// today" test is made under the lock). The daily log is rewritten inside that
// hold as well; news_add takes the same lock for its append, so an entry another
// node posts meanwhile waits for the rewrite and lands in the new file instead of
// being lost with the old one.
#include "maint/maint.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corp/corp.h"
#include "db/db.h"
#include "db/sidefiles.h"
#include "info/info.h"
#include "maint/bulletin.h"
#include "npc/npc.h"
#include "planets/planets.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "setup/config.h"
#include "setup/sysop_log.h"

namespace {

constexpr int64_t secs_per_day = 86400;
constexpr int32_t log_keep_secs = 7 * 86400;  // the daily log keeps a week
constexpr int32_t port_credit_gain = 1000;
constexpr int32_t port_fighter_gain = 250;
constexpr int32_t port_fighter_top = 4999;  // at or below this, defences still grow
constexpr int32_t jackpot_gain = 500;
constexpr int32_t npc_night_moves = 5;      // npc_tick calls per non-player slot


int32_t day_of(int32_t t) {
    int y = 0, m = 0, d = 0;
    plat_localtime(t, &y, &m, &d, nullptr, nullptr, nullptr);
    return y * 10000 + m * 100 + d;
}

// What leaves the game with the traders removed tonight, by player number and by
// corporation number; applied to the tables in one pass after the trader loop.
struct departures {
    std::vector<uint8_t> gone;       // [player number] the trader was removed
    std::vector<uint8_t> dissolved;  // [corporation] its C.E.O. was removed
    std::vector<std::string> log;    // the daily log's line for each, in order
    bool any = false;

    bool gone_code(int32_t code) const {
        return code >= 1 && code < static_cast<int32_t>(gone.size()) && gone[code];
    }
};

departures no_departures() {
    departures d;
    d.gone.assign(static_cast<size_t>(std::max(db.hdr.max_players, 0)) + 1, 0);
    d.dissolved.assign(static_cast<size_t>(std::max(db.hdr.max_corps, 0)) + 1, 0);
    return d;
}

// The idle rule: a limit is set, nobody is aboard, the trader has logged in at
// least once, and his last login is more than the limit ago.
bool idle(int i, int32_t now) {
    const player_rec& p = db.players[i];
    const int32_t days = db.hdr.inactive_days;
    return days > 0 && !player_online(i) && p.last_login != 0 &&
           static_cast<int64_t>(now) - p.last_login > static_cast<int64_t>(days) * secs_per_day;
}

// A trader who stays gets the day's turns, perhaps loses his cloak, comes back
// from the dead when his day has come and earns interest.
void new_day(int i, int32_t today) {
    player_rec& p = db.players[i];
    p.turns = db.hdr.turns_per_day;
    p.turns_day = today;
    // The ship of a trader who is playing right now is not parked: no cloak draw.
    if (!player_online(i) && p.cloaked) p.cloaked = rnd(4) != 0 ? 1 : 0;
    if (p.dead && p.dead_until_day <= today) p.dead = 0;
    if (db.hdr.bank_interest_tenths > 0 && p.bank > 0)
        p.bank = clamp32(p.bank + static_cast<int64_t>(p.bank) * db.hdr.bank_interest_tenths / 1000);
    db_dirty_pl(i);
}

// Takes trader i out of the game: his record goes now; his explored sectors,
// his mail and what he owns elsewhere are collected in out.
void remove_trader(int i, departures& out) {
    player_rec& p = db.players[i];
    out.any = true;
    out.gone[i + 1] = 1;
    if (db_corp_ok(p.corp) && db.corps[p.corp].in_use && db.corps[p.corp].ceo == i + 1)
        out.dissolved[p.corp] = 1;
    p = player_rec{};
    db_dirty_pl(i);
}

// Step through the traders in index order; returns how many stay.
int32_t traders(int32_t today, int32_t now, departures& out) {
    int32_t kept = 0;
    for (int i = 0; i < db.hdr.max_players; i++) {
        if (!db.players[i].in_use) continue;
        if (idle(i, now)) {
            out.log.push_back(field_plain(db.players[i].alias) +
                              " has been inactive too long and was removed from the game.");
            remove_trader(i, out);
        } else {
            new_day(i, today);
            kept++;
        }
    }
    return kept;
}

// What the removed traders owned: the daily log names them (one append for
// all), their explored sectors and mail go, their fighters and mines turn
// rogue, ports forget them, their planets fall unclaimed, the corporations they
// led dissolve, their Limpets drop off other hulls, and no Ferrengi keeps hunting
// the slot (a newcomer who takes it over has wronged nobody).
void clear_departed(const departures& d) {
    expl_clear_for(d.gone.data(), static_cast<int32_t>(d.gone.size()));
    mail_drop_for(d.gone.data(), static_cast<int32_t>(d.gone.size()));
    for (int32_t s = 1; s <= db.hdr.num_sectors; s++) {
        sector_rec& sec = db.sectors[s];
        bool changed = false;
        for (int32_t* owner : {&sec.fig_owner, &sec.armid_owner, &sec.limpet_owner}) {
            if (d.gone_code(*owner)) {
                *owner = owner_rogue;
                changed = true;
            }
        }
        if (d.gone_code(sec.port_last_docked)) {
            sec.port_last_docked = 0;
            changed = true;
        }
        if (changed) db_dirty_sec(s);
    }
    for (int i = 0; i < db.hdr.max_planets; i++) {
        planet_rec& p = db.planets[i];
        if (!p.in_use) continue;
        bool changed = false;
        if (d.gone_code(p.owner)) {
            p.owner = owner_nobody;
            changed = true;
        }
        if (d.gone_code(p.creator)) {
            p.creator = 0;
            changed = true;
        }
        if (changed) db_dirty_pn(i);
    }
    // A corporation whose C.E.O. left goes the way of any dissolution: what it
    // held turns mercenary or unclaimed, so a new corporation that takes the
    // number later inherits nothing.
    for (int32_t c = 1; c <= db.hdr.max_corps; c++)
        if (d.dissolved[c]) corp_dissolve(c);
    for (int i = 0; i < db.hdr.max_players; i++) {
        player_rec& p = db.players[i];
        if (!p.in_use) continue;
        bool changed = false;
        if (d.gone_code(p.limpet_owner)) {
            p.limpet_owner = 0;
            changed = true;
        }
        if (changed) db_dirty_pl(i);
    }
    for (int i = 0; i < db.hdr.num_npcs; i++) {
        npc_rec& n = db.npcs[i];
        if (n.in_use && d.gone_code(n.grudge)) {
            n.grudge = 0;
            db_dirty_npc(i);
        }
    }
}

// Trading ports refill toward their capacity, earn credits and build up their
// defences; Class 0 ports, the StarDock and destroyed ports are left alone.
int32_t ports() {
    const int64_t regen = db.hdr.port_regen_percent;
    int32_t count = 0;
    for (int32_t s = 1; s <= db.hdr.num_sectors; s++) {
        sector_rec& sec = db.sectors[s];
        if (sec.port_class < 1 || sec.port_class > 8 || sec.port_destroyed) continue;
        for (int c = 0; c < ncomm; c++) {
            int64_t refill = static_cast<int64_t>(sec.port_stock[c]) + sec.port_max[c] * regen / 100 + 1;
            sec.port_stock[c] = clamp32(std::min<int64_t>(sec.port_max[c], refill));
        }
        sec.port_credits = clamp32(static_cast<int64_t>(sec.port_credits) + port_credit_gain);
        if (sec.port_fighters <= port_fighter_top) sec.port_fighters += port_fighter_gain;
        db_dirty_sec(s);
        count++;
    }
    return count;
}

int32_t planets_in_use() {
    int32_t n = 0;
    for (int i = 0; i < db.hdr.max_planets; i++)
        if (db.planets[i].in_use) n++;
    return n;
}

// The Ferrengi rebuild their fighter bays a little each night and, one night in
// five, forget a grudge.
void rebuild_npcs() {
    for (int i = 0; i < db.hdr.num_npcs; i++) {
        npc_rec& n = db.npcs[i];
        if (!n.in_use) continue;
        if (n.kind == npc_ferrengi) {
            const ship_type* hull = ship_of(n.ship_type);
            int64_t cap = hull ? hull->max_fighters : n.fighters;
            int64_t f = static_cast<int64_t>(n.fighters) + n.fighters / 20 + 50;
            n.fighters = clamp32(std::min(f, cap));
            if (rnd(5) == 0) n.grudge = 0;
        }
        db_dirty_npc(i);
    }
}

// True when the log line piece starts a line dated on or after cutoff.
bool keep_line(const char* line, int32_t cutoff) {
    char* end = nullptr;
    long day = std::strtol(line, &end, 10);
    return end != line && day >= cutoff;
}

// Cuts the daily log back to the lines of the last seven days by copying them to
// zq_news.tmp and putting that in the log's place. Any file error leaves the old
// log as it was. Runs under the game lock, which appends also take.
void trim_log(int32_t now) {
    char log_path[400], tmp_path[400];
    if (db_path(log_path, sizeof log_path, fn_news) >= static_cast<int>(sizeof log_path)) return;
    if (db_path(tmp_path, sizeof tmp_path, fn_news_tmp) >= static_cast<int>(sizeof tmp_path)) return;
    std::FILE* in = pf_fopen(log_path, "rb");
    if (!in) return;
    std::FILE* out = pf_fopen(tmp_path, "wb");
    if (!out) {
        std::fclose(in);
        return;
    }
    const int32_t cutoff = day_of(now - log_keep_secs);
    char piece[300];
    bool line_start = true, keep = false;
    // A line longer than one piece is kept or dropped as a whole, by its date.
    while (std::fgets(piece, sizeof piece, in)) {
        if (line_start) keep = keep_line(piece, cutoff);
        if (keep) std::fputs(piece, out);
        line_start = std::strchr(piece, '\n') != nullptr;
    }
    bool ok = !std::ferror(in) && !std::ferror(out);
    std::fclose(in);
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::remove(tmp_path);
        return;
    }
    file_replace(tmp_path, log_path);
}

void progress(const char* stage) {
    if (maint_progress) maint_progress(stage);
}

}  // namespace

maint_report maint_last{};
void (*maint_progress)(const char* stage) = nullptr;

void maint_remove_trader(int idx) {
    if (!db.players || idx < 0 || idx >= db.hdr.max_players || !db.players[idx].in_use) return;
    departures d = no_departures();
    remove_trader(idx, d);
    clear_departed(d);
}

void maintenance_check() {
    db_refresh();
    if (db.players && db.hdr.last_maint_day != plat_today()) maintenance_run(0);
}

void maintenance_run(int forced) {
    if (!db.players) return;  // no game open
    const int32_t today = plat_today();
    const int32_t now = plat_now();
    const bool took = !db.locked;
    if (took) db_lock();
    if (!forced && db.hdr.last_maint_day == today) {
        if (took) db_unlock();
        return;
    }

    maint_last = maint_report{};
    maint_last.sectors = db.hdr.num_sectors;
    const int32_t registered = player_count();
    progress("traders");
    departures gone = no_departures();
    const int32_t kept = traders(today, now, gone);
    if (gone.any) clear_departed(gone);

    progress("ports");
    maint_last.ports = ports();
    progress("planets");
    planet_daily();
    const int32_t planets = planets_in_use();

    progress("non-player traders");
    rebuild_npcs();
    npc_spawn_all();
    const int64_t moves = npc_night_moves * static_cast<int64_t>(std::max(db.hdr.num_npcs, 0));
    for (int64_t k = 0; k < moves; k++) npc_tick();

    db.hdr.tricron_jackpot = clamp32(static_cast<int64_t>(db.hdr.tricron_jackpot) + jackpot_gain);
    db.hdr.days_run = clamp32(static_cast<int64_t>(db.hdr.days_run) + 1);
    db.hdr.last_maint_day = today;
    db_dirty_hdr();

    progress("daily log");
    trim_log(now);
    char line[200];
    std::snprintf(line, sizeof line, "Daily maintenance: %d traders, %d planets.  Turns have been restored.", kept,
                  planets);
    std::vector<std::string> log = std::move(gone.log);
    log.emplace_back(line);
    maint_last.traders_kept = kept;
    maint_last.traders_removed = registered - kept;
    maint_last.planets = planets;
    maint_last.ran = 1;
    progress("writing the game files");
    // The log tells of a pass only once it is in the files: a pass the disk
    // refused leaves no line, and its rerun writes the one line there is.
    if ((took && db_unlock() != 0) || db_io_failed) {
        slog("daily maintenance failed: the game files could not be written; nothing of it was saved");
        return;
    }
    news_add_all(log);
    slog("daily maintenance: %d traders kept, %d removed, %d ports restocked, %d planets, day %lld",
         (int)maint_last.traders_kept, (int)maint_last.traders_removed, (int)maint_last.ports,
         (int)maint_last.planets, (long long)db.hdr.days_run + 1);
    // The day's rankings for the BBS and the web, written after the lock is let go:
    // the tables in memory are the ones just written.
    if (took && cfg.bulletin_dir[0] != '\0') bulletin_write(cfg.bulletin_dir);
}
