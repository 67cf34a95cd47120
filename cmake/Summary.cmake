# The configure summary: every optional part of the build, on or off, and for
# a part that is off, what would turn it on. A part records itself with
# zolvek_optional_part(); the top CMakeLists prints the list at the end of
# the configure step with zolvek_print_summary().

# zolvek_optional_part(<name> <ON|OFF> "<what turns it on, e.g. the Debian package>")
function(zolvek_optional_part name state how)
  if(state)
    set(line "  ${name}: on")
  else()
    set(line "  ${name}: off (${how})")
  endif()
  set_property(GLOBAL APPEND PROPERTY ZOLVEK_SUMMARY_LINES "${line}")
endfunction()

# zolvek_auto_option(<variable> "<doc>"): a cache string AUTO (the default:
# on when what the part needs is found, looked for again at every configure),
# ON (required: the configure fails without it) or OFF.
function(zolvek_auto_option variable doc)
  set(${variable} AUTO CACHE STRING "${doc} (AUTO, ON or OFF)")
  set_property(CACHE ${variable} PROPERTY STRINGS AUTO ON OFF)
endfunction()

function(zolvek_print_summary)
  get_property(lines GLOBAL PROPERTY ZOLVEK_SUMMARY_LINES)
  list(JOIN lines "\n" text)
  message(STATUS "Optional parts of this build:\n${text}")
endfunction()

# zolvek_resolve_part(<variable> <name> <found> "<Debian packages>"): turns
# the AUTO/ON/OFF <variable> into ON or OFF for the rest of the configure
# (a normal variable over the cached choice, which stays AUTO) and records
# the part. ON without what it needs stops the configure.
function(zolvek_resolve_part variable name found packages)
  if(found)
    set(found ON)
  else()
    set(found OFF)
  endif()
  if(${variable} STREQUAL "AUTO")
    set(state ${found})
  elseif(${variable})
    if(NOT found)
      message(FATAL_ERROR "${variable}=ON, but what the ${name} need is missing: the Debian packages ${packages}")
    endif()
    set(state ON)
  else()
    set(state OFF)
  endif()
  if(state)
    set(how "")
  elseif(NOT ${variable} STREQUAL "AUTO")
    set(how "-D${variable}=${${variable}} given, AUTO turns it on where it can be built")
  else()
    set(how "needs the Debian packages ${packages}")
  endif()
  zolvek_optional_part("${name}" ${state} "${how}")
  set(${variable} ${state} PARENT_SCOPE)
endfunction()
