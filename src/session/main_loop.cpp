// The command prompt: the time left and the sector, one key per command, a typed
// sector number as a move, the menu and help texts, and quitting for the night.
#include <cstdio>
#include <string>

#include "combat/combat.h"
#include "corp/corp.h"
#include "db/db.h"
#include "info/info.h"
#include "nav/nav.h"
#include "planets/planets.h"
#include "ports/ports.h"
#include "rules/rules.h"
#include "session/events.h"
#include "session/session.h"
#include "session/session_steps.h"
#include "setup/config.h"
#include "term/term.h"

namespace {

// A time left this large is shown as 99999 minutes, so the prompt keeps its width.
constexpr int32_t secs_shown_max = 100000;
constexpr int32_t secs_shown_cap = 5999940;
// Digits a sector number typed at the prompt may have.
constexpr int sector_digits_max = 6;


// The main menu behind "?".
void show_main_menu() {
    t_cls();
    t_out("|15                     <<< Main Menu >>>|07\n\n"
          " |14Navigation                       |14Computer & Information|07\n"
          " |10<D>|07 Re-display sector            |10<C>|07 Onboard computer\n"
          " |10<P>|07 Port and trade               |10<I>|07 Ship information\n"
          " |10<M>|07 Move to a sector             |10<T>|07 Corporate menu\n"
          " |10<L>|07 Land on a planet             |10<U>|07 Use Genesis Torpedo\n"
          " |10<S>|07 Long range scan              |10<J>|07 Jettison cargo\n"
          " |10<R>|07 Release beacon               |10<V>|07 View game status\n"
          " |10<N>|07 Move to a NavPoint           |10<Y>|07 Set NavPoints\n"
          " |10<<>|07 Return to previous sector    |10<O>|07 Starport upgrades\n\n"
          " |14Tactical                         |14Miscellaneous|07\n"
          " |10<A>|07 Attack                       |10<Q>|07 Quit and exit\n"
          " |10<E>|07 Launch Ether Probe           |10<Z>|07 Instructions\n"
          " |10<F>|07 Take or leave fighters       |10<!>|07 Help on these commands\n"
          " |10<G>|07 Show deployed fighters\n"
          " |10<H>|07 Handle space mines           |14Global (any prompt)|07\n"
          " |10<K>|07 Show deployed mines          |10`|07 Fed comm  |10'|07 Radio  |10=|07 Hail\n"
          " |10<W>|07 TransWarp jump               |10#|07 Who's on  |10/|07 Stats  |10|||07 Silence\n");
}

// Quit: confirm, offer the cloak for the night outside FedSpace, end the loop.
void cmd_quit() {
    t_out("|14Are you sure you want to leave the game? |07");
    if (!t_yesno(0)) return;
    const player_rec& p = db.players[me];
    if (p.cloaks > 0 && !in_fedspace(p.sector) && p.citadel_rest == 0) {
        t_out("|10Engage your Cloaking Device for tonight? |07");
        if (t_yesno(1)) {
            db_lock();
            player_rec& q = db.players[me];
            // Another node (a raid, the sysop) may have taken the last device meanwhile.
            if (q.cloaks > 0) {
                q.cloaks--;
                q.cloaked = 1;
                db_dirty_pl(me);
                db_unlock();
                t_out("|11Your ship shimmers and fades from the scanners.|07\n");
            } else {
                db_unlock();
                t_out("|12The situation changed - try again.|07\n");
            }
        }
    }
    quitting = 1;
}

void key_menu() { show_main_menu(); }
void key_help() { show_help("main"); }
void key_docs() { show_help("docs"); }
void key_sector() { show_sector(db.players[me].sector); }
void key_move() { cmd_move(0); }
void key_nothing() {}
void key_twarp() { cmd_twarp(0); }
void key_info() { cmd_info(me); }
void key_goto_navpoint() { cmd_navpoints(0); }
void key_set_navpoint() { cmd_navpoints(1); }

// Keys of the main prompt. "~" is here only for a sysop: main_loop swallows it
// for everybody else.
constexpr menu_item main_commands[] = {
    {' ', key_nothing},     {'?', key_menu},       {'!', key_help},        {'Z', key_docs},
    {'D', key_sector},      {'M', key_move},       {'W', key_twarp},       {'<', cmd_retreat},
    {',', cmd_retreat},     {'P', cmd_port},       {'A', cmd_attack},      {'F', cmd_fighters},
    {'G', cmd_show_fighters}, {'H', cmd_mines},    {'K', cmd_show_mines},  {'Q', cmd_quit},
    {'C', cmd_computer},    {'I', key_info},       {'V', cmd_game_status}, {'@', cmd_game_status},
    {'S', cmd_lrscan},      {'R', cmd_beacon},     {'J', cmd_jettison},    {'E', cmd_probe},
    {'N', key_goto_navpoint}, {'Y', key_set_navpoint}, {'~', sysop_menu},
    {'T', cmd_corp},
    {'L', cmd_land},        {'U', cmd_genesis},
    {'O', cmd_port_upgrade_menu},
};

// Reads the rest of a sector number whose first digit was typed at the prompt and
// moves there on Enter; erasing every digit returns to the prompt.
void typed_sector(int first) {
    char digits[sector_digits_max + 1] = {(char)first, 0};
    int count = 1;
    t_printf("%c", first);
    for (;;) {
        int k = t_getch();
        if (k >= '0' && k <= '9') {
            if (count >= sector_digits_max) continue;
            digits[count++] = (char)k;
            digits[count] = 0;
            t_printf("%c", k);
        } else if (k == key_bs) {
            t_out("\b \b");
            digits[--count] = 0;
            if (count == 0) {
                t_nl();
                return;
            }
        } else if (k == key_enter) {
            t_nl();
            int target = 0;
            for (int i = 0; i < count; i++) target = target * 10 + (digits[i] - '0');
            cmd_move(target);
            return;
        }
    }
}

void dispatch(int key) {
    if (key >= 32 && key <= 126) t_printf("%c", key);
    t_nl();
    if (auto run = menu_find(main_commands, key)) {
        run();
        return;
    }
    if (global_command(key)) return;
    t_out("|12Unknown command.  Press ? for the menu.|07\n");
}

}  // namespace

std::string command_prompt() {
    int32_t secs = t_secs_left();
    if (secs >= secs_shown_max) secs = secs_shown_cap;
    char line[128];
    snprintf(line, sizeof line, "|05Command [|14TL=%02ld:%02ld:%02ld|05]|07:|05[|14%d|05] |07(?=Help)? ",
             (long)(secs / 3600), (long)((secs / 60) % 60), (long)(secs % 60), db.players[me].sector);
    return line;
}

void main_loop() {
    show_sector(db.players[me].sector);
    while (!quitting) {
        db_refresh();
        own_ship_catch_up();
        if (db.players[me].dead) {
            t_out(killed_text);
            return;
        }
        // A trader resting in a citadel lives in the planet menus until he
        // leaves them; he never sees this prompt.
        if (db.players[me].citadel_rest != 0) {
            cmd_land();
            continue;
        }
        t_out("\n" + command_prompt());
        at_command_prompt = 1;
        int key = t_hotkey(nullptr);
        // "~" from a caller who is no sysop does nothing at all: no echo, no message,
        // not even a fresh prompt.
        while (key == '~' && !sysop_allowed()) key = t_hotkey(nullptr);
        at_command_prompt = 0;
        if (key >= '0' && key <= '9')
            typed_sector(key);
        else
            dispatch(key);
    }
}

void show_help(const char* topic) {
    t_more_on();
    if (topic && str_icmp(topic, "main") == 0) {
        t_out("\n"
              "|15Main menu help|07\n"
              "|10D|07 redisplays the sector.  |10P|07 docks at the port here (one turn).\n"
              "|10M|07 moves; you can also type a sector number at the prompt.  If the\n"
              "sector isn't adjacent, the computer plots a course and offers the\n"
              "autopilot: Alert mode stops wherever something interesting is,\n"
              "Express runs straight through, Single step stops everywhere.\n"
              "|10L|07 lands on a planet; Terra in sector 1 supplies colonists.\n"
              "|10S|07 uses a long range scanner.  |10R|07 releases a marker beacon.\n"
              "|10A|07 attacks ships or fighters here.  |10F|07 deploys fighters; |10H|07 mines.\n"
              "|10U|07 fires a Genesis Torpedo to create a planet.  |10C|07 is the computer.\n"
              "|10T|07 is the corporation menu.  |10O|07 upgrades or builds starports.\n"
              "|10<|07 jumps back to the previous sector.  |10Q|07 quits.\n"
              "Global keys work at any prompt as the first character:\n"
              "  |10`|07 Federation comm-link   |10'|07 sub-space radio   |10=|07 hail a trader\n"
              "  |10#|07 who's playing          |10/|07 quick stats       |10|||07 silence messages\n");
    } else {
        t_out("\n"
              "|15How to play ZQ64|07\n"
              "\n"
              "You are a trader in a universe of numbered sectors joined by warp\n"
              "lanes.  Every move costs turns; you get a fresh allowance each day.\n"
              "\n"
              "|14Trading.|07  Ports buy (B) and sell (S) three commodities: Fuel Ore,\n"
              "Organics and Equipment.  A port listed as BSS buys Fuel Ore and sells\n"
              "Organics and Equipment.  Find two neighbouring ports that want what the\n"
              "other sells and shuttle between them.  When docking you can haggle:\n"
              "the port's first price is rarely its best.  Good deals earn experience.\n"
              "\n"
              "|14Equipment.|07  Class 0 ports (Sol in sector 1 and two others) sell holds,\n"
              "fighters and shields.  The StarDock sells ships and gear, and has a\n"
              "bank, police station, tavern and cinema.\n"
              "\n"
              "|14Planets.|07  A Genesis Torpedo creates a planet.  Fill your holds with\n"
              "colonists at Terra and drop them on your world; they produce goods and\n"
              "fighters daily.  With enough people and materials you can build a\n"
              "Citadel: level 1 treasury, 2 combat computer, 3 Quasar Cannon,\n"
              "4 planetary TransWarp, 5 shield generator, 6 interdictor.\n"
              "\n"
              "|14Conflict.|07  Fighters guard sectors as defensive, offensive or toll\n"
              "forces.  Mines damage intruders; limpets track them.  FedSpace\n"
              "(sectors 1-10 and the StarDock) is protected - no combat there.\n"
              "Attacking good traders lowers your alignment; evil traders can rob\n"
              "ports.  Corporations pool forces among allies of one alignment.\n"
              "\n"
              "|14Dangers.|07  Ferrengi raiders roam far from Sol and hold grudges.\n"
              "Lose your ship and you escape in a pod; lose the pod and you're out\n"
              "until tomorrow.  Keep savings in the bank.\n");
    }
    t_more_off();
}
