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

function(zolvek_print_summary)
  get_property(lines GLOBAL PROPERTY ZOLVEK_SUMMARY_LINES)
  list(JOIN lines "\n" text)
  message(STATUS "Optional parts of this build:\n${text}")
endfunction()
