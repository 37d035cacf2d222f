# The host's rooms and the one way their dependencies run. Each room is a
# folder of host/ and a library of the same name; a room may include the
# headers of the rooms listed after it and no others
# (cmake/check_rooms.cmake fails the build otherwise):
#
#   base      numbers, text formats, files, bitmaps, limits: nothing of gauges
#   pe        reading Windows module files                 -> base
#   gauges    the host's side of the modules: loading them,
#             the element engine, mouse and tooltips, the
#             host services, the steps every language shares -> pe, base
#   probe     probing one gauge, conformance cases          -> gauges, pe, base
#   render    drawing gauges, PNG and GIF files             -> gauges, base
#   model     the aircraft and its flight dynamics sources  -> gauges, base
#   panel     windows, placed gauges, sessions, scenarios   -> model, render, gauges, base
#   dynamics  JSBSim and live feeds                         -> model, gauges, base
#   web       `serve`: the panel loop, views, HTTP          -> panel, dynamics, model, render, gauges, base
#   cli       the gaugehost commands                        -> every room
#
# base, pe, gauges and probe are what the Windows host (host/win32.cmake)
# builds too.
set(ORVANE_ROOMS base pe gauges probe render model panel dynamics web cli)
set(ORVANE_ROOM_DEPS_base "")
set(ORVANE_ROOM_DEPS_pe base)
set(ORVANE_ROOM_DEPS_gauges pe base)
set(ORVANE_ROOM_DEPS_probe gauges pe base)
set(ORVANE_ROOM_DEPS_render gauges base)
set(ORVANE_ROOM_DEPS_model gauges base)
set(ORVANE_ROOM_DEPS_panel model render gauges base)
set(ORVANE_ROOM_DEPS_dynamics model gauges base)
set(ORVANE_ROOM_DEPS_web panel dynamics model render gauges base)
set(ORVANE_ROOM_DEPS_cli web dynamics panel model render probe gauges pe base)

# The .cpp files of a room: those of its folder.
function(orvane_room_sources out room)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/${room}/*.cpp)
  set(${out} ${files} PARENT_SCOPE)
endfunction()
