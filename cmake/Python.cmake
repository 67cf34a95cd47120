# The Python module zolvek (python/): on when Python's headers, NumPy and
# pybind11 are found. Debian's interpreter is the one whose packages hold
# them, unless -DPython3_EXECUTABLE names another.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module NumPy QUIET)
find_package(pybind11 CONFIG QUIET)
if(Python3_FOUND AND pybind11_FOUND)
  set(ZOLVEK_PYTHON_FOUND ON)
else()
  set(ZOLVEK_PYTHON_FOUND OFF)
endif()
option(ZOLVEK_PYTHON "Build the Python module (needs python3-dev, python3-numpy, python3-pybind11)"
       ${ZOLVEK_PYTHON_FOUND})
if(ZOLVEK_PYTHON)
  find_package(Python3 COMPONENTS Interpreter Development.Module NumPy REQUIRED)
  find_package(pybind11 CONFIG REQUIRED)
  add_subdirectory(python)
endif()
