# The Python module zolvek (python/): with ZOLVEK_PYTHON=AUTO, on when
# Python's headers, NumPy and pybind11 are found, looked for at every
# configure. Debian's interpreter is the one whose packages hold them, unless
# -DPython3_EXECUTABLE names another.
zolvek_auto_option(ZOLVEK_PYTHON "Build the Python module")
if(NOT ZOLVEK_PYTHON STREQUAL "OFF")
  if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3)
  endif()
  find_package(Python3 COMPONENTS Interpreter Development.Module NumPy QUIET)
  find_package(pybind11 CONFIG QUIET)
endif()
if(Python3_FOUND AND pybind11_FOUND)
  set(ZOLVEK_PYTHON_FOUND ON)
else()
  set(ZOLVEK_PYTHON_FOUND OFF)
endif()
zolvek_resolve_part(ZOLVEK_PYTHON "Python module" ${ZOLVEK_PYTHON_FOUND}
                    "python3-dev python3-numpy python3-pybind11")
if(ZOLVEK_PYTHON)
  add_subdirectory(python)
endif()
