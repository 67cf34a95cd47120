# Each program's --help text and the SYNOPSIS and OPTIONS sections of its
# manual page come from one source, man/<program>.usage, so that they cannot
# drift apart. At build time this file, run as a script, writes
#   - the header usage.h (the command's name, its help text and its option
#     table for cli::parse_arguments) into the program's build folder, and
#   - the manual page man/<program>.1 from man/<program>.1.in, whose
#     @SYNOPSIS@ and @OPTIONS@ it fills (and @PROJECT_VERSION@).
#
# In a CMakeLists.txt (after include(cmake/Usage.cmake)):
#   zolvek_usage_header(<target> <program>)  usage.h for the target's sources
#   zolvek_usage_page(<program> <variable>)  the page; its path appended to <variable>
# A new program needs its .usage and .1.in files and these two calls.

set(ZOLVEK_USAGE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

if(NOT CMAKE_SCRIPT_MODE_FILE)
  function(zolvek_usage_header target program)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/usage/${program})
    set(source ${PROJECT_SOURCE_DIR}/man/${program}.usage)
    add_custom_command(OUTPUT ${dir}/usage.h
                       COMMAND ${CMAKE_COMMAND} -DMODE=header -DPROGRAM=${program}
                               -DSOURCE=${source} -DOUTPUT=${dir}/usage.h -P ${ZOLVEK_USAGE_SCRIPT}
                       DEPENDS ${source} ${ZOLVEK_USAGE_SCRIPT}
                       VERBATIM)
    target_sources(${target} PRIVATE ${dir}/usage.h)
    target_include_directories(${target} PRIVATE ${dir})
  endfunction()

  function(zolvek_usage_page program variable)
    set(source ${PROJECT_SOURCE_DIR}/man/${program}.usage)
    set(template ${PROJECT_SOURCE_DIR}/man/${program}.1.in)
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}
                       COMMAND ${CMAKE_COMMAND} -DMODE=page -DPROGRAM=${program}
                               -DSOURCE=${source} -DTEMPLATE=${template} -DOUTPUT=${page}
                               -DPROJECT_VERSION=${PROJECT_VERSION} -P ${ZOLVEK_USAGE_SCRIPT}
                       DEPENDS ${source} ${template} ${ZOLVEK_USAGE_SCRIPT}
                       VERBATIM)
    set(${variable} ${${variable}} ${page} PARENT_SCOPE)
  endfunction()
  return()
endif()

# ---- Script mode: read the source ----

# Semicolons (CMake's list separator) and square brackets (which hold list
# elements together) travel as %sc%, %lb% and %rb% and are put back at the end.
file(READ ${SOURCE} whole)
if(whole MATCHES "%(sc|lb|rb)%")
  message(FATAL_ERROR "${SOURCE}: a text that this generator uses as a placeholder")
endif()
string(REPLACE ";" "%sc%" whole "${whole}")
string(REPLACE "[" "%lb%" whole "${whole}")
string(REPLACE "]" "%rb%" whole "${whole}")
string(REPLACE "\n" ";" lines "${whole}")

set(usages)
set(about)
set(footer)
set(options)  # option numbers 0, 1, ...; option_<n>_short, _long, _operand, _text
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  elseif(line MATCHES "^usage ?(.*)$")
    list(APPEND usages "=${CMAKE_MATCH_1}")  # "=" keeps an empty line in the list, as below
  elseif(line MATCHES "^about ?(.*)$")
    list(APPEND about "=${CMAKE_MATCH_1}")
  elseif(line MATCHES "^footer ?(.*)$")
    list(APPEND footer "=${CMAKE_MATCH_1}")
  elseif(line MATCHES "^option (-[a-zA-Z]?) --([a-z][-a-z]*) ?([^ ]*)$")
    set(n ${count})
    math(EXPR count "${count} + 1")
    list(APPEND options ${n})
    string(SUBSTRING "${CMAKE_MATCH_1}-" 1 1 short)
    set(option_${n}_short "${short}")
    set(option_${n}_long "${CMAKE_MATCH_2}")
    set(option_${n}_operand "${CMAKE_MATCH_3}")
    set(option_${n}_text)
  elseif(line MATCHES "^ (.*)$" AND DEFINED n)
    list(APPEND option_${n}_text "${CMAKE_MATCH_1}")
  else()
    message(FATAL_ERROR "${SOURCE}: a line this generator does not know: ${line}")
  endif()
endforeach()

function(put_back variable)
  string(REPLACE "%sc%" ";" text "${${variable}}")
  string(REPLACE "%lb%" "[" text "${text}")
  string(REPLACE "%rb%" "]" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# ---- The help text and the option table ----

function(help_text out)
  set(text "")
  set(lead "Usage: ")
  foreach(usage IN LISTS usages)
    string(SUBSTRING "${usage}" 1 -1 usage)
    string(REGEX REPLACE " +$" "" shown "${lead}${PROGRAM} ${usage}")
    string(APPEND text "${shown}\n")
    set(lead "       ")
  endforeach()
  string(APPEND text "\n")
  foreach(line IN LISTS about)
    string(SUBSTRING "${line}" 1 -1 line)
    string(APPEND text "${line}\n")
  endforeach()
  string(APPEND text "\nOptions:\n")
  foreach(n IN LISTS options)
    if(option_${n}_short STREQUAL "-")
      set(left "      --${option_${n}_long}")
    else()
      set(left "  -${option_${n}_short}, --${option_${n}_long}")
    endif()
    if(NOT option_${n}_operand STREQUAL "")
      string(APPEND left " ${option_${n}_operand}")
    endif()
    string(LENGTH "${left}" width)
    set(column 24)
    if(width GREATER 22)
      string(APPEND text "${left}\n")
      set(width 0)
      set(left "")
    endif()
    math(EXPR pad "${column} - ${width}")
    string(REPEAT " " ${pad} padding)
    set(first TRUE)
    foreach(line IN LISTS option_${n}_text)
      if(first)
        string(APPEND text "${left}${padding}${line}\n")
        set(first FALSE)
      else()
        string(REPEAT " " ${column} indent)
        string(APPEND text "${indent}${line}\n")
      endif()
    endforeach()
  endforeach()
  string(APPEND text "\n")
  foreach(line IN LISTS footer)
    string(SUBSTRING "${line}" 1 -1 line)
    string(APPEND text "${line}\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "header")
  help_text(help)
  put_back(help)
  if(help MATCHES "\\)usage\"")
    message(FATAL_ERROR "${SOURCE}: the text holds the raw string's end")
  endif()
  set(table "")
  foreach(n IN LISTS options)
    if(option_${n}_short STREQUAL "-")
      set(short "'\\0'")
    else()
      set(short "'${option_${n}_short}'")
    endif()
    string(APPEND table "    {${short}, \"${option_${n}_long}\", \"${option_${n}_operand}\"},\n")
  endforeach()
  file(WRITE ${OUTPUT}.new
"// Generated by cmake/Usage.cmake from man/${PROGRAM}.usage: edit that file.
#pragma once

#include <string_view>

#include \"cli/arguments.h\"

namespace zolvek::usage {

inline constexpr std::string_view COMMAND = \"${PROGRAM}\";

inline constexpr std::string_view HELP = R\"usage(${help})usage\";

inline constexpr cli::Option OPTIONS[] = {
${table}};

}  // namespace zolvek::usage
")
  file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUTPUT}.new)
  return()
endif()

# ---- The manual page ----

# Text as roff shows it literally: backslashes and hyphens escaped, and a
# leading period or apostrophe kept from being read as a request.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A synopsis line: option names in bold, operand names (upper case) in italic.
function(roff_synopsis out text)
  string(REGEX REPLACE "(^| )(--?[a-z][-a-z]*)" "\\1@B@\\2@R@" text "${text}")
  string(REGEX REPLACE "([A-Z][A-Z]+)" "@I@\\1@R@" text "${text}")
  roff_text(text "${text}")
  string(REPLACE "@B@" "\\fB" text "${text}")
  string(REPLACE "@I@" "\\fI" text "${text}")
  string(REPLACE "@R@" "\\fR" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(SYNOPSIS "")
set(separator "")
foreach(usage IN LISTS usages)
  string(SUBSTRING "${usage}" 1 -1 usage)
  roff_text(name "${PROGRAM}")
  string(APPEND SYNOPSIS "${separator}.B ${name}")
  if(NOT usage STREQUAL "")
    roff_synopsis(shown "${usage}")
    string(APPEND SYNOPSIS "\n${shown}")
  endif()
  set(separator "\n.br\n")
endforeach()

set(OPTIONS "")
set(separator "")
foreach(n IN LISTS options)
  roff_text(long "--${option_${n}_long}")
  set(head "\\fB${long}\\fR")
  if(NOT option_${n}_short STREQUAL "-")
    set(head "\\fB\\-${option_${n}_short}\\fR, ${head}")
  endif()
  if(NOT option_${n}_operand STREQUAL "")
    string(APPEND head " \\fI${option_${n}_operand}\\fR")
  endif()
  string(APPEND OPTIONS "${separator}.TP\n${head}")
  foreach(line IN LISTS option_${n}_text)
    roff_text(shown "${line}")
    string(APPEND OPTIONS "\n${shown}")
  endforeach()
  set(separator "\n")
endforeach()

put_back(SYNOPSIS)
put_back(OPTIONS)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
