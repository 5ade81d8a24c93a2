// The framing steps of a call: the title banner, the welcome screens after login,
// the idle hook, and marking the trader offline at the end.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "info/info.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "session/events.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "setup/setup.h"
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

void welcome_screens() {
    show_title_banner();
    db_refresh();
    t_printf("|07Universe: |15%s|07 sectors.  Traders registered: |15%d|07.  Day |15%lld|07 of this game.\n\n",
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

void finish() {
    if (me < 0) return;
    if (db.locked) db_unlock();
    db_lock();
    player_rec& p = db.players[me];
    p.online = 0;
    p.last_login = plat_now();
    db_dirty_pl(me);
    db_unlock();
    evt_post(evt_global, 0, me + 1, "%s has left the game.", field_plain(p.alias).c_str());
    db_release_trader(me);
}

void idle_hook() { poll_events(); }
