// Login without a BBS: the door runs as its own telnet server (a socket on
// standard input, one connection per process). Nobody vouches for the caller's
// name, so each such trader carries a password of the game's own; a trader made
// through a BBS has none and cannot be reached this way at all.
#include <cstring>

#include "db/db.h"
#include "platform/platform.h"
#include "rules/password.h"
#include "rules/rules.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "term/term.h"
#include "setup/sysop_log.h"

namespace {

constexpr int name_max = 23;     // the longest alias a trader may have
constexpr int tries_max = 3;     // names or passwords a caller may get wrong
// Seconds a caller is left to type his password once its turn has come: a turn
// later than the login deadline less these is not booked at all.
constexpr int32_t typing_secs = 10;

// Telnet: the door echoes what the caller types (so a password shows as stars,
// not as typed text on his own screen) and every key comes as it is pressed.
// A BBS does this for its doors; here nobody else would.
void telnet_character_mode() {
    constexpr unsigned char iac = 255, will = 251, echo = 1, suppress_go_ahead = 3;
    const unsigned char ask[] = {iac, will, echo, iac, will, suppress_go_ahead};
    comm_send(ask, sizeof ask);
}

// Reads a password with stars for echo; the buffer is wiped by the caller.
void ask_masked(const char* prompt, char (&buf)[trader_pw_max + 1]) {
    t_out(prompt);
    t_getstr(buf, trader_pw_max, t_in_masked | t_in_no_global);
}

// Asks for a new password twice and digests it. 0 made; -1 after saying why not.
int choose_password(trader_secret& out) {
    char first[trader_pw_max + 1] = {}, again[trader_pw_max + 1] = {};
    int r = -1;
    t_out("|07No BBS vouches for you here: this password is what proves the trader is yours.\n"
          "You will be asked for it on every call, so keep it to yourself.\n");
    ask_masked("|10Choose a password (6 to 40 characters): |07", first);
    if (std::strlen(first) < static_cast<size_t>(trader_pw_min)) {
        t_out("|12That password won't do: 6 characters at least.|07\n");
    } else {
        ask_masked("|10Type it again: |07", again);
        if (std::strcmp(first, again) != 0)
            t_out("|12The two did not match.|07\n");
        else if (trader_pw_make(out, first) != 0)
            t_out("|12No password could be made just now.  Please call again later.|07\n");
        else
            r = 0;
    }
    pw_wipe(first, sizeof first);
    pw_wipe(again, sizeof again);
    return r;
}

// Checks a password for trader i once its turn has come. 1 proven (out holds the
// fields it matched), 0 wrong, -1 no turn before the login deadline (said why).
int prove(int i, trader_secret& out) {
    db_lock();
    player_rec& rec = db.players[i];
    const int32_t now = plat_now();
    const int64_t latest = t_login_deadline ? int64_t{t_login_deadline} - typing_secs : INT64_MAX;
    const int64_t at = pw_book_attempt(rec.pw_attempts, rec.pw_next_try, now, latest);
    const int64_t next = rec.pw_next_try;
    if (at >= 0) db_dirty_pl(i);
    db_unlock();
    if (at < 0) {
        // A guesser turned away at once only calls again at once, and starting a
        // door for each call costs the machine more than any check: the refusal
        // comes as late as a wrong password's answer does.
        t_flush();
        plat_sleep(pw_wrong_pause_ms);
        t_printf("|12Too many wrong passwords for that trader lately.  Try again in %lld minute%s.|07\n",
                 (long long)((next - now + 59) / 60), next - now > 60 ? "s" : "");
        return -1;
    }
    if (at > now) {
        t_printf("|14Wrong passwords for that trader lately: yours is checked in %lld seconds.|07\n",
                 (long long)(at - now));
        t_wait_until(at);
    }
    char typed[trader_pw_max + 1] = {};
    ask_masked("|10Password: |07", typed);
    // A copy: the check is slow and must not read a record another refresh changes.
    db_refresh();
    const player_rec p = db.players[i];
    int ok = trader_pw_check(p, typed);
    pw_wipe(typed, sizeof typed);
    if (!ok) {
        // Every wrong answer costs its caller a little more time.
        t_flush();
        plat_sleep(pw_wrong_pause_ms);
        return 0;
    }
    out.scheme = p.pw_scheme;
    out.iterations = p.pw_iterations;
    std::memcpy(out.salt, p.pw_salt, sizeof out.salt);
    std::memcpy(out.hash, p.pw_hash, sizeof out.hash);
    return 1;
}

}  // namespace

int session_login_standalone() {
    telnet_character_mode();
    for (int tries = 0; tries < tries_max; tries++) {
        t_out("\n|10Your trader's name, or a new one: |07");
        char name[name_max + 1];
        if (t_getstr(name, name_max, t_in_no_global) == 0) return -1;
        str_trim(name);
        if (!name[0]) return -1;
        db_refresh();
        int i = find_player(name);
        if (i < 0) {
            // The name typed here is the new trader's name: one he could not have
            // is refused now, with its reason, not after a password.
            if (const char* why = alias_refusal(name)) {
                t_printf("|12%s|07\n", why);
                continue;
            }
            // No more new traders a day than the sysop allows: said before a
            // password is chosen for nothing.
            db_refresh();
            if (const char* full = standalone_cap_refusal()) {
                t_out(full);
                return -1;
            }
            t_out("|07No trader goes by that name.  Register a new trader? |14(Y/N) |07[N] ");
            if (!t_yesno(0)) continue;
            trader_secret secret;
            if (choose_password(secret) != 0) continue;
            str_ncpy(sess.bbs_alias, name, (int)sizeof sess.bbs_alias);
            int slot = session_register(&secret, name);
            if (slot < 0) return -1;
            return session_enter_game(slot, &secret);
        }
        if (!trader_pw_set(db.players[i])) {
            // His BBS knows who he is; without it nobody can tell him from another.
            t_out("|12That trader plays through a BBS and cannot be reached from here.|07\n");
            continue;
        }
        trader_secret proven;
        const int proof = prove(i, proven);
        if (proof > 0) return session_enter_game(i, &proven);
        if (proof < 0) {
            slog("password refused for %s (too many wrong lately)%s", slog_name(name).c_str(), slog_from().c_str());
            return -1;
        }
        slog("failed password for %s%s", slog_name(name).c_str(), slog_from().c_str());
        t_out("|12Wrong password.|07\n");
    }
    t_out("|12Too many tries.  Goodbye.|07\n");
    return -1;
}
