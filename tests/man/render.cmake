# cmake -DGROFF=... -DPAGE=... -P render.cmake: fails on any groff warning or
# a missing section.
execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${PAGE}
                RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "${PAGE}: groff status ${status}:\n${warnings}")
endif()
file(READ ${PAGE} text)
foreach(section NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO")
  string(FIND "${text}" "\n.SH ${section}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE}: no section ${section}")
  endif()
endforeach()
string(FIND "${text}" "@" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "${PAGE}: a placeholder left unfilled")
endif()
