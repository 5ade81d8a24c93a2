# Cross build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# (scripts/dev windows does this and runs the tests under Wine). The program is
# linked statically: zq64.exe needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZQ64_MINGW i686-w64-mingw32)

# The posix-threads variant: GoogleTest and std::thread need it.
find_program(CMAKE_CXX_COMPILER NAMES ${ZQ64_MINGW}-g++-posix ${ZQ64_MINGW}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${ZQ64_MINGW}-gcc-posix ${ZQ64_MINGW}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${ZQ64_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZQ64_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
