// The game's fixed data: ship types, planet classes, citadel requirements,
// commodities, port classes and the syllables names are made of.
#include "rules/rules.h"

// clang-format off
constexpr ship_type ships[nships] = {
//    name                   cost   init  max  figs  shld t/w mines gen bcn pho off def tw lr ps corb rs fs
    {"Escape Pod",               0,   2,   2,     0,    0, 4,    0,  0,   0, 0,  5,  5, 0, 0, 0,    0, 0, 0,
     "A cramped survival capsule.  It will get you home, slowly."},
    {"Merchant Cruiser",     41300,  20,  75,  2500,  400, 3,   50,  5,  10, 0, 10, 10, 0, 1, 1,  500, 0, 1,
     "The all-rounder every trader starts in.  Good holds, fair defences,\n"
     "able to carry most equipment.  A sensible ship at any stage of play."},
    {"Scout Marauder",       15950,  10,  25,   250,  100, 2,    0,  0,  25, 0, 20, 20, 0, 1, 1,    0, 0, 1,
     "Cheap and quick.  Excellent for exploring and probing defences, but it\n"
     "cannot haul much and dies to anything serious."},
    {"Missile Frigate",     100000,  12,  60,  5000,  400, 3,    5,  0,   5, 1, 13, 13, 0, 1, 1,  250, 0, 1,
     "A light warship built around a Photon Missile launcher, used to strip\n"
     "planetary and sector defences before an assault."},
    {"BattleShip",           88500,  16,  80, 10000,  750, 4,   25,  1,  50, 0, 16, 16, 0, 1, 1,  750, 0, 1,
     "Heavy fighter bays and strong offensive odds.  Slow and thirsty."},
    {"Corporate FlagShip",  163500,  20,  85, 20000, 1500, 3,  100, 10, 100, 0, 12, 12, 1, 1, 1, 1500, 2, 1,
     "Reserved for corporate C.E.O.s.  TransWarp capable, huge fighter bays\n"
     "and room for every gadget the Emporium sells."},
    {"Colonial Transport",   63600,  50, 250,   200,  500, 6,    0,  5,  10, 0,  6,  6, 0, 1, 1,  100, 0, 1,
     "A slow people-mover with enormous holds.  Ideal for seeding colonies."},
    {"Cargo TranSport",      51950,  50, 125,   400, 1000, 4,    1,  2,  20, 0,  8,  8, 0, 1, 1,  100, 0, 1,
     "A bulk hauler with solid shielding.  The trader's workhorse."},
    {"Merchant Freighter",   33400,  30,  65,   300,  500, 2,    2,  2,  20, 0,  8,  8, 0, 1, 1,  100, 0, 1,
     "Fast for its size, cheap to run.  Weakly armed."},
    {"Imperial StarShip",   329000,  40, 150, 50000, 4000, 4,  125, 10, 150, 1, 15, 15, 1, 1, 1, 1500, 1, 1,
     "The Federation's capital ship, sold only to holders of a Federal\n"
     "Commission.  TransWarp drive, Photon launcher, immense bays."},
    {"Havoc GunStar",        79000,  12,  50, 10000, 3000, 3,    5,  1,   5, 0, 12, 12, 1, 1, 1,  500, 0, 1,
     "A heavily shielded gunboat with a TransWarp drive."},
    {"StarMaster",           65000,  20,  73,  5000, 1000, 3,   25,  2,  20, 0, 11, 11, 0, 1, 1,  500, 0, 1,
     "A capable mid-weight cruiser.  Nothing remarkable, nothing lacking."},
    {"Constellation",        72500,  20,  80,  5000,  750, 3,   25,  2,  30, 0, 10, 12, 0, 1, 1,  500, 0, 1,
     "An elegant explorer with good scanners and a sturdy hull."},
    {"T'khasi Orion",        42500,  30,  60,   750,  750, 2,    5,  1,   5, 0,  9,  9, 0, 1, 1,  100, 0, 1,
     "An alien design: quick and roomy, popular with port-pair traders."},
    {"Tholian Sentinel",     47500,  10,  50,  2500, 4000, 4,   50,  1,  10, 0,  8, 15, 0, 1, 0,  500, 0, 1,
     "A fortress with engines.  Superb defensive odds, poor offence."},
    {"Taurean Mule",         63600,  50, 150,   300,  600, 4,    0,  1,  10, 0,  5,  7, 0, 1, 0,  100, 0, 1,
     "A sturdy freighter with very large holds."},
};

// A planet record holds its class as a row number here, so reordering rows would change the class
// of existing planets. In the col/ columns a smaller number means better output: Oceanic needs 2
// colonists per unit of organics but 100 per unit of equipment. The last two numbers are in
// tenths, so cit 15 means 1.5 times the citadel requirements and grow 5 means 0.5 percent a day.
constexpr planet_type ptypes[nptypes] = {
//   letter name             col/ore,org,equ ftr  max col ore,org,equ   max ore,org,equ        cit grow
    {'M', "Earth type",       { 3,   7,  13}, 10, {30000, 30000, 30000}, {100000, 100000, 100000}, 10, 50,
     "Temperate and forgiving.  Balanced production of everything."},
    {'L', "Mountainous",      { 2,   5,  20},  8, {40000,  6000, 10000}, {200000,  50000, 100000}, 12, 30,
     "Rich in ore.  Thin air and rocky soil make farming hard."},
    {'O', "Oceanic",          {20,   2, 100}, 25, { 6000, 50000,  5000}, { 50000, 200000,  50000}, 10, 60,
     "Vast seas teeming with life.  Superb for Organics."},
    {'K', "Desert Wasteland", { 2, 100, 500}, 40, {20000,  2000,  2000}, {200000,  20000,  20000},  8, 20,
     "Hot, dry, mineral-rich.  Few colonists thrive here."},
    {'H', "Volcanic",         { 1, 200, 500}, 50, {30000,  1000,  1000}, {500000,  10000,  10000}, 15, 10,
     "Molten and violent, but the richest ore deposits known."},
    {'U', "Gaseous",          {20, 200, 400}, 50, { 3000,  1000,  1000}, { 50000,  10000,  10000}, 13,  5,
     "A gas giant.  Floating habitats eke out a living."},
    {'C', "Glacial/Ice",      {20,  50,  50}, 30, { 5000,  5000, 10000}, { 50000,  50000, 100000}, 14, 15,
     "Frozen and dark.  Workshops under the ice turn out Equipment."},
};

// Colonists come first, so commodity c is in column c + 1, not c. The figures are those before the
// planet class's cit_factor: level 1 asks for 500 ore, which a factor of 12 tenths makes 600. The
// zero row lets a citadel level serve directly as the index.
constexpr int32_t cit_req[ncit_levels][5] = {
//   colonists  ore  organics equipment days
    {   0,     0,     0,     0, 0},
    { 300,   500,   300,   600, 4},
    { 800,  1200,   800,  1500, 5},
    {1500,  2500,  1500,  3000, 6},
    {2500,  5000,  2500,  6000, 7},
    {4000,  8000,  4000, 10000, 8},
    {6000, 12000,  6000, 15000, 9},
};
// clang-format on

constexpr const char* comm_name[ncomm] = {"Fuel Ore", "Organics", "Equipment"};
// Runs parallel to comm_name: organics is index 1 in both, at 40. The extern declarations in
// rules.h give these constexpr tables external linkage; without that include they would be private
// to this file and other users would fail to link.
constexpr int32_t base_price[ncomm] = {25, 40, 60};

// Classes 1 to 8 cover the eight possible buy and sell patterns of three commodities, one letter
// each in comm_name order. Class 1, "BBS", buys ore and organics and sells equipment. The first
// and last entries are words, not patterns, so their letters must not be read as trades.
constexpr const char* class_code[nport_classes] = {
    "Special", "BBS", "BSB", "SBB", "SSB", "SBS", "BSS", "SSS", "BBB", "StarDock",
};

// The sizes of the name lists are set in rules.h. Too many entries fail to compile, but too few
// leave null pointers at the end, so change the list and its constant together. Changing the
// length or order of a list also changes which names a given seed produces.
constexpr const char* syl_a[nsyl_a] = {
    "Al", "Bel", "Cor", "Dra", "El",  "Fen", "Gal", "Hel", "Ix",  "Jor", "Kal",
    "Lyr", "Mor", "Nex", "Or",  "Pra", "Quel", "Ras", "Sol", "Tar", "Ul",  "Vel",
    "Wex", "Xan", "Yor", "Zan", "Ar",  "Bri", "Cas", "Dor", "Ess", "Thal", "Vor",
};
constexpr const char* syl_b[nsyl_b] = {
    "a", "e", "i", "o", "u", "ae", "ia", "or", "en", "ar", "is", "un", "ox", "yr",
};
constexpr const char* syl_c[nsyl_c] = {
    "dor", "nix", "ton", "ris", "lan", "mar", "thos", "vek", "dun", "ra", "lis",
    "cron", "gar", "phus", "zar", "bek", "tine", "x", "s", "n", "th",
};
// The blank entries stand for no suffix, and repeating one raises its share: 3 of the 16 slots.
// The others carry their own leading space, so they can be appended directly to a name.
constexpr const char* port_sfx[nport_sfx] = {
    "", "", "", " Prime", " Station", " II", " III", " IV", " Outpost", " Hub",
    " Major", " Minor", " Depot", " Exchange", " Junction", " Landing",
};

// The pointer leads into the static table, so it stays valid for the whole run and is not to be
// freed. Test it for null before use, as the sector screen does when it prints "Unknown" for a bad
// type.
const ship_type* ship_of(int32_t type) {
    return type >= 0 && type < nships ? &ships[type] : nullptr;
}

// Takes the row number, not the class letter: 2 finds Oceanic, while 'O' is far outside the table
// and gives null.
const planet_type* ptype_of(int32_t cls) {
    return cls >= 0 && cls < nptypes ? &ptypes[cls] : nullptr;
}

// Returns an empty string where the other lookups return null, so the result can go straight to a
// %s.
const char* port_code(int32_t port_class) {
    return port_class >= 0 && port_class < nport_classes ? class_code[port_class] : "";
}

// A result of 0 does not prove that the port sells the commodity; it also covers classes that do
// not trade and bad arguments.
int port_buys(int32_t port_class, int c) {
    // Must come before the lookup: it keeps both indexes in bounds and shuts out classes 0 and 9,
    // whose text is a word.
    if (port_class < 1 || port_class > 8 || c < 0 || c >= ncomm) return 0;
    // Class 2 is "BSB": commodity 1 reads 'S' and gives 0, commodity 2 reads 'B' and gives 1.
    return class_code[port_class][c] == 'B';
}
