// Test games on disk: a temporary game directory that is removed with everything
// in it at the end, and a small game created in it through the database engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/records.h"

// A fresh empty directory under the system's temporary directory; removed with
// its contents when the object goes out of scope.
struct temp_game_dir {
    std::string path;
    temp_game_dir();
    ~temp_game_dir();
    temp_game_dir(const temp_game_dir&) = delete;
    temp_game_dir& operator=(const temp_game_dir&) = delete;
    // Full path of a file in the directory.
    std::string file(const char* name) const;
};

// Table sizes of a small test game.
struct small_game_sizes {
    int32_t sectors = 20;
    int32_t players = 6;
    int32_t planets = 8;
    int32_t corps = 3;
    int32_t npcs = 4;
};

// A header like the one universe creation prepares, with the given sizes and
// default rules (turns 250, 1000 credits, 20 fighters, 20 holds ...).
game_hdr small_game_header(const small_game_sizes& sz = {});

// Creates a game with empty tables in dir (db_create + db_write_all) and leaves
// it open in this process. Returns db_create's or db_write_all's result (0 ok).
int make_small_game(const std::string& dir, const small_game_sizes& sz = {});

// Whole content of a file; empty when it cannot be read.
std::vector<unsigned char> read_file_bytes(const std::string& path);
// The file's bytes as a string; empty when it cannot be read.
std::string text_of(const std::string& path);
// Replaces a file's content (creating it); false on failure.
bool write_file_bytes(const std::string& path, const std::vector<unsigned char>& bytes);
