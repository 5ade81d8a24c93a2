// Login: the BBS caller becomes a trader, registering a new one when his BBS name
// is unknown, and enters the game once the checks against other nodes pass.
#include <cctype>
#include <cstring>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "live/live.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/password.h"
#include "rules/rules.h"
#include "session/events.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "setup/config.h"
#include "setup/sysop_log.h"
#include "term/term.h"

namespace {

constexpr int alias_min = 2;
constexpr int alias_max = 23;
constexpr int ship_name_max = 27;
constexpr int register_attempts = 3;
// A trader whose online mark is older than this counts as left by a dead process.
constexpr int32_t stale_online_secs = 199;

// The key of a record written before traders carried the whole name: the first
// 39 characters of the BBS name, all a bbs_name field keeps.
void login_key(char (&key)[sizeof player_rec::bbs_name], const char* name) {
    str_ncpy(key, name, (int)sizeof key);
}

// The whole BBS name as a trader's identity: the first 16 bytes of its SHA-256,
// taken over the name in lower case (BBS names match in any letter case). False
// when the digest cannot be made.
bool whole_name_digest(const char* name, uint8_t (&out)[sizeof player_rec::name_digest]) {
    std::string low(name);
    for (char& c : low) c = (char)std::tolower((unsigned char)c);
    uint8_t md[32];
    if (plat_sha256(low.data(), static_cast<int32_t>(low.size()), md) != 0) return false;
    std::memcpy(out, md, sizeof out);
    return true;
}

// Gives the record the caller's whole-name identity (under the lock).
void stamp_whole_name(player_rec& p) {
    // A trader made without a BBS has no BBS name to be known by.
    if (!sess.real_name[0] || !whole_name_digest(sess.real_name, p.name_digest)) return;
    p.name_tag = 1;
}

// Index of the trader registered under the caller's BBS name, or -1. A record that
// carries the whole name matches only the whole name, so two callers whose names
// agree in their first 39 characters are two traders; an older record without it
// matches on those 39 characters (and gains the whole name at this login).
int find_by_bbs_name() {
    char want[sizeof player_rec::bbs_name];
    char have[sizeof player_rec::bbs_name];
    login_key(want, sess.real_name);
    uint8_t digest[sizeof player_rec::name_digest];
    bool whole = whole_name_digest(sess.real_name, digest);
    int older = -1;
    for (int i = 0; i < db.hdr.max_players; i++) {
        const player_rec& p = db.players[i];
        if (!p.in_use) continue;
        if (whole && p.name_tag == 1) {
            if (std::memcmp(p.name_digest, digest, sizeof digest) == 0) return i;
            continue;
        }
        // The stored field may lack its terminator in a damaged file.
        str_ncpy(have, p.bbs_name, (int)sizeof have);
        if (older < 0 && str_icmp(have, want) == 0) older = i;
    }
    return older;
}

// Asks until the caller offers an alias that is acceptable and free right now.
void ask_alias(char (&alias)[32]) {
    // The BBS's name for the caller is offered without anything that could drive
    // a terminal, and without the blanks such bytes may leave at its ends.
    char offered[sizeof sess.bbs_alias];
    str_ncpy(offered, sess.bbs_alias, (int)sizeof offered);
    str_plain(offered);
    str_trim(offered);
    for (;;) {
        t_printf("|10What alias would you like to use in the game? |07[|15%s|07] ", offered);
        char typed[alias_max + 1];
        if (t_getstr(typed, alias_max, t_in_no_global) == 0)
            str_ncpy(alias, offered, (int)sizeof alias);
        else
            str_ncpy(alias, typed, (int)sizeof alias);
        str_trim(alias);
        if (const char* why = alias_refusal(alias)) {
            t_printf("|12%s|07\n", why);
            continue;
        }
        db_refresh();
        if (find_player(alias) >= 0) {
            t_out("|12Another trader already uses that name.|07\n");
            continue;
        }
        return;
    }
}

// Traders registered today by callers without a BBS (the ones with a password of
// the game's own): the number NewTradersPerDay caps.
int standalone_new_today() {
    const int32_t today = plat_today();
    int n = 0;
    for (int i = 0; i < db.hdr.max_players; i++) {
        const player_rec& p = db.players[i];
        if (p.in_use && p.pw_scheme != 0 && p.date_built == today) n++;
    }
    return n;
}

// Fills a free slot with a new trader under the lock: the duplicate check and the
// choice of the slot are made again there, since another node may have registered
// meanwhile. Returns the slot, or -1 after printing why the attempt failed.
int commit_registration(const char* alias, const char* ship_name, const trader_secret* secret) {
    db_lock();
    if (find_player(alias) >= 0) {
        db_unlock();
        t_out("|12Someone just took that name.  Try again.|07\n");
        return -1;
    }
    int slot = -1;
    for (int i = 0; i < db.hdr.max_players && slot < 0; i++)
        if (!db.players[i].in_use) slot = i;
    if (slot < 0) {
        db_unlock();
        t_out("|12Sorry, this universe is full.  Ask the sysop to raise MaxPlayers.|07\n");
        return -1;
    }
    // A caller without a BBS costs nothing to repeat: his kind of trader is held
    // to a number a day, counted again here under the lock.
    const int made_today = secret ? standalone_new_today() : 0;
    if (secret && made_today >= cfg.new_traders_per_day) {
        db_unlock();
        t_out(standalone_cap_refusal());
        return -1;
    }
    player_rec& p = db.players[slot];
    p = player_rec{};
    p.in_use = 1;
    str_ncpy(p.alias, alias, (int)sizeof p.alias);
    str_ncpy(p.bbs_name, sess.real_name, (int)sizeof p.bbs_name);
    stamp_whole_name(p);
    str_ncpy(p.ship_name, ship_name, (int)sizeof p.ship_name);
    p.ansi = sess.ansi ? 1 : 0;
    p.page_on_msg = 1;
    p.fedcomm_on = 1;
    p.hails_on = 1;
    p.reserved_15 = 1;
    p.sector = 1;
    p.prev_sector = 1;
    p.ship_type = 1;
    p.holds = db.hdr.start_holds;
    p.fighters = db.hdr.start_fighters;
    p.credits = db.hdr.start_credits;
    p.turns = db.hdr.turns_per_day;
    p.turns_day = plat_today();
    p.date_built = p.turns_day;
    p.created_time = plat_now();
    if (secret) trader_pw_store(p, *secret);
    db_dirty_pl(slot);
    news_add("%s joined the universe as a new trader.", p.alias);
    const bool cap_reached = secret && made_today + 1 == cfg.new_traders_per_day;
    if (cap_reached)
        news_add("No more new traders can join without a BBS today (%d a day).", (int)cfg.new_traders_per_day);
    db_unlock();
    slog("registered %s%s", slog_name(alias).c_str(), slog_from().c_str());
    if (cap_reached) slog("no more new traders without a BBS today (%d a day)", (int)cfg.new_traders_per_day);
    return slot;
}

}  // namespace

const char* standalone_cap_refusal() {
    if (standalone_new_today() < cfg.new_traders_per_day) return nullptr;
    return "|12No more new traders can join from here today.  Please call again tomorrow.|07\n";
}

const char* alias_refusal(const char* alias) {
    int len = 0;
    for (const char* c = alias; *c; c++, len++) {
        const unsigned char b = static_cast<unsigned char>(*c);
        if (b == '|' || b == '`' || b < 32 || b > 126)
            return "That name won't do: letters, digits, blanks and punctuation only, no | or `.";
    }
    if (len < alias_min || len > alias_max) return "That name won't do.  2 to 23 characters, please.";
    if (str_icmp(alias, "Ferrengi") == 0 || str_icmp(alias, "nobody") == 0)
        return "That name belongs to the game itself.  Please choose another.";
    return nullptr;
}

int session_register(const trader_secret* secret, const char* alias_given) {
    for (int attempt = 0; attempt < register_attempts; attempt++) {
        t_out("|11Welcome to the frontier, newcomer.|07\n\n");
        t_out("The Federation has issued you a Merchant Cruiser, a few credits and\n");
        t_out("a trading licence.  The rest is up to you.\n\n");
        char alias[32];
        if (alias_given)
            str_ncpy(alias, alias_given, (int)sizeof alias);
        else
            ask_alias(alias);
        t_out("|10What do you want to name your ship? |07");
        char ship_name[ship_name_max + 1];
        t_getstr(ship_name, ship_name_max, t_in_no_global);
        str_trim(ship_name);
        if (!ship_name[0]) str_ncpy(ship_name, "Unnamed", (int)sizeof ship_name);

        int slot = commit_registration(alias, ship_name, secret);
        // A name chosen before registering is not asked again: taken meanwhile, it
        // is gone for this call.
        if (slot < 0 && alias_given) return -1;
        if (slot < 0) continue;

        // The new trader knows FedSpace. His region is written outside the lock:
        // only the node playing a trader writes that trader's region.
        expl_clear(slot);
        for (int s = 1; s <= 10; s++) expl_set(slot, s);
        t_printf("\n|11Registration complete, |15%s|11.  Your |15%s|11 waits in sector 1.|07\n", alias,
                 ship_name);
        t_out("|07Tip: dock at ports with |15P|07, move with |15M|07 (or just type a sector\n");
        t_out("number), and check your ship's computer with |15C|07.  Press |15?|07 for the menu.\n\n");
        t_pause();
        return slot;
    }
    return -1;
}

int session_enter_game(int i, const trader_secret* proven) {
    db_lock();
    int32_t today = plat_today();
    int32_t now = plat_now();
    player_rec& p = db.players[i];
    // The password was checked outside the lock: the slot must still hold the
    // trader it opened, not one registered into it since.
    if (proven && !(p.in_use && p.pw_scheme == proven->scheme && p.pw_iterations == proven->iterations &&
                    pw_equal(p.pw_salt, proven->salt, sizeof p.pw_salt) &&
                    pw_equal(p.pw_hash, proven->hash, sizeof p.pw_hash))) {
        db_unlock();
        t_out("|12That trader changed while you logged in.  Please call again.|07\n");
        return -1;
    }
    // A process that still plays him holds its claim on him, whatever its node (a
    // local session and a static node line share one): he is never taken from it.
    // A mark left on another node counts until it is stale even without a claim.
    // Callers without a BBS all share a node number: none of them may take over
    // a trader whose mark is fresh.
    const int claim = db_claim_trader(i);
    if (claim == 0 ||
        (p.online && now - p.heartbeat <= stale_online_secs && (p.node != sess.node || sess.standalone))) {
        if (claim == 1) db_release_trader(i);
        db_unlock();
        t_out("|12You are already playing on another node.|07\n");
        return -1;
    }
    if (p.dead_until_day > today) {
        if (claim == 1) db_release_trader(i);
        db_unlock();
        t_out("|12Your spirit is still drifting back to Sol after your last demise.\n");
        t_out("Come back tomorrow, trader.|07\n");
        return -1;
    }
    // A mark of his still there (this node's own, or one gone stale): the call
    // that set it ended without logging him out, a killed node or a crash.
    const int unseen_node = p.online ? p.node : -1;
    p.dead = 0;
    if (p.turns_day != today) {
        p.turns = db.hdr.turns_per_day;
        p.turns_day = today;
    }
    p.online = 1;
    p.node = sess.node;
    p.heartbeat = now;
    p.last_login = now;
    p.ansi = sess.ansi ? 1 : 0;
    p.cloaked = 0;  // a cloak engaged at the last exit ends when the trader returns
    // A proven password starts his count afresh; the others since his last call
    // (this one aside) are his to know.
    const int tried_meanwhile = proven && p.pw_attempts > 1 ? p.pw_attempts - 1 : 0;
    if (proven) {
        p.pw_attempts = 0;
        p.pw_next_try = 0;
    }
    if (p.name_tag != 1) stamp_whole_name(p);
    db_dirty_pl(i);
    evt_last = db.hdr.evt_seq;  // events from before this login are never shown
    p.evt_seen = evt_last;
    me = i;
    db_unlock();
    if (unseen_node >= 0)
        slog("%s was still marked playing on node %d: that call ended unseen", slog_name(field_plain(p.alias)).c_str(),
             unseen_node);
    slog("login %s%s", slog_name(field_plain(p.alias)).c_str(), slog_from().c_str());

    last_heartbeat = now;
    live_rates_reset();
    if (tried_meanwhile > 0) {
        // Said before the welcome screens clear it away.
        t_printf("|14%d other password%s tried for your trader since your last call.|07\n", tried_meanwhile,
                 tried_meanwhile == 1 ? " was" : "s were");
        t_pause();
    }
    expl_load(me);
    evt_post(evt_global, 0, me + 1, "%s has entered the game.", field_plain(p.alias).c_str());
    return 0;
}

int session_login() {
    if (sess.standalone) return session_login_standalone();
    // Without a name from the BBS (a bare -H and no drop file) every such caller
    // would share one trader: refuse rather than guess who is calling.
    char name[sizeof sess.real_name];
    str_ncpy(name, sess.real_name, (int)sizeof name);
    str_trim(name);
    if (name[0] == 0) {
        t_out("|12The BBS did not say who you are.  Ask the sysop to pass a drop file.|07\n");
        return -1;
    }
    db_refresh();
    int i = find_by_bbs_name();
    if (i < 0) i = session_register(nullptr);
    if (i < 0) return -1;
    return session_enter_game(i, nullptr);
}
