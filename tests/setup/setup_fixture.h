// Temporary directories and small file writers for the command-line, drop-file and
// configuration tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_game.h"

namespace setup_test {

// A fresh directory under the system's temporary directory, removed with its
// content (the one temporary directory of the test support, seen as a path).
struct temp_dir {
    temp_game_dir made;
    std::filesystem::path path{made.path};
    std::string file(const std::string& name) const { return (path / name).string(); }
    std::string str() const { return path.string(); }
};

inline std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void spit(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Writes the lines with CR LF ends, as a BBS writes its drop files.
inline void write_lines(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    spit(path, text);
}

}  // namespace setup_test
