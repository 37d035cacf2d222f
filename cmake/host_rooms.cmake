# The host's rooms and the one way their dependencies run. Each room is a
# library; a room may include the headers of the rooms listed after it and
# no others (cmake/check_rooms.cmake fails the build otherwise):
#
#   base      numbers, text formats, files, bitmaps: nothing of gauges
#   pe        reading Windows module files                -> base
#   core      loader, element engine, mouse and tooltips,
#             probe, conformance cases                     -> pe, base
#   render    drawing gauges, PNG and GIF files            -> core, base
#   model     the aircraft and its flight dynamics sources -> core, base
#   panel     windows, placed gauges, sessions, scenarios  -> model, render, core, base
#   dynamics  JSBSim and live feeds                        -> model, core, base
#   web       `serve`: the panel loop, views, HTTP         -> panel, dynamics, model, render, core, base
#   cli       the gaugehost commands                       -> every room
#
# base, pe and core are listed file by file: the Windows host
# (host/win32.cmake) builds exactly these.
set(ORVANE_ROOMS base pe core render model panel dynamics web cli)
set(ORVANE_ROOM_DEPS_base "")
set(ORVANE_ROOM_DEPS_pe base)
set(ORVANE_ROOM_DEPS_core pe base)
set(ORVANE_ROOM_DEPS_render core base)
set(ORVANE_ROOM_DEPS_model core base)
set(ORVANE_ROOM_DEPS_panel model render core base)
set(ORVANE_ROOM_DEPS_dynamics model core base)
set(ORVANE_ROOM_DEPS_web panel dynamics model render core base)
set(ORVANE_ROOM_DEPS_cli web dynamics panel model render core pe base)

set(ORVANE_BASE_FILES format image input_file json_input numbers output_file paths writable_memory)
set(ORVANE_PE_FILES pe/module_records pe/pe_file pe/resource_bitmaps pe/version)
set(ORVANE_CORE_FILES conform_cases conform_compare default_cases gauge host module module_facts mouse
  needle_map probe probe_arguments probe_report records step)

# The .cpp files of a listed room, as absolute paths.
function(orvane_room_sources out room)
  string(TOUPPER ${room} upper)
  set(files "")
  foreach(f ${ORVANE_${upper}_FILES})
    list(APPEND files ${CMAKE_SOURCE_DIR}/host/${f}.cpp)
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
