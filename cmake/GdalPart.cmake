# zolvek_gdal_part(<variable> <name> "<doc>"): an optional part that needs
# GDAL's development files: the AUTO/ON/OFF option, GDAL looked for unless
# the part is off, and the part resolved and recorded in the summary. A
# macro, so that GDAL's targets and the resolved variable are the caller's.
macro(zolvek_gdal_part variable name doc)
  zolvek_auto_option(${variable} "${doc}")
  if(NOT ${variable} STREQUAL "OFF")
    find_package(GDAL CONFIG QUIET)
  endif()
  zolvek_resolve_part(${variable} ${name} "${GDAL_FOUND}" libgdal-dev)
endmacro()
