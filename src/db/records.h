// Byte layouts of the game's data files: the header, the five record tables and
// the mail and event side records, with the file names and the shared constants.
//
// All integers are little-endian two's complement. Records lie raw and back to
// back in their files, with no file header and no padding; the in-memory struct is
// the file layout, so a whole table moves with one block read or write. Text fields
// are NUL-terminated inside their fixed size, the rest zero -- but a damaged file
// may hold a field with no NUL, so readers bound every text field by its size.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "db/layout_check.h"

static_assert(std::endian::native == std::endian::little,
              "the data files are little-endian and are read raw into memory");

// ---- Files of a game directory ------------------------------------------

constexpr const char* fn_lock = "zq64.lck";         // only ever locked, never read or written
constexpr const char* fn_game = "zq_game.dat";      // one game_hdr; says whether a game exists
constexpr const char* fn_sect = "zq_sect.dat";      // sector_rec x (num_sectors + 1)
constexpr const char* fn_plyr = "zq_plyr.dat";      // player_rec x max_players
constexpr const char* fn_plnt = "zq_plnt.dat";      // planet_rec x max_planets
constexpr const char* fn_corp = "zq_corp.dat";      // corp_rec x (max_corps + 1)
constexpr const char* fn_npc = "zq_npc.dat";        // npc_rec x num_npcs
constexpr const char* fn_expl = "zq_expl.dat";      // explored-sector bitmaps
constexpr const char* fn_mail = "zq_mail.dat";      // mail_rec slots
constexpr const char* fn_evnt = "zq_evnt.dat";      // event ring, evt_slots x event_rec
constexpr const char* fn_news = "zq_news.txt";      // daily log, "%08d %s\n" lines
constexpr const char* fn_news_tmp = "zq_news.tmp";  // exists only while maintenance trims the log
constexpr const char* fn_chng = "zq_chng.dat";      // which records recent writes changed (engine only)
constexpr const char* fn_jrnl = "zq_jrnl.dat";      // the change being written, until it is whole (engine only)

constexpr char db_magic[8] = "ZQ64DB1";  // 7 characters and a NUL
constexpr int32_t db_version = 3;

// ---- Owner codes (fighters, mines, planets) -----------------------------
// 0 nobody; 1..9999 a trader's player number; 10001..19999 corporation
// (value - 10000); 20001 the Ferrengi; anything else rogue mercenaries.

constexpr int32_t owner_nobody = 0;
constexpr int32_t owner_player_max = 9999;   // highest player number an owner code can name
constexpr int32_t owner_corp_base = 10000;   // corporation c is owner_corp_base + c
constexpr int32_t owner_corp_max = 19999;
constexpr int32_t owner_rogue = 20000;       // the value the game writes for mercenaries
constexpr int32_t owner_ferrengi = 20001;

// ---- Event kinds and side-file sizes ------------------------------------

constexpr int32_t evt_fedcomm = 1;   // target 0: traders with fedcomm_on
constexpr int32_t evt_radio = 2;     // target radio channel
constexpr int32_t evt_hail = 3;      // target player number, when hails_on
constexpr int32_t evt_sector = 4;    // target sector
constexpr int32_t evt_personal = 5;  // target player number, even when silenced
constexpr int32_t evt_tavern = 6;    // target 0: traders in the tavern
constexpr int32_t evt_global = 7;    // target 0: every trader online

constexpr int32_t evt_slots = 512;   // the event ring; event seq lives in slot seq % evt_slots

// Non-player trader kinds (npc_rec.kind).
constexpr uint8_t npc_ferrengi = 1;
constexpr uint8_t npc_alien = 2;

// ---- game_hdr: the whole of zq_game.dat (2732 bytes) ----------------------
//
//  OFFSET SIZE  MEANING
//     0     8   magic: "ZQ64DB1" and a NUL
//     8     4   version: 3
//    12     4   num_sectors: sectors 1..num_sectors
//    16     4   max_players: size of the trader table
//    20     4   max_planets: size of the planet table
//    24     4   max_corps: highest corporation number
//    28     4   num_npcs: size of the non-player table
//    32     4   reserved, zero
//    36     4   stardock_sector
//    40    12   class0_sector[3]: sectors of the Class 0 ports; [0] is always 1 (Sol)
//    52     4   ferrengi_home: home sector of the Ferrengi
//    56     4   created_time: Unix seconds at creation
//    60     4   last_maint_day: yyyymmdd of the last daily maintenance
//    64     4   days_run: maintenance runs so far (game day = days_run + 1)
//    68    20   gen[5]: generation of sectors, players, planets, corps, npcs
//    88    12   reserved, zero
//   100     4   evt_seq: sequence number of the last event posted; 0 none
//   104     4   tricron_jackpot: credits
//   108     4   seed: random seed the universe was made from (unsigned)
//   112     4   turns_per_day       \.
//   116     4   start_credits        |
//   120     4   start_fighters       |
//   124     4   start_holds          |
//   128     4   inactive_days        |  the rules, frozen at creation: bytes
//   132     4   max_planets_per_sector  112..239 are one block of 32 words
//   136     4   photon_seconds       |  copied from the configuration, the last
//   140     4   fed_protect_exp      |  nineteen of them zero
//   144     4   port_regen_percent   |
//   148     4   ferrengi_aggression  |
//   152     4   show_stardock        |
//   156     4   max_corp_members     |
//   160     4   bank_interest_tenths /
//   164    76   reserved, zero
//   240  1536   nebula_names[64][24]
//  1776   160   tavern_notice: empty when none
//  1936    24   tavern_notice_by: alias of the trader who posted it
//  1960   640   graffiti[8][80]: the tavern wall
//  2600     4   graffiti_next: slot the next graffiti line overwrites, 0..7
//  2604   128   reserved, zero
struct game_hdr {
    char magic[8];
    int32_t version;
    int32_t num_sectors;
    int32_t max_players;
    int32_t max_planets;
    int32_t max_corps;
    int32_t num_npcs;
    int32_t reserved_32;
    int32_t stardock_sector;
    int32_t class0_sector[3];
    int32_t ferrengi_home;
    int32_t created_time;
    int32_t last_maint_day;
    int32_t days_run;
    int32_t gen[5];
    char reserved_88[12];
    int32_t evt_seq;
    int32_t tricron_jackpot;
    uint32_t seed;
    int32_t turns_per_day;
    int32_t start_credits;
    int32_t start_fighters;
    int32_t start_holds;
    int32_t inactive_days;
    int32_t max_planets_per_sector;
    int32_t photon_seconds;
    int32_t fed_protect_exp;
    int32_t port_regen_percent;
    int32_t ferrengi_aggression;
    int32_t show_stardock;
    int32_t max_corp_members;
    int32_t bank_interest_tenths;
    char reserved_164[76];
    char nebula_names[64][24];
    char tavern_notice[160];
    char tavern_notice_by[24];
    char graffiti[8][80];
    int32_t graffiti_next;
    char reserved_2604[128];
};

constexpr int32_t max_nebulae = 64;    // rows of game_hdr.nebula_names
constexpr int32_t graffiti_lines = 8;  // rows of game_hdr.graffiti

// Modes of a sector's deployed fighters (sector_rec.fig_mode).
constexpr int32_t fig_defensive = 0;
constexpr int32_t fig_offensive = 1;
constexpr int32_t fig_toll = 2;

// ---- sector_rec: zq_sect.dat, indexed by sector number (176 bytes) -----------
//
//  OFFSET SIZE  MEANING
//     0    24   warps[6]: sectors one move away; 0 = empty slot; sorted, empties last
//    24     2   nebula: row of nebula_names; negative (-1) = uncharted space
//    26     1   port_class: -1 none, 0 Class 0, 1..8 trading port, 9 StarDock
//    27     1   port_destroyed: 1 = destroyed
//    28    28   port_name
//    56    12   port_stock[3]: fuel ore, organics, equipment on hand
//    68    12   port_max[3]: capacity, same order
//    80     4   port_credits
//    84     4   port_last_docked: player number; 0 none
//    88     4   port_fighters: port defence
//    92     4   fighters: deployed in the sector
//    96     4   fig_owner: owner code
//   100     4   fig_mode: 0 Defensive, 1 Offensive, 2 Toll
//   104     4   toll_credits: collected by toll fighters
//   108     4   armids: Armid mines
//   112     4   armid_owner: owner code
//   116     4   limpets: Limpet mines
//   120     4   limpet_owner: owner code
//   124     4   photon_until: Unix seconds a photon disruption lasts
//   128     4   navhaz: navigation hazard, percent
//   132    42   beacon: marker beacon text, at most 41 characters; empty = none
//   174     2   reserved
struct sector_rec {
    int32_t warps[6];
    int16_t nebula;
    int8_t port_class;
    uint8_t port_destroyed;
    char port_name[28];
    int32_t port_stock[3];
    int32_t port_max[3];
    int32_t port_credits;
    int32_t port_last_docked;
    int32_t port_fighters;
    int32_t fighters;
    int32_t fig_owner;
    int32_t fig_mode;  // fig_defensive, fig_offensive or fig_toll
    int32_t toll_credits;
    int32_t armids;
    int32_t armid_owner;
    int32_t limpets;
    int32_t limpet_owner;
    int32_t photon_until;
    int32_t navhaz;
    char beacon[42];
    char reserved_174[2];
};

// ---- player_rec: zq_plyr.dat, index 0..max_players-1 (400 bytes) ---------------
//
//  OFFSET SIZE  MEANING
//     0     1   in_use: 1 = slot holds a trader
//     1     1   online: set at login, cleared at exit (see heartbeat)
//     2     1   dead: ship destroyed; no play before dead_until_day
//     3     1   cloaked: parked ship hidden from all but corp mates
//     4     1   ansi
//     5     1   page_on_msg: bell on live messages
//     6     1   fedcomm_on
//     7     1   hails_on
//     8     1   silenced: only personal alerts
//     9     1   radio_channel: 0 off, 1..120
//    10     1   lr_scanner: 0 none, 1 Density, 2 Holographic
//    11     1   planet_scanner
//    12     1   twarp_type: 0 none
//    13     1   psychic_probe
//    14     1   fed_commission
//    15     1   reserved_15: 1 when created, otherwise unused
//    16    24   alias: 2..23 characters, unique ignoring case
//    40    40   bbs_name: the login key, compared ignoring case
//    80    28   ship_name
//   108     2   corp_pw_attempts: corporation passwords he tried since one admitted him
//   110     2   reserved
//   112     4   corp_pw_next_try: Unix second before which his next one is not checked
//   116     4   evt_seen: the newest event his node has passed (chat waits while an alert for him is unseen)
//   120     4   node: node of the session that has the trader online
//   124     4   heartbeat: Unix seconds of that session's last sign of life
//   128     4   sector
//   132     4   prev_sector
//   136     4   ship_type: row of the ship table
//   140     4   holds
//   144    12   cargo[3]: fuel ore, organics, equipment
//   156     4   colonists
//   160     4   fighters
//   164     4   shields
//   168     4   credits
//   172     4   bank
//   176     4   experience
//   180     4   alignment: negative = evil
//   184     4   turns: left today
//   188     4   turns_day: yyyymmdd turns were last restored
//   192     4   corp: corporation number; 0 none
//   196     4   armids      \.
//   200     4   limpets      |
//   204     4   genesis      |
//   208     4   atomic_dets  |  carried devices, cleared as one
//   212     4   beacons      |  block (196..235) when the ship
//   216     4   corbomite    |  is destroyed
//   220     4   cloaks       |
//   224     4   probes       |
//   228     4   disrupters   |
//   232     4   photons     /
//   236     4   times_blown_up
//   240     4   kills
//   244     4   ports_traded: shown as "Ported"
//   248     4   date_built: yyyymmdd
//   252     4   citadel_rest: planet number (index + 1) resting in; 0 in space
//   256    16   navpoints[4]: NavPoints 3..6; 0 not set
//   272    40   avoids[10]: sectors the plotter avoids; 0 empty
//   312     4   limpet_owner: owner code of a Limpet stuck to the hull; 0 none
//   316     4   created_time: Unix seconds
//   320     4   last_login: Unix seconds of the last login or exit
//   324     4   bounty: credits paid to whoever destroys this trader
//   328     4   dead_until_day: yyyymmdd before which a dead trader may not play
//   332     1   name_tag (1: name_digest is set)   333 1 pw_scheme
//   334     2   pw_attempts: passwords tried for him since his last login
//   336     4   pw_iterations
//   340    16   name_digest (whole BBS name)   356 16 pw_salt   372 24 pw_hash
//   396     4   pw_next_try: Unix second before which the next password for him is not checked
// The attempt counts and times were zero in older files: nothing tried, no wait.
struct player_rec {
    uint8_t in_use;
    uint8_t online;
    uint8_t dead;
    uint8_t cloaked;
    uint8_t ansi;
    uint8_t page_on_msg;
    uint8_t fedcomm_on;
    uint8_t hails_on;
    uint8_t silenced;
    uint8_t radio_channel;
    uint8_t lr_scanner;
    uint8_t planet_scanner;
    uint8_t twarp_type;
    uint8_t psychic_probe;
    uint8_t fed_commission;
    uint8_t reserved_15;
    char alias[24];
    char bbs_name[40];
    char ship_name[28];
    uint16_t corp_pw_attempts;
    char reserved_110[2];
    int32_t corp_pw_next_try;
    int32_t evt_seen;
    int32_t node;
    int32_t heartbeat;
    int32_t sector;
    int32_t prev_sector;
    int32_t ship_type;
    int32_t holds;
    int32_t cargo[3];
    int32_t colonists;
    int32_t fighters;
    int32_t shields;
    int32_t credits;
    int32_t bank;
    int32_t experience;
    int32_t alignment;
    int32_t turns;
    int32_t turns_day;
    int32_t corp;
    int32_t armids;
    int32_t limpets;
    int32_t genesis;
    int32_t atomic_dets;
    int32_t beacons;
    int32_t corbomite;
    int32_t cloaks;
    int32_t probes;
    int32_t disrupters;
    int32_t photons;
    int32_t times_blown_up;
    int32_t kills;
    int32_t ports_traded;
    int32_t date_built;
    int32_t citadel_rest;
    int32_t navpoints[4];
    int32_t avoids[10];
    int32_t limpet_owner;
    int32_t created_time;
    int32_t last_login;
    int32_t bounty;
    int32_t dead_until_day;
    // The rest was zero in older files, so a zero tag or scheme means "not set".
    uint8_t name_tag;           // 1: name_digest holds a digest of the whole BBS name
    uint8_t pw_scheme;          // 0: no password of the game's own; 1: PBKDF2-HMAC-SHA256
    uint16_t pw_attempts;       // passwords tried for him since his last login
    uint32_t pw_iterations;
    uint8_t name_digest[16];
    uint8_t pw_salt[16];
    uint8_t pw_hash[24];
    int32_t pw_next_try;        // no password for him is checked before this Unix second
};

// ---- planet_rec: zq_plnt.dat, index 0..max_planets-1 (128 bytes) ---------------
// Planet 0 is Terra; traders see "Planet #" index + 1.
//
//  OFFSET SIZE  MEANING
//     0     1   in_use
//     1     1   ptype: planet class, row 0..6 of the planet table
//     2     1   citadel: level; 0 none
//     3     1   cit_building: level under construction; 0 none
//     4     1   mil_reaction: percent offensive
//     5     1   qc_sector: Quasar Cannon sector setting, percent
//     6     1   qc_atmos: Quasar Cannon atmosphere setting, percent
//     7     1   interdictor: 1 = generator on
//     8     4   cit_days: days left on the level under construction
//    12    28   name
//    40     4   sector
//    44     4   creator: player number; 0 the Federation
//    48     4   owner: owner code; 0 unclaimed
//    52    12   colonists[3]: thousands working fuel ore, organics, equipment
//    64    12   stock[3]: fuel ore, organics, equipment stored
//    76     4   fighters
//    80     4   shields
//    84     4   treasury: citadel credits
//    88     4   no_production: nonzero = produces nothing (Terra)
//    92     4   created_time: Unix seconds
//    96    32   reserved
struct planet_rec {
    uint8_t in_use;
    uint8_t ptype;
    uint8_t citadel;
    uint8_t cit_building;
    uint8_t mil_reaction;
    uint8_t qc_sector;
    uint8_t qc_atmos;
    uint8_t interdictor;
    int32_t cit_days;
    char name[28];
    int32_t sector;
    int32_t creator;
    int32_t owner;
    int32_t colonists[3];
    int32_t stock[3];
    int32_t fighters;
    int32_t shields;
    int32_t treasury;
    int32_t no_production;
    int32_t created_time;
    char reserved_96[32];
};

// ---- corp_rec: zq_corp.dat, indexed by corporation number (84 bytes) -----------
// Members are the traders whose corp holds the number; the record lists none.
//
//  OFFSET SIZE  MEANING
//     0     1   in_use
//     1     3   reserved
//     4    28   name
//    32    12   password: the digest form below, or (older files) the password as
//                 plain text of at most 11 characters
//    44     4   ceo: player number of the C.E.O.
//    48     4   founded: Unix seconds
//    52    16   pw_salt: random salt of the digest form (zero in older files)
//    68    16   pw_digest: the password's digest (zero in older files)
//
// The digest form of password: byte 0 is corp_pw_marker, a byte no typed password
// holds, so it is never mistaken for plain text; byte 1 the scheme (1: PBKDF2 with
// HMAC-SHA256, 16-byte result); bytes 2..5 the iteration count, little-endian;
// bytes 6..11 zero.
constexpr uint8_t corp_pw_marker = 0x01;
struct corp_rec {
    uint8_t in_use;
    char reserved_1[3];
    char name[28];
    char password[12];
    int32_t ceo;
    int32_t founded;
    uint8_t pw_salt[16];
    uint8_t pw_digest[16];
};

// ---- npc_rec: zq_npc.dat, index 0..num_npcs-1 (112 bytes) ----------------------
//
//  OFFSET SIZE  MEANING
//     0     1   in_use
//     1     1   kind: 1 Ferrengi, 2 alien trader
//     2     2   reserved
//     4    32   name
//    36    28   ship_name
//    64     4   sector
//    68     4   fighters
//    72     4   shields
//    76     4   credits
//    80     4   experience
//    84     4   alignment
//    88     4   grudge: player number hunted; 0 none
//    92     4   ship_type: row of the ship table
//    96    16   reserved
struct npc_rec {
    uint8_t in_use;
    uint8_t kind;
    char reserved_2[2];
    char name[32];
    char ship_name[28];
    int32_t sector;
    int32_t fighters;
    int32_t shields;
    int32_t credits;
    int32_t experience;
    int32_t alignment;
    int32_t grudge;
    int32_t ship_type;
    char reserved_96[16];
};

// ---- mail_rec: zq_mail.dat slots, no file header (196 bytes) -----------------
//
//  OFFSET SIZE  MEANING
//     0     1   in_use: 0 = free slot
//     1     1   read: written as 0; only 0 counts as unread
//     2     1   from_system: 1 sent by the game, 0 typed by a trader
//     3     1   reserved, zero
//     4     4   to: player number of the recipient
//     8     4   sent_time: Unix seconds
//    12    24   from: sender's name as shown to the recipient
//    36   160   text: at most 159 characters
struct mail_rec {
    uint8_t in_use;
    uint8_t read;
    uint8_t from_system;
    uint8_t reserved_3;
    int32_t to;
    int32_t sent_time;
    char from[24];
    char text[160];
};

// ---- event_rec: zq_evnt.dat, slot k at k x 192, evt_slots slots (192 bytes) ------
//
//  OFFSET SIZE  MEANING
//     0     4   seq: sequence number; lives in slot seq % evt_slots
//     4     4   kind: evt_fedcomm .. evt_global
//     8     4   target: radio channel, sector or player number, by kind
//    12     4   sender: player number who caused it; 0 the sysop or the game
//    16   176   text: at most 175 characters
struct event_rec {
    int32_t seq;
    int32_t kind;
    int32_t target;
    int32_t sender;
    char text[176];
};

// ---- Layout checks -------------------------------------------------------

ZQ_RECORD(game_hdr, 2732);
ZQ_AT(game_hdr, magic, 0);
ZQ_AT(game_hdr, version, 8);
ZQ_AT(game_hdr, num_sectors, 12);
ZQ_AT(game_hdr, max_players, 16);
ZQ_AT(game_hdr, max_planets, 20);
ZQ_AT(game_hdr, max_corps, 24);
ZQ_AT(game_hdr, num_npcs, 28);
ZQ_AT(game_hdr, reserved_32, 32);
ZQ_AT(game_hdr, stardock_sector, 36);
ZQ_AT(game_hdr, class0_sector, 40);
ZQ_AT(game_hdr, ferrengi_home, 52);
ZQ_AT(game_hdr, created_time, 56);
ZQ_AT(game_hdr, last_maint_day, 60);
ZQ_AT(game_hdr, days_run, 64);
ZQ_AT(game_hdr, gen, 68);
ZQ_AT(game_hdr, reserved_88, 88);
ZQ_AT(game_hdr, evt_seq, 100);
ZQ_AT(game_hdr, tricron_jackpot, 104);
ZQ_AT(game_hdr, seed, 108);
ZQ_AT(game_hdr, turns_per_day, 112);
ZQ_AT(game_hdr, start_credits, 116);
ZQ_AT(game_hdr, start_fighters, 120);
ZQ_AT(game_hdr, start_holds, 124);
ZQ_AT(game_hdr, inactive_days, 128);
ZQ_AT(game_hdr, max_planets_per_sector, 132);
ZQ_AT(game_hdr, photon_seconds, 136);
ZQ_AT(game_hdr, fed_protect_exp, 140);
ZQ_AT(game_hdr, port_regen_percent, 144);
ZQ_AT(game_hdr, ferrengi_aggression, 148);
ZQ_AT(game_hdr, show_stardock, 152);
ZQ_AT(game_hdr, max_corp_members, 156);
ZQ_AT(game_hdr, bank_interest_tenths, 160);
ZQ_AT(game_hdr, reserved_164, 164);
ZQ_AT(game_hdr, nebula_names, 240);
ZQ_AT(game_hdr, tavern_notice, 1776);
ZQ_AT(game_hdr, tavern_notice_by, 1936);
ZQ_AT(game_hdr, graffiti, 1960);
ZQ_AT(game_hdr, graffiti_next, 2600);
ZQ_AT(game_hdr, reserved_2604, 2604);

ZQ_RECORD(sector_rec, 176);
ZQ_AT(sector_rec, warps, 0);
ZQ_AT(sector_rec, nebula, 24);
ZQ_AT(sector_rec, port_class, 26);
ZQ_AT(sector_rec, port_destroyed, 27);
ZQ_AT(sector_rec, port_name, 28);
ZQ_AT(sector_rec, port_stock, 56);
ZQ_AT(sector_rec, port_max, 68);
ZQ_AT(sector_rec, port_credits, 80);
ZQ_AT(sector_rec, port_last_docked, 84);
ZQ_AT(sector_rec, port_fighters, 88);
ZQ_AT(sector_rec, fighters, 92);
ZQ_AT(sector_rec, fig_owner, 96);
ZQ_AT(sector_rec, fig_mode, 100);
ZQ_AT(sector_rec, toll_credits, 104);
ZQ_AT(sector_rec, armids, 108);
ZQ_AT(sector_rec, armid_owner, 112);
ZQ_AT(sector_rec, limpets, 116);
ZQ_AT(sector_rec, limpet_owner, 120);
ZQ_AT(sector_rec, photon_until, 124);
ZQ_AT(sector_rec, navhaz, 128);
ZQ_AT(sector_rec, beacon, 132);
ZQ_AT(sector_rec, reserved_174, 174);

ZQ_RECORD(player_rec, 400);
ZQ_AT(player_rec, in_use, 0);
ZQ_AT(player_rec, online, 1);
ZQ_AT(player_rec, dead, 2);
ZQ_AT(player_rec, cloaked, 3);
ZQ_AT(player_rec, ansi, 4);
ZQ_AT(player_rec, page_on_msg, 5);
ZQ_AT(player_rec, fedcomm_on, 6);
ZQ_AT(player_rec, hails_on, 7);
ZQ_AT(player_rec, silenced, 8);
ZQ_AT(player_rec, radio_channel, 9);
ZQ_AT(player_rec, lr_scanner, 10);
ZQ_AT(player_rec, planet_scanner, 11);
ZQ_AT(player_rec, twarp_type, 12);
ZQ_AT(player_rec, psychic_probe, 13);
ZQ_AT(player_rec, fed_commission, 14);
ZQ_AT(player_rec, reserved_15, 15);
ZQ_AT(player_rec, alias, 16);
ZQ_AT(player_rec, bbs_name, 40);
ZQ_AT(player_rec, ship_name, 80);
ZQ_AT(player_rec, corp_pw_attempts, 108);
ZQ_AT(player_rec, reserved_110, 110);
ZQ_AT(player_rec, corp_pw_next_try, 112);
ZQ_AT(player_rec, evt_seen, 116);
ZQ_AT(player_rec, node, 120);
ZQ_AT(player_rec, heartbeat, 124);
ZQ_AT(player_rec, sector, 128);
ZQ_AT(player_rec, prev_sector, 132);
ZQ_AT(player_rec, ship_type, 136);
ZQ_AT(player_rec, holds, 140);
ZQ_AT(player_rec, cargo, 144);
ZQ_AT(player_rec, colonists, 156);
ZQ_AT(player_rec, fighters, 160);
ZQ_AT(player_rec, shields, 164);
ZQ_AT(player_rec, credits, 168);
ZQ_AT(player_rec, bank, 172);
ZQ_AT(player_rec, experience, 176);
ZQ_AT(player_rec, alignment, 180);
ZQ_AT(player_rec, turns, 184);
ZQ_AT(player_rec, turns_day, 188);
ZQ_AT(player_rec, corp, 192);
ZQ_AT(player_rec, armids, 196);
ZQ_AT(player_rec, limpets, 200);
ZQ_AT(player_rec, genesis, 204);
ZQ_AT(player_rec, atomic_dets, 208);
ZQ_AT(player_rec, beacons, 212);
ZQ_AT(player_rec, corbomite, 216);
ZQ_AT(player_rec, cloaks, 220);
ZQ_AT(player_rec, probes, 224);
ZQ_AT(player_rec, disrupters, 228);
ZQ_AT(player_rec, photons, 232);
ZQ_AT(player_rec, times_blown_up, 236);
ZQ_AT(player_rec, kills, 240);
ZQ_AT(player_rec, ports_traded, 244);
ZQ_AT(player_rec, date_built, 248);
ZQ_AT(player_rec, citadel_rest, 252);
ZQ_AT(player_rec, navpoints, 256);
ZQ_AT(player_rec, avoids, 272);
ZQ_AT(player_rec, limpet_owner, 312);
ZQ_AT(player_rec, created_time, 316);
ZQ_AT(player_rec, last_login, 320);
ZQ_AT(player_rec, bounty, 324);
ZQ_AT(player_rec, dead_until_day, 328);
ZQ_AT(player_rec, name_tag, 332);
ZQ_AT(player_rec, pw_scheme, 333);
ZQ_AT(player_rec, pw_attempts, 334);
ZQ_AT(player_rec, pw_iterations, 336);
ZQ_AT(player_rec, name_digest, 340);
ZQ_AT(player_rec, pw_salt, 356);
ZQ_AT(player_rec, pw_hash, 372);
ZQ_AT(player_rec, pw_next_try, 396);

ZQ_RECORD(planet_rec, 128);
ZQ_AT(planet_rec, in_use, 0);
ZQ_AT(planet_rec, ptype, 1);
ZQ_AT(planet_rec, citadel, 2);
ZQ_AT(planet_rec, cit_building, 3);
ZQ_AT(planet_rec, mil_reaction, 4);
ZQ_AT(planet_rec, qc_sector, 5);
ZQ_AT(planet_rec, qc_atmos, 6);
ZQ_AT(planet_rec, interdictor, 7);
ZQ_AT(planet_rec, cit_days, 8);
ZQ_AT(planet_rec, name, 12);
ZQ_AT(planet_rec, sector, 40);
ZQ_AT(planet_rec, creator, 44);
ZQ_AT(planet_rec, owner, 48);
ZQ_AT(planet_rec, colonists, 52);
ZQ_AT(planet_rec, stock, 64);
ZQ_AT(planet_rec, fighters, 76);
ZQ_AT(planet_rec, shields, 80);
ZQ_AT(planet_rec, treasury, 84);
ZQ_AT(planet_rec, no_production, 88);
ZQ_AT(planet_rec, created_time, 92);
ZQ_AT(planet_rec, reserved_96, 96);

ZQ_RECORD(corp_rec, 84);
ZQ_AT(corp_rec, in_use, 0);
ZQ_AT(corp_rec, reserved_1, 1);
ZQ_AT(corp_rec, name, 4);
ZQ_AT(corp_rec, password, 32);
ZQ_AT(corp_rec, ceo, 44);
ZQ_AT(corp_rec, founded, 48);
ZQ_AT(corp_rec, pw_salt, 52);
ZQ_AT(corp_rec, pw_digest, 68);

ZQ_RECORD(npc_rec, 112);
ZQ_AT(npc_rec, in_use, 0);
ZQ_AT(npc_rec, kind, 1);
ZQ_AT(npc_rec, reserved_2, 2);
ZQ_AT(npc_rec, name, 4);
ZQ_AT(npc_rec, ship_name, 36);
ZQ_AT(npc_rec, sector, 64);
ZQ_AT(npc_rec, fighters, 68);
ZQ_AT(npc_rec, shields, 72);
ZQ_AT(npc_rec, credits, 76);
ZQ_AT(npc_rec, experience, 80);
ZQ_AT(npc_rec, alignment, 84);
ZQ_AT(npc_rec, grudge, 88);
ZQ_AT(npc_rec, ship_type, 92);
ZQ_AT(npc_rec, reserved_96, 96);

ZQ_RECORD(mail_rec, 196);
ZQ_AT(mail_rec, in_use, 0);
ZQ_AT(mail_rec, read, 1);
ZQ_AT(mail_rec, from_system, 2);
ZQ_AT(mail_rec, reserved_3, 3);
ZQ_AT(mail_rec, to, 4);
ZQ_AT(mail_rec, sent_time, 8);
ZQ_AT(mail_rec, from, 12);
ZQ_AT(mail_rec, text, 36);

ZQ_RECORD(event_rec, 192);
ZQ_AT(event_rec, seq, 0);
ZQ_AT(event_rec, kind, 4);
ZQ_AT(event_rec, target, 8);
ZQ_AT(event_rec, sender, 12);
ZQ_AT(event_rec, text, 16);
