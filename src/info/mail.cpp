// The trader's side of the Galactic M.A.I.L. service and the daily log on demand.
#include <cstdlib>

#include "db/db.h"
#include "db/sidefiles.h"
#include "info/info.h"
#include "live/live.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

constexpr int mailbox_size = 100;
constexpr int mail_line_max = 150;
constexpr int log_entries = 60;
constexpr int log_days = 2;

// 1 when the line holds nothing but blanks.
int blank_line(const char* s) {
    for (; *s; s++)
        if (*s != ' ' && *s != '\t') return 0;
    return 1;
}

}  // namespace

void cmd_read_mail(int quiet) {
    static mail_rec box[mailbox_size];
    static int32_t slots[mailbox_size];
    int n = mail_read_all(me, box, mailbox_size, slots);
    if (n <= 0) {
        if (!quiet) t_out("|07You have no messages.\n");
        return;
    }
    t_more_on();
    int shown = 0;
    for (; shown < n && !t_aborted(); shown++) {
        const mail_rec& m = box[shown];
        int month = 0, day = 0, hour = 0, minute = 0;
        plat_localtime(m.sent_time, nullptr, &month, &day, &hour, &minute, nullptr);
        // A letter runs to 160 characters: what does not fit goes on, at a word,
        // on lines of its own under the sender.
        char line[320];
        snprintf(line, sizeof line, "|08%02d/%02d %02d:%02d |11%s|07: %s\n", month, day, hour, minute,
                 str_shown(field_sv(m.from)).c_str(), str_shown(field_sv(m.text)).c_str());
        t_out(fit_words(line, "            "));
    }
    t_more_off();
    // Only what the reader saw is consumed; the rest waits for the next reading.
    mail_mark_read(me, box, slots, shown);
}

void cmd_send_mail() {
    t_out("|05Send mail to which trader? |07");
    char name[24];
    if (t_getstr(name, 23, t_in_no_global) == 0) return;
    db_refresh();
    int to = find_player_partial(name);
    if (to < 0) {
        t_out("|12No trader by that name.|07\n");
        return;
    }
    const player_rec& r = db.players[to];
    t_printf("|07To |11%s|07.  Enter your message (blank line ends):\n", field_plain(r.alias).c_str());
    const player_rec& self = db.players[me];
    int stored = 0;
    for (;;) {
        t_out("|02> |07");
        char line[mail_line_max + 1];
        t_getstr(line, mail_line_max, t_in_no_global);
        if (blank_line(line)) break;
        if (!live_may_send(live_mail)) continue;
        if (live_say_mail_refused(mail_send(to, field_plain(self.alias).c_str(), line, 0)) != 0) break;
        stored++;
        if (player_online(to))
            evt_post(evt_personal, to + 1, me + 1, "You have new mail from %s.", field_plain(self.alias).c_str());
    }
    // Lines refused were told as they were typed; no word of a letter never logged.
    if (stored > 0) t_out("|11Message logged with the Galactic M.A.I.L. Service.|07\n");
}

void show_log_lines(const char (*lines)[news_entry_size], int n) {
    t_more_on();
    for (int i = 0; i < n && !t_aborted(); i++) {
        long day = std::strtol(lines[i], nullptr, 10);
        // The log is a shared text file: whatever it holds is shown, never obeyed.
        t_printf("|08%02ld/%02ld |07%s\n", (day / 100) % 100, day % 100, str_shown(lines[i] + 9).c_str());
    }
    t_more_off();
}

void cmd_daily_log() {
    static char entries[log_entries][news_entry_size];
    int n = news_read(entries, log_entries, log_days);
    t_out("\n|14--- Daily Log ---|07\n");
    show_log_lines(entries, n);
    if (n <= 0) t_out("Nothing of note.\n");
}
