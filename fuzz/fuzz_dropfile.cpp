// The drop-file reader on any bytes: DOOR32.SYS, DOOR.SYS or a file of another
// name (whose kind comes from its content), with and without -H and -N beside it.
// Whatever the file holds, the session record comes out within its bounds.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_link.h"
#include "session/session.h"
#include "setup/setup.h"

namespace {

// Every text field of the record ends inside it.
template <size_t N>
bool terminated(const char (&text)[N]) {
    return std::memchr(text, 0, N) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: the file's name (bits 0-1) and the options beside it (bits 2-3).
    static constexpr const char* names[] = {"DOOR32.SYS", "DOOR.SYS", "door32.sys", "CALLINFO"};
    const std::string dir = fuzz_scratch_dir() + "/";
    const std::string path = dir + names[data[0] & 3];
    for (const char* name : names) std::remove((dir + name).c_str());
    fuzz_write_file(path, data + 1, size - 1);

    // Half the inputs name the directory, so the search for the file runs too.
    std::vector<std::string> args = {"zq64", "-D", (data[0] & 16) ? dir : path,
                                     "-P", fuzz_scratch_dir()};
    if (data[0] & 4) args.insert(args.end(), {"-H", "7"});
    if (data[0] & 8) args.insert(args.end(), {"-N", "3"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    if (door_setup(static_cast<int>(args.size()), argv.data()) != 0) return 0;
    FUZZ_CHECK(terminated(sess.drop_path) && terminated(sess.real_name) &&
               terminated(sess.bbs_alias) && terminated(sess.game_dir));
    FUZZ_CHECK(sess.drop_kind == 1 || sess.drop_kind == 2);
    FUZZ_CHECK(sess.link_type == link_console || sess.link_type == link_serial ||
               sess.link_type == link_socket);
    FUZZ_CHECK(sess.time_limit > 0);
    FUZZ_CHECK(sess.screen_lines >= 10 && sess.screen_lines <= 200);
    FUZZ_CHECK(sess.ansi == 0 || sess.ansi == 1);
    if (data[0] & 4) FUZZ_CHECK(sess.link_handle == 7);
    if (data[0] & 8) FUZZ_CHECK(sess.node == 3);
    // A name that is there is never blank: the trader is looked up by it.
    FUZZ_CHECK((sess.real_name[0] == '\0') == (sess.bbs_alias[0] == '\0'));
    return 0;
}
