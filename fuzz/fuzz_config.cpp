// The configuration reader on any bytes: every numeric key stays inside its range
// (whatever the file says), the names stay terminated inside their fields, and the
// block that a new game copies stays zero.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_link.h"
#include "setup/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz_scratch_dir() + "/ZQ64.CFG";
    fuzz_write_file(path, data, size);

    config_rec c;
    cfg_defaults(c);
    FUZZ_CHECK(cfg_load(path.c_str(), c) == 0);
    FUZZ_CHECK(c.sectors >= 100 && c.sectors <= 20000);
    FUZZ_CHECK(c.max_players >= 2 && c.max_players <= 2000);
    FUZZ_CHECK(c.max_planets >= 10 && c.max_planets <= 5000);
    FUZZ_CHECK(c.max_corps >= 1 && c.max_corps <= 500);
    FUZZ_CHECK(c.turns_per_day >= 10 && c.turns_per_day <= 65000);
    FUZZ_CHECK(c.start_holds >= 5 && c.start_holds <= 75);
    FUZZ_CHECK(c.max_planets_per_sector >= 1 && c.max_planets_per_sector <= 10);
    FUZZ_CHECK(c.idle_seconds >= 0 && c.idle_seconds <= 7200);
    FUZZ_CHECK(c.local_echo == 0 || c.local_echo == 1);
    for (int32_t r : c.reserved) FUZZ_CHECK(r == 0);
    FUZZ_CHECK(std::memchr(c.sysop_name, 0, sizeof c.sysop_name) != nullptr);
    FUZZ_CHECK(std::memchr(c.bbs_name, 0, sizeof c.bbs_name) != nullptr);

    // The number reader on the same bytes as one NUL-terminated text.
    std::string text(reinterpret_cast<const char*>(data), size);
    int32_t n = cfg_number(text.c_str());
    (void)n;
    return 0;
}
