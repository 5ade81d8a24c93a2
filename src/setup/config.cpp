// The sysop's settings file "ZQ64.CFG": defaults, reading with clamping, the default file.
#include "setup/config.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/platform.h"
#include "term/term.h"

config_rec cfg;

namespace {

// One numeric key of the file: where it is stored, its default and the range it is
// clamped into.
struct int_key {
    const char* name;
    int32_t config_rec::*field;
    int32_t def;
    int32_t lo;
    int32_t hi;
};

// The numeric keys in the order they are matched (and in which the default file lists them).
constexpr std::array<int_key, 25> ikeys{{
    {"Sectors", &config_rec::sectors, 1000, 100, 20000},
    {"MaxPlayers", &config_rec::max_players, 200, 2, 2000},
    {"MaxPlanets", &config_rec::max_planets, 400, 10, 5000},
    {"MaxCorps", &config_rec::max_corps, 50, 1, 500},
    {"Ferrengi", &config_rec::ferrengi, 12, 0, 100},
    {"Aliens", &config_rec::aliens, 8, 0, 100},
    {"PortPercent", &config_rec::port_percent, 40, 5, 90},
    {"OneWayPercent", &config_rec::one_way_percent, 4, 0, 30},
    {"DeadEndPercent", &config_rec::dead_end_percent, 8, 0, 40},
    {"TurnsPerDay", &config_rec::turns_per_day, 500, 10, 65000},
    {"StartCredits", &config_rec::start_credits, 2000, 0, 1000000},
    {"StartFighters", &config_rec::start_fighters, 30, 0, 2500},
    {"StartHolds", &config_rec::start_holds, 20, 5, 75},
    {"InactiveDays", &config_rec::inactive_days, 30, 0, 3650},
    {"MaxPlanetsPerSector", &config_rec::max_planets_per_sector, 5, 1, 10},
    {"PhotonSeconds", &config_rec::photon_seconds, 20, 5, 300},
    {"FedProtectExp", &config_rec::fed_protect_exp, 1000, 0, 1000000},
    {"PortRegenPercent", &config_rec::port_regen_percent, 15, 1, 100},
    {"FerrengiAggression", &config_rec::ferrengi_aggression, 30, 0, 100},
    {"ShowStarDock", &config_rec::show_stardock, 1, 0, 1},
    {"MaxCorpMembers", &config_rec::max_corp_members, 6, 2, 50},
    {"BankInterestTenths", &config_rec::bank_interest_tenths, 0, 0, 50},
    {"IdleSeconds", &config_rec::idle_seconds, 300, 0, 7200},
    {"SysopLevel", &config_rec::sysop_level, 255, 0, 65535},
    {"LocalEcho", &config_rec::local_echo, 1, 0, 1},
}};

constexpr const char* default_sysop_name = "Sysop";

// Default of the numeric key called name (the table is fixed, so the name is always there).
constexpr int32_t default_of(std::string_view name)
{
    for (const int_key& k : ikeys)
        if (name == k.name) return k.def;
    return 0;
}

// Splits "key = value" at the first '=' and trims both halves in place; false when
// the line holds no '='.
bool split_key_value(char* line, char** key, char** value)
{
    char* eq = std::strchr(line, '=');
    if (eq == nullptr) return false;
    *eq = '\0';
    str_trim(line);
    str_trim(eq + 1);
    *key = line;
    *value = eq + 1;
    return true;
}

// Applies one "key = value" pair to c; unknown keys change nothing.
void apply_setting(const char* key, const char* value, config_rec& c)
{
    for (const int_key& k : ikeys) {
        if (str_icmp(key, k.name) != 0) continue;
        int32_t v = cfg_number(value);
        if (v < k.lo) v = k.lo;
        if (v > k.hi) v = k.hi;
        c.*k.field = v;
        break;
    }
    // The names are kept as typed, a trailing comment included: nothing parses them.
    if (str_icmp(key, "SysopName") == 0) str_ncpy(c.sysop_name, value, sizeof c.sysop_name);
    if (str_icmp(key, "BBSName") == 0) str_ncpy(c.bbs_name, value, sizeof c.bbs_name);
}

}  // namespace

int32_t cfg_number(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    // The magnitude stops growing once it is past the int32 range, so a thirty-digit
    // value saturates instead of overflowing.
    int64_t mag = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (mag <= INT32_MAX) mag = mag * 10 + (*p - '0');
    if (negative) return mag > -int64_t{INT32_MIN} ? INT32_MIN : static_cast<int32_t>(-mag);
    return mag > INT32_MAX ? INT32_MAX : static_cast<int32_t>(mag);
}

void cfg_defaults(config_rec& c)
{
    std::memset(&c, 0, sizeof c);
    for (const int_key& k : ikeys) c.*k.field = k.def;
    str_ncpy(c.sysop_name, default_sysop_name, sizeof c.sysop_name);
}

int cfg_load(const char* path, config_rec& c)
{
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return -1;
    // A line longer than the buffer arrives in pieces, each taken as a line of its own.
    char line[300];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        str_trim(line);
        if (line[0] == '\0' || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
        char* key;
        char* value;
        if (!split_key_value(line, &key, &value)) continue;
        apply_setting(key, value, c);
    }
    std::fclose(f);
    return 0;
}

int cfg_write_default(const char* path)
{
    std::FILE* f = pf_fopen(path, "wb");
    if (f == nullptr) return -1;
    // One print of the whole file. Each %d takes the default of the key on its line,
    // in table order; the blanks after a value are fixed, so a wider value pushes its
    // comment to the right.
    int written = std::fprintf(
        f,
        "; ZQ64.CFG - configuration for ZQ64\r\n"
        "; Universe settings are used by COSMOGEN.EXE when a new game is created.\r\n"
        "; Changing them does not affect a game in progress; run COSMOGEN again.\r\n"
        "\r\n"
        "[Universe]\r\n"
        "Sectors = %d               ; 100 - 20000\r\n"
        "MaxPlayers = %d\r\n"
        "MaxPlanets = %d\r\n"
        "MaxCorps = %d\r\n"
        "Ferrengi = %d               ; Ferrengi raiders\r\n"
        "Aliens = %d                 ; alien traders\r\n"
        "PortPercent = %d            ; %% of sectors with a trading port\r\n"
        "OneWayPercent = %d\r\n"
        "DeadEndPercent = %d\r\n"
        "\r\n"
        "[Rules]  (stored in the game at Cosmogen time)\r\n"
        "TurnsPerDay = %d\r\n"
        "StartCredits = %d\r\n"
        "StartFighters = %d\r\n"
        "StartHolds = %d\r\n"
        "InactiveDays = %d           ; delete idle players, 0 = never\r\n"
        "MaxPlanetsPerSector = %d\r\n"
        "PhotonSeconds = %d\r\n"
        "FedProtectExp = %d        ; FedSpace protects players below this\r\n"
        "PortRegenPercent = %d\r\n"
        "FerrengiAggression = %d     ; 0 - 100\r\n"
        "ShowStarDock = %d           ; show StarDock sector on game status\r\n"
        "MaxCorpMembers = %d\r\n"
        "BankInterestTenths = %d     ; daily interest in tenths of a percent\r\n"
        "\r\n"
        "[Runtime]  (read every time the door starts)\r\n"
        "IdleSeconds = %d\r\n"
        "SysopLevel = %d           ; BBS security level that gets sysop commands\r\n"
        "SysopName = %s\r\n"
        "BBSName =\r\n"
        "LocalEcho = %d              ; mirror remote sessions on the console\r\n",
        default_of("Sectors"), default_of("MaxPlayers"),
        default_of("MaxPlanets"), default_of("MaxCorps"), default_of("Ferrengi"),
        default_of("Aliens"), default_of("PortPercent"), default_of("OneWayPercent"),
        default_of("DeadEndPercent"), default_of("TurnsPerDay"), default_of("StartCredits"),
        default_of("StartFighters"), default_of("StartHolds"), default_of("InactiveDays"),
        default_of("MaxPlanetsPerSector"), default_of("PhotonSeconds"),
        default_of("FedProtectExp"), default_of("PortRegenPercent"),
        default_of("FerrengiAggression"), default_of("ShowStarDock"),
        default_of("MaxCorpMembers"), default_of("BankInterestTenths"),
        default_of("IdleSeconds"), default_of("SysopLevel"), default_sysop_name,
        default_of("LocalEcho"));
    int closed = std::fclose(f);
    return (written < 0 || closed != 0) ? -1 : 0;
}
