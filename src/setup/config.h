// The sysop's settings file "ZQ64.CFG": the record it fills, its defaults, its reader and its writer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the configuration record is little-endian");

// The configuration, one field per key of "ZQ64.CFG". Cosmogen copies parts of it into a
// new game header by position (offsets 36..163 as one block of 32 words), so the order,
// the widths and the zero block are fixed.
//
//   OFFSET SIZE  MEANING
//        0    4  Sectors              sectors in a new universe
//        4    4  MaxPlayers           size of the trader table
//        8    4  MaxPlanets           size of the planet table
//       12    4  MaxCorps             highest corporation number
//       16    4  Ferrengi             Ferrengi raiders (also topped up at maintenance)
//       20    4  Aliens               alien traders (also topped up at maintenance)
//       24    4  PortPercent          percent of sectors with a port
//       28    4  OneWayPercent        percent of one-way lanes
//       32    4  DeadEndPercent       percent of dead ends
//       36    4  TurnsPerDay          rules frozen into a new game: 36..87
//       40    4  StartCredits
//       44    4  StartFighters
//       48    4  StartHolds
//       52    4  InactiveDays
//       56    4  MaxPlanetsPerSector
//       60    4  PhotonSeconds
//       64    4  FedProtectExp
//       68    4  PortRegenPercent
//       72    4  FerrengiAggression
//       76    4  ShowStarDock
//       80    4  MaxCorpMembers
//       84    4  BankInterestTenths
//       88   76  reserved, always zero
//      164    4  IdleSeconds          runtime settings: 164..279
//      168    4  SysopLevel
//      172   40  SysopName            NUL-terminated, at most 39 characters
//      212   64  BBSName              NUL-terminated, at most 63 characters
//      276    4  LocalEcho
//      280  260  BulletinDir          NUL-terminated, at most 259 characters; empty none
//      540    4  LoginSeconds         seconds a caller has to enter the game
//      544    4  NewTradersPerDay     traders registered a day without a BBS
//      548    4  DiskSync             1 each change waits until it is on the disk
//      552    4  LogFile              1 the sysop's log also goes to zq64.log
//      556    4  StandaloneMinutes    time limit of a call without a BBS
struct config_rec {
    int32_t sectors;                 // number of sectors of a new universe
    int32_t max_players;             // trader slots of a new game
    int32_t max_planets;             // planet slots of a new game
    int32_t max_corps;               // highest corporation number of a new game
    int32_t ferrengi;                // Ferrengi raiders kept in the universe
    int32_t aliens;                  // alien traders kept in the universe
    int32_t port_percent;            // percent of sectors given a trading port
    int32_t one_way_percent;         // percent of lanes made one-way
    int32_t dead_end_percent;        // percent of sectors made dead ends
    int32_t turns_per_day;           // daily turn allowance
    int32_t start_credits;           // credits of a new trader
    int32_t start_fighters;          // fighters of a new trader
    int32_t start_holds;             // cargo holds of a new trader
    int32_t inactive_days;           // idle days before a trader is removed; 0 never
    int32_t max_planets_per_sector;  // planets allowed in one sector
    int32_t photon_seconds;          // how long a Photon Missile disables a sector
    int32_t fed_protect_exp;         // FedSpace protects traders below this experience
    int32_t port_regen_percent;      // daily port regeneration in percent
    int32_t ferrengi_aggression;     // chance in percent that Ferrengi attack
    int32_t show_stardock;           // 1 the game status shows the StarDock sector
    int32_t max_corp_members;        // members allowed in one corporation
    int32_t bank_interest_tenths;    // daily bank interest in tenths of a percent
    int32_t reserved[19];            // always zero: part of the block Cosmogen copies
    int32_t idle_seconds;            // inactivity time-out in seconds; 0 none
    int32_t sysop_level;             // lowest BBS security level that opens the sysop menu
    char sysop_name[40];             // sysop's name, for show only
    char bbs_name[64];               // BBS name, for show only
    int32_t local_echo;              // 1 mirror remote sessions on the local console
    char bulletin_dir[260];          // where the score bulletins go after each daily pass; "" none
    int32_t login_seconds;           // a caller not in the game this long after connecting is let go
    int32_t new_traders_per_day;     // traders callers without a BBS may register a day
    int32_t disk_sync;               // 1 each change waits until it is on the disk; 0 never waits
    int32_t log_file;                // 1 the sysop's log goes to zq64.log as well as standard error
    int32_t standalone_minutes;      // time limit of a call without a BBS (-T overrides)
};

static_assert(sizeof(config_rec) == 560);
static_assert(offsetof(config_rec, sectors) == 0);
static_assert(offsetof(config_rec, max_players) == 4);
static_assert(offsetof(config_rec, max_planets) == 8);
static_assert(offsetof(config_rec, max_corps) == 12);
static_assert(offsetof(config_rec, ferrengi) == 16);
static_assert(offsetof(config_rec, aliens) == 20);
static_assert(offsetof(config_rec, port_percent) == 24);
static_assert(offsetof(config_rec, one_way_percent) == 28);
static_assert(offsetof(config_rec, dead_end_percent) == 32);
static_assert(offsetof(config_rec, turns_per_day) == 36);
static_assert(offsetof(config_rec, start_credits) == 40);
static_assert(offsetof(config_rec, start_fighters) == 44);
static_assert(offsetof(config_rec, start_holds) == 48);
static_assert(offsetof(config_rec, inactive_days) == 52);
static_assert(offsetof(config_rec, max_planets_per_sector) == 56);
static_assert(offsetof(config_rec, photon_seconds) == 60);
static_assert(offsetof(config_rec, fed_protect_exp) == 64);
static_assert(offsetof(config_rec, port_regen_percent) == 68);
static_assert(offsetof(config_rec, ferrengi_aggression) == 72);
static_assert(offsetof(config_rec, show_stardock) == 76);
static_assert(offsetof(config_rec, max_corp_members) == 80);
static_assert(offsetof(config_rec, bank_interest_tenths) == 84);
static_assert(offsetof(config_rec, reserved) == 88);
static_assert(offsetof(config_rec, idle_seconds) == 164);
static_assert(offsetof(config_rec, sysop_level) == 168);
static_assert(offsetof(config_rec, sysop_name) == 172);
static_assert(offsetof(config_rec, bbs_name) == 212);
static_assert(offsetof(config_rec, local_echo) == 276);
static_assert(offsetof(config_rec, bulletin_dir) == 280);
static_assert(offsetof(config_rec, login_seconds) == 540);
static_assert(offsetof(config_rec, new_traders_per_day) == 544);
static_assert(offsetof(config_rec, disk_sync) == 548);
static_assert(offsetof(config_rec, log_file) == 552);
static_assert(offsetof(config_rec, standalone_minutes) == 556);

// The configuration read at this start.
extern config_rec cfg;

// Sets every built-in default: the whole record zero, then each key's default,
// SysopName "Sysop", BBSName empty.
void cfg_defaults(config_rec& c);

// Reads the file over the values already in c; keys it lacks keep their values.
// Numbers are clamped into each key's range; nothing in the file can fail the load,
// but every problem (an unknown key, a value out of range or not a number, a key
// given twice, a line that is no setting, an over-long line, a file that is there
// but cannot be read) is named in one warning line on standard error and kept for
// cfg_warning. 0 when the file was opened, -1 when it cannot be opened.
int cfg_load(const char* path, config_rec& c);

// The warnings of the last cfg_load (the first 20 of them), for the sysop's log.
int cfg_warning_count();
const char* cfg_warning(int i);

// Creates or overwrites path with the commented default file (CR LF line ends),
// always with the built-in defaults. 0, or -1 when it cannot be written.
int cfg_write_default(const char* path);

// Decimal value of text as the settings files spell numbers: leading blanks, an
// optional sign, the digits that follow; anything after them is ignored and no
// digits give 0. Saturates at the int32 limits instead of overflowing.
int32_t cfg_number(const char* text);
