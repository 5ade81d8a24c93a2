// The command prompt: the time left and the sector, one key per command, a typed
// sector number as a move, the menu and help texts, and quitting for the night.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "combat/combat.h"
#include "computer/computer.h"
#include "corp/corp.h"
#include "db/db.h"
#include "info/info.h"
#include "nav/nav.h"
#include "planets/planets.h"
#include "ports/ports.h"
#include "rules/kit.h"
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
                t_out(situation_changed);
            }
        }
    }
    quitting = 1;
}

void show_main_menu();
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

// The groups of the main menu: two columns of two groups, each under a heading.
enum menu_group { not_listed, navigation, tactical, computer_info, miscellaneous };

// One key of the main prompt and all the caller is shown about it: its line in
// the menu behind "?" (its group and its line under the group's heading) and its
// part of the help behind "!". The help runs in table order, each part ending in
// what follows it on the screen: two blanks, one, or a line end.
struct main_command {
    int key;
    void (*run)();
    menu_group group = not_listed;
    int line = 0;                 // 1: the first line under the heading
    const char* label = nullptr;  // the menu's text after "<key>"
    const char* help = nullptr;   // null: the help does not name the key
};

// Keys of the main prompt. "~" is here only for a sysop: session_main_loop swallows it
// for everybody else. A new command is one more row.
constexpr main_command main_commands[] = {
    {' ', key_nothing},
    {'?', key_menu},
    {'!', key_help, miscellaneous, 3, "Help on these commands"},
    {'Z', key_docs, miscellaneous, 2, "Instructions"},
    {'D', key_sector, navigation, 1, "Re-display sector", "|10D|07 redisplays the sector.  "},
    {'P', cmd_port, navigation, 2, "Port and trade", "|10P|07 docks at the port here (one turn).\n"},
    {'M', key_move, navigation, 3, "Move to a sector",
     "|10M|07 moves; you can also type a sector number at the prompt.  If the\n"
     "sector isn't adjacent, the computer plots a course and offers the\n"
     "autopilot: Alert mode stops wherever something interesting is,\n"
     "Express runs straight through, Single step stops everywhere.\n"},
    {'L', cmd_land, navigation, 4, "Land on a planet", "|10L|07 lands on a planet; Terra in sector 1 supplies colonists.\n"},
    {'S', cmd_lrscan, navigation, 5, "Long range scan", "|10S|07 uses a long range scanner.  "},
    {'R', cmd_beacon, navigation, 6, "Release beacon", "|10R|07 releases a marker beacon.\n"},
    {'N', key_goto_navpoint, navigation, 7, "Move to a NavPoint"},
    {'A', cmd_attack, tactical, 1, "Attack", "|10A|07 attacks ships or fighters here.  "},
    {'E', cmd_probe, tactical, 2, "Launch Ether Probe"},
    {'F', cmd_fighters, tactical, 3, "Take or leave fighters", "|10F|07 deploys fighters; "},
    {'G', cmd_show_fighters, tactical, 4, "Show deployed fighters"},
    {'H', cmd_mines, tactical, 5, "Handle space mines", "|10H|07 mines.\n"},
    {'K', cmd_show_mines, tactical, 6, "Show deployed mines"},
    {'W', key_twarp, tactical, 7, "TransWarp jump"},
    {'U', cmd_genesis, computer_info, 4, "Use Genesis Torpedo", "|10U|07 fires a Genesis Torpedo to create a planet.  "},
    {'C', cmd_computer, computer_info, 1, "Onboard computer", "|10C|07 is the computer.\n"},
    {'I', key_info, computer_info, 2, "Ship information"},
    {'T', cmd_corp, computer_info, 3, "Corporate menu", "|10T|07 is the corporation menu.  "},
    {'J', cmd_jettison, computer_info, 5, "Jettison cargo"},
    {'V', cmd_game_status, computer_info, 6, "View game status"},
    {'Y', key_set_navpoint, computer_info, 7, "Set NavPoints"},
    {'O', cmd_port_upgrade_menu, computer_info, 8, "Starport upgrades", "|10O|07 upgrades or builds starports.\n"},
    {'<', cmd_retreat, navigation, 8, "Return to previous sector", "|10<|07 jumps back to the previous sector.  "},
    {',', cmd_retreat},
    {'Q', cmd_quit, miscellaneous, 1, "Quit and exit", "|10Q|07 quits.\n"},
    {'@', cmd_game_status},
    {'~', sysop_menu},
};

// The menu's left column, its leading blank included, and the lines of a column.
constexpr size_t menu_left_width = 34;
constexpr int menu_lines = 18;
// Where the second group of a column starts, after the first and a blank line.
constexpr int menu_second_group = 10;

// One line of one column of the menu.
struct menu_cell {
    std::string text;   // with colour codes
    size_t width = 0;   // what the caller sees of it
    bool heading = false;
};

// Puts group g of the table under its heading, from line top of the column.
void fill_group(menu_cell (&column)[menu_lines], int top, menu_group g, const char* heading) {
    column[top] = menu_cell{std::string("|14") + heading, std::strlen(heading), true};
    for (const main_command& c : main_commands) {
        if (c.group != g || c.line < 1 || top + c.line >= menu_lines) continue;
        column[top + c.line] = menu_cell{std::string("|10<") + static_cast<char>(c.key) + ">|07 " + c.label,
                                         4 + std::strlen(c.label), false};
    }
}

// The main menu behind "?": its two columns from the table, then the global keys.
void show_main_menu() {
    menu_cell left[menu_lines], right[menu_lines];
    fill_group(left, 0, navigation, "Navigation");
    fill_group(left, menu_second_group, tactical, "Tactical");
    fill_group(right, 0, computer_info, "Computer & Information");
    fill_group(right, menu_second_group, miscellaneous, "Miscellaneous");
    right[15] = menu_cell{"|14Global (any prompt)", 0, true};
    right[16] = menu_cell{"|10`|07 Fed comm  |10'|07 Radio  |10=|07 Hail", 0, false};
    right[17] = menu_cell{"|10#|07 Who's on  |10/|07 Stats  |10|||07 Silence", 0, false};
    std::string out = "|15                     <<< Main Menu >>>|07\n\n";
    for (int i = 0; i < menu_lines; i++) {
        size_t used = 0;
        if (!left[i].text.empty()) {
            out += " " + left[i].text;
            used = 1 + left[i].width;
        }
        if (!right[i].text.empty()) {
            out.append(used < menu_left_width ? menu_left_width - used : 1, ' ');
            out += right[i].text;
            if (right[i].heading) out += "|07";
        }
        out += "\n";
    }
    t_cls();
    t_out(out);
}

// Reads the rest of a sector number whose first digit was typed at the prompt and
// moves there on Enter; erasing every digit returns to the prompt.
void typed_sector(int first) {
    char digits[sector_digits_max + 1] = {(char)first, 0};
    int count = 1;
    t_printf("%c", first);
    for (;;) {
        int k = t_getch();
        if ((k >= '0' && k <= '9') || k == key_bs || k == key_enter) t_key_used();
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
    for (const main_command& c : main_commands)
        if (c.key == key) {
            c.run();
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

void session_main_loop() {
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
        std::string text = "\n|15Main menu help|07\n";
        for (const main_command& c : main_commands)
            if (c.help) text += c.help;
        text += "Global keys work at any prompt as the first character:\n"
                "  |10`|07 Federation comm-link   |10'|07 sub-space radio   |10=|07 hail a trader\n"
                "  |10#|07 who's playing          |10/|07 quick stats       |10|||07 silence messages\n";
        t_out(text);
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
