// The sysop's settings file "ZQ64.CFG": defaults, reading with clamping, the default file.
#include "setup/config.h"

#include <array>
#include <cerrno>
#include <cstdarg>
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
constexpr std::array<int_key, 30> ikeys{{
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
    {"SysopLevel", &config_rec::sysop_level, 255, 1, 65535},
    {"LocalEcho", &config_rec::local_echo, 1, 0, 1},
    {"LoginSeconds", &config_rec::login_seconds, 60, 10, 3600},
    {"NewTradersPerDay", &config_rec::new_traders_per_day, 10, 0, 10000},
    {"DiskSync", &config_rec::disk_sync, 1, 0, 1},
    {"LogFile", &config_rec::log_file, 1, 0, 1},
    {"StandaloneMinutes", &config_rec::standalone_minutes, 60, 1, 1440},
}};

// The lowest SysopLevel a file may set: at 0 every caller, whatever his BBS says
// of him, would open the sysop menu.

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

// Warnings of the last cfg_load: the first few kept whole, the rest only counted,
// so a file of ten megabytes of rubbish cannot flood the sysop's log.
constexpr int warnings_kept = 20;
char warnings[warnings_kept][200];
int warnings_total = 0;

void warn(const char* fmt, ...) ZQ_PRINTF(1, 2);
void warn(const char* fmt, ...)
{
    const int n = warnings_total++;
    if (n >= warnings_kept) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(warnings[n], sizeof warnings[n], fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "ZQ64: %s\n", warnings[n]);
}

// Value text shown in a warning: at most 30 characters and nothing unprintable, so
// the warning stays one readable line whatever the file holds.
const char* shown(const char* value)
{
    static char out[34];
    int i = 0;
    for (; value[i] != '\0' && i < 30; i++) {
        unsigned char ch = static_cast<unsigned char>(value[i]);
        out[i] = (ch < 32 || ch > 126) ? '?' : static_cast<char>(ch);
    }
    out[i] = '\0';
    if (value[i] != '\0') std::strcat(out, "...");
    return out;
}

// What a numeric value says beyond its number: 0 a plain number (a comment may
// follow), 1 no digits at all, 2 other text after the digits.
int number_shape(const char* value)
{
    const char* p = value;
    if (*p == '+' || *p == '-') p++;
    if (*p < '0' || *p > '9') return 1;
    while (*p >= '0' && *p <= '9') p++;
    while (*p == ' ' || *p == '\t') p++;
    return (*p == '\0' || *p == ';' || *p == '#') ? 0 : 2;
}

// Lines on which each numeric key was set in this file (0: not yet), to name a key
// given twice.
struct seen_lines {
    std::array<int, ikeys.size()> numeric{};
    int sysop_name = 0;
    int bbs_name = 0;
    int bulletin_dir = 0;
};

// Notes that a key was set on line and warns when it had been set before.
void note_line(int& first, int line, const char* path, const char* key)
{
    if (first != 0)
        warn("%s line %d: %s was already set on line %d; the later line wins.", path, line, key, first);
    else
        first = line;
}

// Applies one "key = value" pair to c, warning of whatever the sysop would not
// expect to happen to it.
void apply_setting(const char* path, int line, const char* key, const char* value, config_rec& c,
                   seen_lines& seen)
{
    for (std::size_t i = 0; i < ikeys.size(); i++) {
        const int_key& k = ikeys[i];
        if (str_icmp(key, k.name) != 0) continue;
        note_line(seen.numeric[i], line, path, k.name);
        int32_t v = cfg_number(value);
        const int shape = number_shape(value);
        if (k.field == &config_rec::sysop_level && v < k.lo) {
            // Refused rather than raised to the lowest level: at 1 nearly every caller
            // of a BBS would open the sysop menu.
            warn("%s line %d: SysopLevel = %s is refused (the lowest is %ld); %ld is kept.", path, line,
                 shown(value), static_cast<long>(k.lo), static_cast<long>(c.sysop_level));
            return;
        }
        if (v < k.lo || v > k.hi) {
            const int32_t used = v < k.lo ? k.lo : k.hi;
            warn("%s line %d: %s = %s is %s; %ld (allowed %ld to %ld) is used.", path, line, k.name,
                 shown(value), shape == 1 ? "not a number" : "out of range", static_cast<long>(used),
                 static_cast<long>(k.lo), static_cast<long>(k.hi));
            v = used;
        } else if (shape != 0) {
            warn("%s line %d: %s = %s is %s; %ld is used.", path, line, k.name, shown(value),
                 shape == 1 ? "not a number" : "a number followed by other text", static_cast<long>(v));
        }
        c.*k.field = v;
        return;
    }
    // The names are kept as typed, a trailing comment included: nothing parses them.
    struct text_key {
        const char* name;
        char* field;
        int size;
        int& seen;
    };
    const text_key texts[] = {
        {"SysopName", c.sysop_name, static_cast<int>(sizeof c.sysop_name), seen.sysop_name},
        {"BBSName", c.bbs_name, static_cast<int>(sizeof c.bbs_name), seen.bbs_name},
        // A path may hold ';' or '#' like any other: the whole value is the directory.
        {"BulletinDir", c.bulletin_dir, static_cast<int>(sizeof c.bulletin_dir), seen.bulletin_dir},
    };
    for (const text_key& t : texts) {
        if (str_icmp(key, t.name) != 0) continue;
        note_line(t.seen, line, path, t.name);
        if (std::strlen(value) >= static_cast<std::size_t>(t.size))
            warn("%s line %d: %s is longer than %d characters; the rest is cut off.", path, line, t.name,
                 t.size - 1);
        str_ncpy(t.field, value, t.size);
        return;
    }
    warn("%s line %d: unknown setting \"%s\"; ignored.", path, line, shown(key));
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
    warnings_total = 0;
    std::FILE* f = pf_fopen(path, "rb");
    if (f == nullptr) {
        // A file that is there but cannot be read is the sysop's to know about: the
        // door goes on with what it finds next, and never writes over this one.
        if (plat_exists(path))
            warn("%s cannot be read (%s); its settings are not used.", path, std::strerror(errno));
        return -1;
    }
    // A line longer than the buffer is skipped whole: read in pieces, the tail of a
    // long comment could otherwise pass for a setting of its own.
    char line[300];
    int number = 0;
    seen_lines seen;
    for (;;) {
        int len = 0, ch;
        bool too_long = false;
        while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
            if (len < static_cast<int>(sizeof line) - 1)
                line[len++] = static_cast<char>(ch);
            else
                too_long = true;
        }
        if (ch == EOF && len == 0 && !too_long) break;
        line[len] = '\0';  // a NUL inside the line ends it there
        number++;
        if (too_long) {
            warn("%s line %d is longer than %d characters; skipped.", path, number,
                 static_cast<int>(sizeof line) - 1);
            continue;
        }
        // A byte-order mark from a Windows editor is no part of the first key.
        char* text = line;
        if (number == 1 && len >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
        str_trim(text);
        if (text[0] == '\0' || text[0] == '#' || text[0] == ';' || text[0] == '[') continue;
        char* key;
        char* value;
        if (!split_key_value(text, &key, &value)) {
            warn("%s line %d: \"%s\" is no setting (Key = value) and no comment; ignored.", path, number,
                 shown(text));
            continue;
        }
        apply_setting(path, number, key, value, c, seen);
    }
    if (std::ferror(f)) warn("%s could not be read to its end (%s).", path, std::strerror(errno));
    std::fclose(f);
    if (warnings_total > warnings_kept)
        std::fprintf(stderr, "ZQ64: %s: %d more problems not shown.\n", path, warnings_total - warnings_kept);
    return 0;
}

int cfg_warning_count()
{
    return warnings_total < warnings_kept ? warnings_total : warnings_kept;
}

const char* cfg_warning(int i)
{
    return (i >= 0 && i < cfg_warning_count()) ? warnings[i] : "";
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
        "; [Universe] and [Rules] shape a new universe, made when the game directory holds\r\n"
        "; no game yet: changing them does not affect a game in progress.\r\n"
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
        "LocalEcho = %d              ; mirror remote sessions on the console\r\n"
        "LoginSeconds = %d          ; a caller not in the game by then is disconnected\r\n"
        "NewTradersPerDay = %d      ; new traders a day without a BBS, 0 = none\r\n"
        "DiskSync = %d               ; 0 = never wait for the disk (only on a RAM disk)\r\n"
        "LogFile = %d                ; 1 = the sysop's log also goes to zq64.log in the game directory\r\n"
        "StandaloneMinutes = %d     ; time limit of a call without a BBS\r\n"
        "; Score bulletins (ANSI, ASCII and HTML) are written into this directory\r\n"
        "; after each daily maintenance; empty = none.\r\n"
        "BulletinDir =\r\n",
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
        default_of("LocalEcho"), default_of("LoginSeconds"), default_of("NewTradersPerDay"),
        default_of("DiskSync"),
        default_of("LogFile"), default_of("StandaloneMinutes"));
    int closed = std::fclose(f);
    return (written < 0 || closed != 0) ? -1 : 0;
}
