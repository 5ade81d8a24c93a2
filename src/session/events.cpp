// Live messages between nodes: the heartbeat that keeps the trader counted as
// online, the events of other nodes shown between the lines of a prompt, the six
// global keys and the line-by-line composer behind the comm-link, radio and hail.
#include "session/events.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "info/info.h"
#include "live/live.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "term/term.h"

int32_t last_heartbeat = 0;
int at_command_prompt = 0;

namespace {

constexpr int evt_batch = 16;          // events fetched and shown per round
constexpr int32_t heartbeat_secs = 60;  // seconds between two heartbeats
constexpr int hail_name_max = 23;
constexpr int hail_mail_max = 150;
constexpr int line_max = 155;          // one line of the composer

bool logged_in() { return me >= 0 && db_player_ok(me); }

// After an alert from another node (at seq) was printed in an open async bracket:
// what it did to the trader's own ship is told at once. A destroyed pod ends the
// call there and then; a lost ship tells where the pod went; a new sector is the
// one the command prompt shows from now on.
void tell_own_ship(int32_t seq) {
    const player_rec& p = cur();
    if (p.dead && !quitting) {
        t_out(killed_text);
        t_bail(t_bail_over);
    }
    if (!live_untold()) return;
    if (p.times_blown_up != live_told.lost && p.ship_type == 0)
        t_printf("|11You escape in your Escape Pod to sector %d.|07\n", p.sector);
    live_tell_placed(seq);
    if (at_command_prompt) t_async_new_line(command_prompt());
}


// A trader's alias as other callers may see it: bounded by the field even when a
// damaged file left no NUL, and without bytes that could drive a terminal.
std::string alias_of(int idx) { return field_plain(db.players[idx].alias); }

// The name shown for an event's sender: the alias of that player number, empty
// for the game, the sysop or a number outside the table.
std::string sender_name(int32_t sender) { return db_pnum_ok(sender) ? alias_of(sender - 1) : std::string(); }

// The event's text as it may go to the caller's screen: the ring is a shared file,
// so control bytes in it (which could drive the caller's terminal or break the
// redraw of his prompt) become blanks.
std::string clean_text(const event_rec& e) {
    std::string t(e.text, strnlen(e.text, sizeof e.text));
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    return t;
}

// Writes the heartbeat into the trader's record once a minute, so that other
// nodes keep counting him as online; a clock set back restarts the minute.
void heartbeat() {
    const int32_t now = plat_now();
    if (now - last_heartbeat < heartbeat_secs && now >= last_heartbeat) return;
    last_heartbeat = now;
    db_lock();
    player_rec& p = cur();
    if (p.in_use) {
        p.heartbeat = now;
        p.online = 1;
        p.evt_seen = evt_last;
        db_dirty_pl(me);
    }
    db_unlock();
}

// Books in his record that his node has passed his alerts up to evt_last: chat
// held back so as not to overwrite them may go on.
void note_seen() {
    db_lock();
    player_rec& p = cur();
    if (p.in_use && p.evt_seen != evt_last) {
        p.evt_seen = evt_last;
        db_dirty_pl(me);
    }
    db_unlock();
}

// Formats a line to show (sender names and texts go in as arguments, never as
// the format).
std::string line_of(const char* fmt, ...) ZQ_PRINTF(1, 2);
std::string line_of(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Prints one event between the lines of the current prompt, with the bell when
// the trader asked for it; the prompt and what was typed come back below it.
void show(const std::string& line) {
    t_async_begin();
    t_out(line);
    if (cur().page_on_msg) t_bell();
    t_async_end();
}

// Whether event e could be shown to this trader, judged on the copy in memory
// and a little wider than deliver. The node reads the game back only for a batch
// holding such an event, so an idle trader's node reloads nothing while others
// play elsewhere. His sector and radio channel are changed by his own node (or
// by another together with a personal alert, which always counts).
bool may_concern(const event_rec& e) {
    const player_rec& p = cur();
    const int32_t self = me + 1;
    switch (e.kind) {
    case evt_personal:
    case evt_hail: return e.target == self;
    case evt_sector: return e.sender != self && e.target == p.sector;
    case evt_radio: return e.sender != self && p.radio_channel != 0 && e.target == p.radio_channel;
    case evt_fedcomm:
    case evt_tavern:
    case evt_global: return e.sender != self;
    default: return false;
    }
}

// Decides whether the trader sees event e and shows it the way its kind is shown.
// A silenced trader sees only the personal alerts; everything is consumed.
void deliver(const event_rec& e) {
    const player_rec& p = cur();
    const int32_t self = me + 1;
    const bool mine = e.sender == self;
    const std::string text = clean_text(e);
    if (e.kind == evt_personal) {
        if (e.target != self) return;
        t_async_begin();
        t_out(line_of("|12%s|07\n", text.c_str()));
        if (p.page_on_msg) t_bell();
        db_refresh();  // the alert usually reports a change to the trader's own record
        tell_own_ship(e.seq);
        t_async_end();
        return;
    }
    if (p.silenced) return;
    const std::string from = sender_name(e.sender);
    switch (e.kind) {
    case evt_fedcomm:
        if (p.fedcomm_on && !mine)
            show(line_of("|10Incoming transmission from |11%s|10 on the Federation comm-link:\n|07%s\n",
                         from.c_str(), text.c_str()));
        break;
    case evt_radio:
        if (p.radio_channel != 0 && e.target == p.radio_channel && !mine)
            show(line_of("|10Sub-space radio, channel %d, from |11%s|10:\n|07%s\n", p.radio_channel, from.c_str(),
                         text.c_str()));
        break;
    case evt_hail:
        if (e.target == self && p.hails_on) show(line_of("|11%s:|07 %s\n", from.c_str(), text.c_str()));
        break;
    case evt_sector:
        // Only what happened there since he came: an arrival or departure posted
        // before he entered is not news of that sector now.
        if (e.target == p.sector && !mine && p.citadel_rest == 0 && live_told.sector == p.sector && e.seq > live_told.seq)
            show(line_of("|13%s|07\n", text.c_str()));
        break;
    case evt_tavern:
        if (in_tavern && !mine) show(line_of("|06%s says, \"|14%s|06\"|07\n", from.c_str(), text.c_str()));
        break;
    case evt_global:
        if (!mine) show(line_of("|14%s|07\n", text.c_str()));
        break;
    default:
        break;
    }
}

// The hail key: a conversation with a trader who is online, one mail to one who
// is not.
void hail() {
    t_out("|10Hail which trader? |07");
    char name[hail_name_max + 1];
    t_getstr(name, hail_name_max, t_in_no_global);
    str_trim(name);
    if (!name[0]) return;
    db_refresh();
    const int other = find_player_partial(name);
    if (other < 0 || other == me) {
        t_out("|12No such trader.|07\n");
        return;
    }
    const std::string alias = alias_of(other);
    if (player_online(other)) {
        if (!live_may_send(live_chat)) return;
        evt_post(evt_hail, other + 1, me + 1, "(hailing you)");
        char title[64];
        snprintf(title, sizeof title, "Hailing frequency open to %s", alias.c_str());
        send_lines(evt_hail, other + 1, title);
        return;
    }
    fit_printf("|07%s is not in the game; your message goes to the Galactic M.A.I.L. service.\n", alias.c_str());
    t_out("|10Message: |07");
    char text[hail_mail_max + 1];
    if (t_getstr(text, hail_mail_max, t_in_no_global) > 0 && live_may_send(live_mail))
        live_say_mail_refused(mail_send(other, alias_of(me).c_str(), text, 0));
}

void radio() {
    const int channel = cur().radio_channel;
    if (channel == 0) {
        t_out("|12Your sub-space radio is switched off (Computer > Personal Settings).|07\n");
        return;
    }
    char title[48];
    snprintf(title, sizeof title, "Sub-space radio channel %d", channel);
    send_lines(evt_radio, channel, title);
}

void toggle_silence() {
    db_lock();
    player_rec& p = cur();
    p.silenced = p.silenced ? 0 : 1;
    const bool now_silenced = p.silenced;
    db_dirty_pl(me);
    db_unlock();
    t_printf("|14All messages are now %s.|07\n", now_silenced ? "silenced" : "enabled");
}

}  // namespace

void poll_events() {
    if (!logged_in() || db.locked) return;
    // Nothing moved him yet in this call: he is where he was at login.
    if (live_told.sector == 0) live_tell_placed(evt_last);
    heartbeat();
    event_rec batch[evt_batch];
    for (;;) {
        const int n = evt_fetch(&evt_last, batch, evt_batch);
        if (n > 0) {
            bool concerns = false, alerted = false;
            for (int i = 0; i < n; i++) {
                concerns = concerns || may_concern(batch[i]);
                alerted = alerted || (batch[i].kind == evt_personal && batch[i].target == me + 1);
            }
            if (concerns) {
                db_view_stale();  // no key asked for it, but the game changed for him
                db_refresh();
                for (int i = 0; i < n; i++) deliver(batch[i]);
            }
            if (alerted) note_seen();
        }
        if (n < evt_batch) break;
    }
    // Moved with no alert to say when (a sysop's edit): what his new sector heard
    // before now stays unshown.
    if (live_untold()) live_tell_placed(evt_last);
}

void own_ship_catch_up() {
    if (!logged_in() || live_told.sector == 0 || !live_untold()) return;
    // The alert that explains it is already in the ring: show it first.
    poll_events();
}

namespace {

int run_global(int key) {
    switch (key) {
    case '`':
        send_lines(evt_fedcomm, 0, "Federation comm-link");
        return 1;
    case '\'':
        radio();
        return 1;
    case '=':
        hail();
        return 1;
    case '#':
        cmd_whos_online();
        return 1;
    case '/':
        cmd_quickstats();
        return 1;
    case '|':
        toggle_silence();
        return 1;
    default:
        return 0;
    }
}

}  // namespace

int global_command(int key) {
    if (!logged_in()) return 0;
    // It runs over whatever prompt was waiting, with prompts of its own: a live
    // message meanwhile redraws those, never the command prompt.
    const int prompt_was = at_command_prompt;
    const int32_t shown_sector = cur().sector;
    at_command_prompt = 0;
    const int ran = run_global(key);
    at_command_prompt = prompt_was;
    // Another node may have moved the ship meanwhile (destroyed, towed, a pod):
    // the prompt shown again names the sector he is in now.
    if (prompt_was && cur().sector != shown_sector) t_global_new_line(command_prompt());
    return ran;
}

void send_lines(int32_t kind, int32_t target, const char* title) {
    t_printf("|10%s - type your message; a blank line ends it.|07\n", title ? title : "");
    for (;;) {
        t_out("|02> |07");
        char line[line_max + 1];
        if (t_getstr(line, line_max, t_in_no_global) == 0) break;
        if (live_may_send(live_chat) && evt_post(kind, target, me + 1, "%s", line) == 0) live_say_jammed();
    }
    t_out("|10Transmission ended.|07\n");
}

void notify_sector(int32_t sector, const char* fmt, ...) {
    char text[sizeof event_rec::text] = "";
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(text, sizeof text, fmt, ap);
        va_end(ap);
    }
    evt_post(evt_sector, sector, me + 1, "%s", text);
}
