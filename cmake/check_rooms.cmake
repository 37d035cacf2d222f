# Run by the build (cmake -P): every #include of the host's sources must
# stay inside its room or go to a room the room may use (cmake/host_rooms.cmake).
# A wrong-way include stops the build, naming the file, the include and the rule.
#   -DSOURCE_DIR=<repository> -DSTAMP=<file touched when all is well>
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/host_rooms.cmake)

# The room of a path below host/ ("pe/pe_file.h", "web/x.h"): its folder.
# The host's own files at the root (none is a source) belong to no room.
function(room_of path out)
  if(path MATCHES "^([a-z_]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/host ${SOURCE_DIR}/host/*.h ${SOURCE_DIR}/host/*.cpp)
set(problems "")
foreach(source ${sources})
  room_of(${source} room)
  get_filename_component(folder ${source} DIRECTORY)
  file(STRINGS ${SOURCE_DIR}/host/${source} lines REGEX "^#include \"")
  foreach(line ${lines})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(included MATCHES "^host/")
      string(SUBSTRING "${included}" 5 -1 target)
    elseif(included MATCHES "^(framework|tests)/" OR NOT EXISTS ${SOURCE_DIR}/host/${folder}/${included})
      continue()  # the module ABI, or a generated file of the build
    elseif(folder STREQUAL "")
      set(target ${included})
    else()
      set(target ${folder}/${included})
    endif()
    room_of(${target} to)
    if(to STREQUAL room)
      continue()
    endif()
    if(NOT to IN_LIST ORVANE_ROOM_DEPS_${room})
      string(APPEND problems "  host/${source}: #include \"${included}\": the ${room} room may not use the ${to} room\n")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "includes that run against the rooms' direction (cmake/host_rooms.cmake):\n${problems}")
endif()
file(TOUCH ${STAMP})
