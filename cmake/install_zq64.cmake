# Run by `cmake --install`: everything whose place depends on the install prefix is
# worked out here, from the prefix given now (CMAKE_INSTALL_PREFIX or --prefix),
# never from the one of the first configure; every path written goes under DESTDIR.
#
# Set before this script runs (CMakeLists.txt): ZQ64_SOURCE_DIR, ZQ64_BINARY_DIR,
# ZQ64_BINDIR, ZQ64_LIBEXECDIR, ZQ64_DOCDIR, and the settings ZQ64_GAME_DIR_SETTING,
# ZQ64_CONFIG_DIR_SETTING, ZQ64_BACKUP_DIR_SETTING, ZQ64_UNIT_DIR_SETTING, and
# ZQ64_WITH_WEB (the browser gateway was built: its unit too).

set(zq64_prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/+$" "\\1" zq64_prefix "${zq64_prefix}")
# The system's own prefixes keep the game and its settings where the system keeps
# such things (/var/lib, /etc); any other prefix (/opt/zq64, a scratch tree) gets
# them inside it.
if(zq64_prefix STREQUAL "/usr" OR zq64_prefix STREQUAL "/usr/local")
  set(zq64_system_root "")
else()
  set(zq64_system_root "${zq64_prefix}")
endif()

# A setting left empty takes the default place; a relative one goes under the
# prefix; an absolute one is used as it is.
function(zq64_place out setting default_place)
  if(setting STREQUAL "")
    set(p "${default_place}")
  elseif(IS_ABSOLUTE "${setting}")
    set(p "${setting}")
  else()
    set(p "${zq64_prefix}/${setting}")
  endif()
  set(${out} "${p}" PARENT_SCOPE)
endfunction()

zq64_place(ZQ64_BIN_DIR "${ZQ64_BINDIR}" "${zq64_prefix}/bin")
zq64_place(ZQ64_LIBEXEC_DIR "${ZQ64_LIBEXECDIR}/zq64" "${zq64_prefix}/libexec/zq64")
zq64_place(ZQ64_DOC_DIR "${ZQ64_DOCDIR}" "${zq64_prefix}/share/doc/zq64")
zq64_place(ZQ64_GAME_DIR "${ZQ64_GAME_DIR_SETTING}" "${zq64_system_root}/var/lib/zq64")
zq64_place(ZQ64_CONFIG_DIR "${ZQ64_CONFIG_DIR_SETTING}" "${zq64_system_root}/etc/zq64")
zq64_place(ZQ64_BACKUP_DIR "${ZQ64_BACKUP_DIR_SETTING}" "${zq64_system_root}/var/lib/zq64-backup")
zq64_place(zq64_unit_dir "${ZQ64_UNIT_DIR_SETTING}" "${zq64_prefix}/lib/systemd/system")

# systemd makes a directory under /var/lib itself, owned by the unit's user
# (StateDirectory=); anywhere else the install makes it and the units only name it.
function(zq64_state_lines out)
  set(names "")
  foreach(dir ${ARGN})
    if(dir MATCHES "^/var/lib/(.+)$")
      string(APPEND names " ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(names STREQUAL "")
    set(${out} "# The install makes the directories and gives them to zq64 (mode 0770)." PARENT_SCOPE)
  else()
    string(STRIP "${names}" names)
    set(${out} "StateDirectory=${names}\nStateDirectoryMode=0770" PARENT_SCOPE)
  endif()
endfunction()
zq64_state_lines(ZQ64_GAME_STATE "${ZQ64_GAME_DIR}")
zq64_state_lines(ZQ64_BACKUP_STATE "${ZQ64_GAME_DIR}" "${ZQ64_BACKUP_DIR}")

# The units and the backup helper, filled in for these places.
# (A stage of its own per run: two installs from one build tree may run at once.)
string(RANDOM LENGTH 12 zq64_run)
set(zq64_stage "${ZQ64_BINARY_DIR}/install-stage-${zq64_run}")
foreach(unit zq64@.service zq64-maint.service zq64-backup.service)
  configure_file("${ZQ64_SOURCE_DIR}/contrib/systemd/${unit}.in" "${zq64_stage}/units/${unit}" @ONLY)
endforeach()
configure_file("${ZQ64_SOURCE_DIR}/contrib/zq64-backup.in" "${zq64_stage}/zq64-backup" @ONLY)
file(INSTALL "${ZQ64_SOURCE_DIR}/contrib/systemd/zq64.socket" "${ZQ64_SOURCE_DIR}/contrib/systemd/zq64-maint.timer"
             "${ZQ64_SOURCE_DIR}/contrib/systemd/zq64-backup.timer" "${zq64_stage}/units/zq64@.service"
             "${zq64_stage}/units/zq64-maint.service" "${zq64_stage}/units/zq64-backup.service"
     DESTINATION "${zq64_unit_dir}")  # file(INSTALL) puts DESTDIR in front itself
file(INSTALL "${zq64_stage}/zq64-backup" DESTINATION "${ZQ64_LIBEXEC_DIR}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(ZQ64_WITH_WEB)
  configure_file("${ZQ64_SOURCE_DIR}/contrib/systemd/zq64-web.service.in" "${zq64_stage}/units/zq64-web.service" @ONLY)
  file(INSTALL "${zq64_stage}/units/zq64-web.service" DESTINATION "${zq64_unit_dir}")
endif()
file(REMOVE_RECURSE "${zq64_stage}")

# The default configuration, never over a sysop's own, and the game directory,
# which reads it through a link (relative, so a tree installed under DESTDIR and
# copied into place as a whole still finds it).
if(NOT EXISTS "$ENV{DESTDIR}${ZQ64_CONFIG_DIR}/ZQ64.CFG")
  file(INSTALL "${ZQ64_SOURCE_DIR}/contrib/ZQ64.CFG" DESTINATION "${ZQ64_CONFIG_DIR}")
endif()
file(MAKE_DIRECTORY "$ENV{DESTDIR}${ZQ64_GAME_DIR}" "$ENV{DESTDIR}${ZQ64_BACKUP_DIR}")
if(NOT EXISTS "$ENV{DESTDIR}${ZQ64_GAME_DIR}/ZQ64.CFG" AND NOT IS_SYMLINK "$ENV{DESTDIR}${ZQ64_GAME_DIR}/ZQ64.CFG")
  file(RELATIVE_PATH zq64_link "${ZQ64_GAME_DIR}" "${ZQ64_CONFIG_DIR}/ZQ64.CFG")
  file(CREATE_LINK "${zq64_link}" "$ENV{DESTDIR}${ZQ64_GAME_DIR}/ZQ64.CFG" SYMBOLIC)
endif()

# The game's user and group, and the game and backup directories owned by them
# (mode 0770: the units run with UMask=0007). Done by a real install as root; a
# tree under DESTDIR is left alone unless ZQ64_SETUP_USER=1 asks for it, and
# ZQ64_SETUP_USER=0 skips it anywhere.
set(zq64_setup "$ENV{ZQ64_SETUP_USER}")
if(zq64_setup STREQUAL "")
  execute_process(COMMAND id -u OUTPUT_VARIABLE zq64_uid OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(zq64_uid STREQUAL "0" AND "$ENV{DESTDIR}" STREQUAL "")
    set(zq64_setup 1)
  else()
    set(zq64_setup 0)
  endif()
endif()
# Makes the group or user zq64 (database: group or passwd) with the command
# given unless it exists. Another install at the same moment may be making it
# too, and then the command fails on the system's lock: look again, a few times.
function(zq64_account database what)
  foreach(attempt RANGE 5)
    execute_process(COMMAND getent ${database} zq64 RESULT_VARIABLE rc OUTPUT_QUIET)
    if(rc EQUAL 0)
      return()
    endif()
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
    if(rc EQUAL 0)
      return()
    endif()
    execute_process(COMMAND sleep 1)
  endforeach()
  message(FATAL_ERROR "cannot create the ${what} zq64")
endfunction()

if(zq64_setup)
  zq64_account(group group groupadd --system zq64)
  zq64_account(passwd user useradd --system --gid zq64 --home-dir "${ZQ64_GAME_DIR}" --no-create-home
               --shell /usr/sbin/nologin --comment "ZQ64 door game" zq64)
  foreach(d "$ENV{DESTDIR}${ZQ64_GAME_DIR}" "$ENV{DESTDIR}${ZQ64_BACKUP_DIR}")
    execute_process(COMMAND chown zq64:zq64 "${d}" RESULT_VARIABLE rc1)
    execute_process(COMMAND chmod 0770 "${d}" RESULT_VARIABLE rc2)
    if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
      message(FATAL_ERROR "cannot give ${d} to zq64")
    endif()
  endforeach()
  message(STATUS "Game directory: ${ZQ64_GAME_DIR} (zq64:zq64, 0770)")
else()
  message(STATUS "Not set up: the user zq64 and the owner of ${ZQ64_GAME_DIR} and ${ZQ64_BACKUP_DIR} "
                 "(as root: ZQ64_SETUP_USER=1 cmake --install <build>)")
endif()
