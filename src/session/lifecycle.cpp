// The framing steps of a call: its start with the hooks of a session, the title
// banner, the welcome screens after login, the idle hook, marking the trader
// offline at the end, and the reset to no call at all.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "info/info.h"
#include "maint/maint.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "session/events.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "setup/config.h"
#include "setup/setup.h"
#include "setup/sysop_log.h"
#include "term/term.h"

namespace {

// Text after the banner's "Version 1.0 - ", padded to the frame: 46 columns. It
// names the system the door was built for, so a caller knows which edition he met.
constexpr const char* banner_blurb = "portable C++ edition for";
constexpr int banner_blurb_width = 46;

// Lines of the daily log the welcome screens show, and over how many days.
constexpr int welcome_log_lines = 40;
constexpr int welcome_log_days = 1;

// Prints the recent daily log lines, paged; nothing when there are none.
void show_recent_log() {
    static char lines[welcome_log_lines][news_entry_size];
    int n = news_read(lines, welcome_log_lines, welcome_log_days);
    if (n <= 0) return;
    t_out("|14--- Daily Log ---------------------------------------------------|07\n");
    show_log_lines(lines, n);
    t_nl();
}

}  // namespace

void show_title_banner() {
    t_cls();
    t_nl();
    t_out("|09  +--------------------------------------------------------------+\n");
    t_out("|09  !  |15Z Q 6 4   |07-  |11a Zarnquest Prime style door for Win32         |09!\n");
    t_out("|09  !  |07Explore.  Trade.  Colonise.  Conquer.                       |09!\n");
    char blurb[banner_blurb_width + 1];
    snprintf(blurb, sizeof blurb, "%s %s", banner_blurb, plat_system_name());
    t_printf("|09  !  |08Version %s - %-*s|09!\n", door_version, banner_blurb_width, blurb);
    t_out("|09  +--------------------------------------------------------------+|07\n\n");
}

void session_welcome() {
    show_title_banner();
    db_refresh();
    fit_printf("|07Universe: |15%s|07 sectors.  Traders registered: |15%d|07.  Day |15%lld|07 of this game.\n\n",
             commas(db.hdr.num_sectors), player_count(), (long long)db.hdr.days_run + 1);
    show_recent_log();
    if (db.hdr.tavern_notice[0]) {
        // Another trader wrote it: nothing in it may drive this caller's terminal.
        std::string by = field_str(db.hdr.tavern_notice_by), text = field_str(db.hdr.tavern_notice);
        str_plain(by.data());
        str_plain(text.data());
        t_printf("|06Tavern notice from %s: |14%s|07\n\n", by.c_str(), text.c_str());
    }
    int waiting = mail_count_unread(me);
    if (waiting > 0) {
        t_printf("|11You have %d message%s waiting.|07\n", waiting, waiting == 1 ? "" : "s");
        cmd_read_mail(1);
    }
    t_printf("|07You have |15%d|07 turns left today.\n", db.players[me].turns);
    t_pause();
}

void session_finish() {
    if (me < 0) return;
    if (db.locked) db_unlock();
    if (db_io_failed) {
        // A node whose disk failed writes nothing of its own memory any more, but
        // the offline mark must reach the files, or the trader stays "playing on
        // another node" until his mark grows stale.
        db_mark_offline(me, plat_now());
        db_release_trader(me);
        return;
    }
    db_lock();
    player_rec& p = db.players[me];
    p.online = 0;
    p.last_login = plat_now();
    db_dirty_pl(me);
    db_unlock();
    evt_post(evt_global, 0, me + 1, "%s has left the game.", field_plain(p.alias).c_str());
    db_release_trader(me);
}

void session_idle_hook() { poll_events(); }

void session_start(int mirror) {
    tcfg.ansi = sess.ansi;
    tcfg.lines = sess.screen_lines;
    // A drop file may grant any number of minutes: cap the end at the last Unix second.
    const int64_t end = static_cast<int64_t>(plat_now()) + static_cast<int64_t>(sess.time_limit) * 60;
    tcfg.end_time = static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
    // 300 is also what "-I 300" gives: both mean "use the configured time-out".
    tcfg.idle_secs = sess.idle_secs == idle_secs_default ? cfg.idle_seconds : sess.idle_secs;
    tcfg.local_echo = mirror;

    t_init();
    t_idle_hook = session_idle_hook;
    // The game is looked at again once per key (see db_refresh_per_key).
    t_key_hook = db_view_stale;
    db_refresh_per_key = 1;
    t_global_hook = global_command;
    t_global_chars = "`'=#/|";
    // A full or failing disk ends the session at the next key (db_unlock left the
    // files as they were before the change that failed).
    t_stop_hook = session_stop_reason;
    // Nothing goes to the caller while this node holds the game lock.
    t_hold_hook = [] { return db.locked; };
}

namespace {

// How the call ended, for the sysop's log.
const char* call_end = "quit";

const char* bail_word(int reason) {
    switch (reason) {
    case t_bail_hangup: return "hang-up";
    case t_bail_time: return "time limit";
    case t_bail_idle: return "time-out";
    case t_bail_over: return "killed";
    case t_bail_io: return "disk failure";
    case t_bail_login: return "login deadline";
    default: return "ended";
    }
}

// The protected part of a call: everything here may end in a bail-out from the key wait.
void run_call() {
    maintenance_check();
    show_title_banner();
    if (session_login() != 0) {
        t_pause();
        return;
    }
    t_login_deadline = 0;  // he is in: from here only the call's own limits apply
    try {
        session_welcome();
        session_main_loop();
    } catch (const t_bail_out& b) {
        // Killed by another node's hand at whatever prompt he waited: the call ends
        // as the command loop ends it on his death.
        if (b.reason != t_bail_over) throw;
        call_end = bail_word(b.reason);
    }
    // A caller without a BBS has none to return to: the connection simply ends.
    if (sess.standalone)
        t_out("\n|11Safe travels, trader.|07\n");
    else
        t_out("\n|11Safe travels, trader.  Returning you to the BBS...|07\n");
}

}  // namespace

void session_run() {
    call_end = "quit";
    try {
        run_call();
    } catch (const t_bail_out& b) {
        // The terminal has already told the caller why; the cleanup is the same.
        call_end = bail_word(b.reason);
    }
    if (me >= 0 && db_player_ok(me))
        slog("logout %s (%s)", slog_name(field_plain(db.players[me].alias)).c_str(), call_end);
    else
        slog("left before entering the game%s (%s)", slog_from().c_str(), call_end);
    // Cleanup, after a normal end and after any bail-out alike.
    if (db.locked) db_unlock();
    t_idle_hook = nullptr;
    t_key_hook = nullptr;
    db_refresh_per_key = 0;
    try {
        session_finish();
        t_out("|07");
    } catch (const t_bail_out&) {
        // A dead link while saying goodbye changes nothing in the cleanup.
    }
}

void session_reset() {
    sess = session_rec{};
    me = -1;
    quitting = 0;
    evt_last = 0;
    live_told = told_rec{};
    last_heartbeat = 0;
    at_command_prompt = 0;
    in_tavern = 0;
    prev_docked = 0;
    t_idle_hook = nullptr;
    t_key_hook = nullptr;
    t_global_hook = nullptr;
    t_global_chars = "";
    t_stop_hook = nullptr;
    t_hold_hook = nullptr;
    db_refresh_per_key = 0;
}
