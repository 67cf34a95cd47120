# Installation (GNUInstallDirs): the programs, their manual pages, the
# example data generator, the library libzolvek.a with its headers, its CMake
# package (zolvek::zolvek) and a pkg-config file; and the Debian package made
# from it by `cpack -G DEB`.
include(CMakePackageConfigHelpers)

install(TARGETS zolvek zolvek-calibrate zolvek-matrix zolvek-example-data
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# zolvek-export, where GDAL was found.
if(TARGET zolvek-export)
  install(TARGETS zolvek-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The manual pages, made with their synopsis and options from the programs'
# usage sources (cmake/Usage.cmake) and installed compressed (gzip -9n, as
# Debian's policy asks).
find_program(ZOLVEK_GZIP gzip REQUIRED)
set(ZOLVEK_MAN_PROGRAMS zolvek zolvek-calibrate zolvek-matrix zolvek-example-data)
if(TARGET zolvek-export)
  list(APPEND ZOLVEK_MAN_PROGRAMS zolvek-export)
endif()
set(ZOLVEK_MAN_ROFF)
foreach(program ${ZOLVEK_MAN_PROGRAMS})
  zolvek_usage_page(${program} ZOLVEK_MAN_ROFF)
endforeach()
set(ZOLVEK_MAN_GZ)
foreach(roff ${ZOLVEK_MAN_ROFF})
  add_custom_command(OUTPUT ${roff}.gz
                     COMMAND ${ZOLVEK_GZIP} -9nkf ${roff}
                     DEPENDS ${roff}
                     VERBATIM)
  list(APPEND ZOLVEK_MAN_GZ ${roff}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${ZOLVEK_MAN_GZ})
install(FILES ${ZOLVEK_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/library.md docs/install.md docs/export.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(TARGETS zolvek_library zolvek_lapack EXPORT zolvekTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/zolvek/zolvek.h ${PROJECT_BINARY_DIR}/include/zolvek/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zolvek)

set(ZOLVEK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zolvek)
install(EXPORT zolvekTargets NAMESPACE zolvek:: DESTINATION ${ZOLVEK_CMAKE_DIR})
get_property(ZOLVEK_LAPACK_STATIC GLOBAL PROPERTY ZOLVEK_LAPACK_STATIC)
get_property(ZOLVEK_LAPACK_LINK GLOBAL PROPERTY ZOLVEK_LAPACK_LINK)
configure_package_config_file(cmake/zolvekConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/zolvekConfig.cmake
                              INSTALL_DESTINATION ${ZOLVEK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zolvekConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zolvekConfig.cmake
              ${PROJECT_BINARY_DIR}/zolvekConfigVersion.cmake
        DESTINATION ${ZOLVEK_CMAKE_DIR})

# pkg-config: the archive, then LAPACK as the library was built against it
# (the static archives by path, or the shared libraries by name).
if(ZOLVEK_LAPACK_STATIC)
  list(JOIN ZOLVEK_LAPACK_LINK " " ZOLVEK_PC_LAPACK)
  string(REPLACE " m" " -lm" ZOLVEK_PC_LAPACK "${ZOLVEK_PC_LAPACK}")
else()
  set(ZOLVEK_PC_LAPACK "-llapack -lblas")
endif()
# The prefix relative to the file's own folder, so that the file holds
# wherever the tree is installed or unpacked.
file(RELATIVE_PATH ZOLVEK_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ZOLVEK_PC_PREFIX "${ZOLVEK_PC_PREFIX}")
configure_file(cmake/zolvek.pc.in ${PROJECT_BINARY_DIR}/zolvek.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zolvek.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Debian package: everything above under /usr. The programs link LAPACK
# and the C++ run-time in (release build), so shlibdeps finds little beyond
# libc; the library's consumers link LAPACK, BLAS and the Fortran run-time
# from Debian's development packages, which the package recommends.
set(ZOLVEK_MAINTAINER "zolvek developers <zolvek@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME zolvek)
set(CPACK_PACKAGE_VENDOR zolvek)
set(CPACK_PACKAGE_CONTACT "${ZOLVEK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "point queries on a gridded surface, by an interpolating spline")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "zolvek loads a 560 x 160 grid, fits an interpolating tensor-product spline"
    "surface of order 3 x 3 through it and answers point queries from a file."
    "The package holds the programs zolvek, zolvek-calibrate and zolvek-matrix,"
    "their manual pages, an example data generator, and the C++ library"
    "libzolvek.a with its header, CMake package and pkg-config file, and,"
    "where it was built, the Python module zolvek.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(ZOLVEK_LAPACK_STATIC)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "liblapack-dev, libblas-dev, libgfortran-12-dev")
else()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "liblapack-dev, libblas-dev")
endif()
# The Python module needs NumPy for every call.
if(ZOLVEK_PYTHON)
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", python3-numpy")
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
