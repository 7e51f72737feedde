cmake_minimum_required(VERSION 3.25)

# Writes the help pages into OUT (the program folder's help/): one page per
# program and an index, from the facts of FACTS (resources/help/programs.txt),
# the same facts the README's table gives.

file(STRINGS "${FACTS}" lines ENCODING UTF-8)

function(escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  # `name` in the facts is a program name.
  string(REGEX REPLACE "`([^`]+)`" "<code>\\1</code>" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(head "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>")
set(style "<style>body{font-family:sans-serif;max-width:46em;margin:2em auto;line-height:1.45}code,pre{background:#f2f2f2}pre{padding:.5em;white-space:pre-wrap}</style>")
set(virtual "<h2>Without an optical drive</h2>
<p>When the environment variable <code>PYROVANE_VIRTUAL_RECORDERS</code> names a folder, every sub-folder of it is a
virtual recorder that the programs list after the real drives. <code>pyrovane-vrec</code> creates recorders and puts discs
into them; <code>bash scripts/run.sh</code> in the source folder sets up the recorder <code>.demo/recorders/E</code> with a
blank DVD+R whenever its drive is empty or its tray holds an ejected disc. The README's section
&quot;Trying it with a virtual recorder&quot; shows the commands.</p>
")

file(MAKE_DIRECTORY "${OUT}")
set(index_items "")
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  # Characters a CMake list would take for its own are kept aside.
  string(REPLACE ";" "@SEMICOLON@" line "${line}")
  string(REPLACE "[" "@OPEN@" line "${line}")
  string(REPLACE "]" "@CLOSE@" line "${line}")
  string(REPLACE "|" ";" fields "${line}")
  list(LENGTH fields count)
  while(count LESS 6)
    list(APPEND fields "")
    math(EXPR count "${count} + 1")
  endwhile()
  list(GET fields 0 program)
  list(GET fields 1 name)
  list(GET fields 2 task)
  list(GET fields 3 state)
  list(GET fields 4 usage)
  list(GET fields 5 usage_text)
  string(STRIP "${program}" program)
  foreach(v name task state usage usage_text)
    string(STRIP "${${v}}" ${v})
    escape(${v} "${${v}}")
    string(REPLACE "@SEMICOLON@" ";" ${v} "${${v}}")
    string(REPLACE "@OPEN@" "[" ${v} "${${v}}")
    string(REPLACE "@CLOSE@" "]" ${v} "${${v}}")
  endforeach()
  set(page "${head}${name} - Pyrovane Help</title>${style}</head>\n<body>\n")
  string(APPEND page "<h1>${name}</h1>\n<p>${name} (<code>${program}</code>) is the Pyrovane program for ${task}.</p>\n")
  string(APPEND page "<p><b>State:</b> ${state}.</p>\n")
  if(NOT usage STREQUAL "")
    string(APPEND page "<h2>Command line</h2>\n<pre>${usage}</pre>\n<p>${usage_text}</p>\n")
  else()
    string(APPEND page "<h2>Command line</h2>\n<p>${name} takes no command line yet.</p>\n")
  endif()
  string(APPEND page "${virtual}<p><a href=\"index.html\">All programs</a></p>\n</body>\n</html>\n")
  file(WRITE "${OUT}/${program}.html" "${page}")
  string(APPEND index_items "<li><a href=\"${program}.html\"><b>${name}</b></a>: ${task} (${state})</li>\n")
endforeach()

set(index "${head}Pyrovane Help</title>${style}</head>\n<body>\n<h1>Pyrovane</h1>\n")
string(APPEND index "<p>Pyrovane is a disc-burning suite: each task has its own program, started from the welcome screen or from a command line.</p>\n")
string(APPEND index "<ul>\n${index_items}</ul>\n${virtual}</body>\n</html>\n")
file(WRITE "${OUT}/index.html" "${index}")
