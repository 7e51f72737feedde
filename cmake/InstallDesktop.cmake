# Run by `cmake --install`: lays the suite out as a Linux user expects. The
# program folder is already in <prefix>/lib/pyrovane; this adds a link per
# program in <prefix>/bin, the desktop entries in share/applications (their
# Exec and TryExec name the installed programs) and the program icons in
# the hicolor theme.
#
# Expects: PYROVANE_PROGRAM_NAMES (list), PYROVANE_RESOURCES (source folder of
# the desktop entries and icons).

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(bin "${CMAKE_INSTALL_PREFIX}/bin")

file(MAKE_DIRECTORY "${root}/bin")
foreach(program IN LISTS PYROVANE_PROGRAM_NAMES)
  set(link "${root}/bin/${program}")
  message(STATUS "Installing: ${link}")
  file(REMOVE "${link}")
  file(CREATE_LINK "../lib/pyrovane/${program}" "${link}" SYMBOLIC)
endforeach()

file(GLOB entries "${PYROVANE_RESOURCES}/desktop/*.desktop")
file(MAKE_DIRECTORY "${root}/share/applications")
foreach(entry IN LISTS entries)
  get_filename_component(name "${entry}" NAME)
  file(STRINGS "${entry}" lines)
  set(text "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(Exec|TryExec)=([^ ]+)(.*)$")
      set(line "${CMAKE_MATCH_1}=${bin}/${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
    endif()
    string(APPEND text "${line}\n")
  endforeach()
  message(STATUS "Installing: ${root}/share/applications/${name}")
  file(WRITE "${root}/share/applications/${name}" "${text}")
endforeach()

file(GLOB icons "${PYROVANE_RESOURCES}/icons/apps/*.svg")
# file(INSTALL) puts DESTDIR in front by itself.
file(INSTALL ${icons} DESTINATION "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/scalable/apps")
