// The sysop's menu: the trader list, editing and deleting traders, the daily
// pass on demand and broadcasts to every node. Only the BBS's sysop level (or
// the local console) opens it; nobody else learns that it exists.
#include <cstdint>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "maint/maint.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "setup/config.h"
#include "setup/sysop_log.h"
#include "term/term.h"

namespace {

// Longest name typed to choose a trader, and longest broadcast.
constexpr int name_chars = 23;
constexpr int broadcast_chars = 39;

// The ranges the sysop may set.
constexpr int32_t credits_max = 2000000000;
constexpr int32_t turns_max = 65000;
constexpr int32_t fighters_max = 2000000000;
constexpr int32_t experience_max = 2000000000;
constexpr int32_t alignment_limit = 2000000000;

void draw_menu() {
    t_out("\n|15Sysop Menu|07\n"
          "|10<L>|07 List all players   |10<E>|07 Edit a player   |10<M>|07 Run maintenance now\n"
          "|10<B>|07 Broadcast          |10<D>|07 Delete a player |10<Q>|07 Quit\n"
          "|14Sysop command? |07");
}

void leave() { menu_close(); }

void broadcast() {
    t_out("Message: ");
    char text[broadcast_chars + 1] = {};
    t_getstr(text, broadcast_chars, t_in_no_global);
    if (str_plain(text) == 0) return;
    // Sender 0: every node shows it, the sysop's own included.
    evt_post(evt_global, 0, 0, "SYSOP: %s", text);
    slog("sysop: broadcast %s", slog_name(text).c_str());
}

void run_maintenance() {
    slog("sysop: maintenance run from the sysop menu");
    maintenance_run(1);
    t_out("Maintenance complete.\n");
}

// Aliases and BBS names (from the drop file) are shown through field_plain: none
// may drive the sysop's terminal.
void list_players() {
    db_refresh();
    t_more_on();
    for (int i = 0; i < db.hdr.max_players && !t_aborted(); i++) {
        const player_rec& p = db.players[i];
        if (!p.in_use) continue;
        // Two lines a trader: one would run past 80 columns.
        t_printf("%3d %-23s %.20s\n    sect %5d cr %11s turns %5d %s\n", i + 1, field_plain(p.alias).c_str(),
                 field_plain(p.bbs_name).c_str(), p.sector, commas(p.credits), p.turns, player_online(i) ? "ONLINE" : "");
    }
    t_more_off();
}

// Asks for a trader by name; his index, or -1 (an empty answer, or after
// "Not found." for a name that matches nobody or several).
int choose_trader() {
    t_out("Player name: ");
    char name[name_chars + 1] = {};
    if (t_getstr(name, name_chars, t_in_no_global) == 0) return -1;
    db_refresh();
    const int idx = find_player_partial(name);
    if (idx < 0) t_out("Not found.\n");
    return idx;
}

// One value the sysop edits, with the range he may give it.
struct edit_field {
    const char* name;
    int32_t player_rec::*field;
    int32_t lo, hi;
};

// Asks for one value with the current one as default; Enter keeps it.
int32_t ask_value(const char* name, int32_t current, int32_t lo, int32_t hi) {
    t_printf("%s [%ld]: ", name, static_cast<long>(current));
    return t_getnum(current, lo, hi);
}

void edit_player() {
    const int idx = choose_trader();
    if (idx < 0) return;
    db_refresh();
    const player_rec before = db.players[idx];
    const edit_field fields[] = {
        {"Credits", &player_rec::credits, 0, credits_max},
        {"Turns", &player_rec::turns, 0, turns_max},
        {"Fighters", &player_rec::fighters, 0, fighters_max},
        {"Sector", &player_rec::sector, 1, db.hdr.num_sectors},
        {"Experience", &player_rec::experience, 0, experience_max},
        {"Alignment", &player_rec::alignment, -alignment_limit, alignment_limit},
    };
    player_rec after = before;
    for (const edit_field& f : fields) after.*f.field = ask_value(f.name, before.*f.field, f.lo, f.hi);
    t_printf("Ship type 0-%d [%ld]: ", nships - 1, static_cast<long>(before.ship_type));
    after.ship_type = t_getnum(before.ship_type, 0, nships - 1);
    after.holds = ask_value("Holds", before.holds, 1, hull(after.ship_type).max_holds);

    db_lock();
    player_rec& p = db.players[idx];
    // The slot may have been deleted, or given to a new trader, while the sysop typed.
    if (!p.in_use || field_sv(p.alias) != field_sv(before.alias)) {
        db_unlock();
        t_out(situation_changed);
        return;
    }
    // Only what the sysop changed is written: a value he kept stays as the
    // trader's own node may have moved it meanwhile (a trade, a warp).
    for (const edit_field& f : fields)
        if (after.*f.field != before.*f.field) p.*f.field = after.*f.field;
    if (after.ship_type != before.ship_type) p.ship_type = after.ship_type;
    if (after.holds != before.holds) p.holds = after.holds;
    db_dirty_pl(idx);
    db_unlock();
    slog("sysop: edited %s: credits %ld, turns %ld, fighters %ld, sector %ld, experience %ld, alignment %ld, "
         "ship %ld, holds %ld",
         slog_name(field_plain(before.alias)).c_str(), static_cast<long>(after.credits),
         static_cast<long>(after.turns), static_cast<long>(after.fighters), static_cast<long>(after.sector),
         static_cast<long>(after.experience), static_cast<long>(after.alignment), static_cast<long>(after.ship_type),
         static_cast<long>(after.holds));
    t_out("Saved.\n");
}

void delete_player() {
    const int idx = choose_trader();
    if (idx < 0) return;
    if (idx == me) {
        t_out("Not yourself.\n");
        return;
    }
    const std::string alias = field_str(db.players[idx].alias);
    const std::string alias_shown = field_plain(db.players[idx].alias);
    // A trader whose node is still playing would go on writing the freed slot,
    // over whoever registers into it next.
    if (player_online(idx)) {
        t_printf("%s is playing now - delete him once he has left.\n", alias_shown.c_str());
        return;
    }
    // One key here also ends the corporation he leads: the sysop reads so first.
    const int32_t led = db.players[idx].corp;
    if (db_corp_ok(led) && db.corps[led].in_use && db.corps[led].ceo == idx + 1)
        t_printf("%s is the C.E.O. of %s:\ndeleting him dissolves the corporation.\n", alias_shown.c_str(),
                 field_plain(db.corps[led].name).c_str());
    t_printf("Delete %s for good? ", alias_shown.c_str());
    if (!t_yesno(0)) return;
    db_lock();
    player_rec& p = db.players[idx];
    // Only the trader the sysop confirmed, and not one who came in meanwhile.
    const bool gone = p.in_use && field_sv(p.alias) == alias && !player_online(idx);
    if (gone) maint_remove_trader(idx);
    db_unlock();
    if (gone) slog("sysop: deleted %s", slog_name(alias_shown).c_str());
}

// Keys of the sysop prompt.
constexpr menu_item sysop_commands[] = {
    {'L', list_players}, {'E', edit_player}, {'M', run_maintenance}, {'B', broadcast},
    {'D', delete_player}, {'Q', leave},      {'\r', leave},
};

}  // namespace

int sysop_allowed() {
    // A caller without a BBS has no security level anybody vouched for: he is never
    // the sysop, whatever the settings say.
    if (sess.standalone) return 0;
    return sess.local_mode || sess.security >= cfg.sysop_level;
}

void sysop_menu() {
    // Checked here as well as at the prompt, so no other way in skips the gate.
    if (!sysop_allowed()) return;
    menu_run(sysop_commands, nullptr, draw_menu);
}
