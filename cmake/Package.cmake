# Installation (GNUInstallDirs), in three components, one per Debian package
# that packaging/build-debs makes of them:
#   programs     the programs and their manual pages           (zolvek)
#   development  libzolvek.a, its headers, CMake package
#                (zolvek::zolvek) and pkg-config file           (libzolvek-dev)
#   python       the Python module, when it is built            (python3-zolvek)
include(CMakePackageConfigHelpers)

install(TARGETS zolvek zolvek-calibrate zolvek-matrix zolvek-example-data
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
# zolvek-export, where GDAL was found, and its page.
if(TARGET zolvek-export)
  install(TARGETS zolvek-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  install(FILES docs/export.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
endif()
# zolvek-serve, where Beast and simdjson were found, its page and its systemd
# unit (installed, not enabled).
if(TARGET zolvek-serve)
  install(TARGETS zolvek-serve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  install(FILES docs/serve.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
  install(FILES packaging/zolvek-serve.service DESTINATION lib/systemd/system COMPONENT programs)
endif()
# The user's manual and the pages on what the programs read and write, with
# the programs.
install(FILES README.md LICENSE docs/reading-rules.md docs/records.md docs/failures.md docs/calibration.md
              docs/spline.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)

# The manual pages, made with their synopsis and options from the programs'
# usage sources (cmake/Usage.cmake) and installed compressed (gzip -9n, as
# Debian's policy asks); groff checks them in the tests.
zolvek_auto_option(ZOLVEK_MAN_PAGES "Build and install the manual pages")
find_program(ZOLVEK_GZIP gzip)
find_program(ZOLVEK_GROFF groff)
if(ZOLVEK_GZIP AND ZOLVEK_GROFF)
  set(ZOLVEK_MAN_FOUND ON)
else()
  set(ZOLVEK_MAN_FOUND OFF)
endif()
zolvek_resolve_part(ZOLVEK_MAN_PAGES "manual pages" ${ZOLVEK_MAN_FOUND} "gzip groff-base")
if(ZOLVEK_MAN_PAGES)
  set(programs zolvek zolvek-calibrate zolvek-matrix zolvek-example-data)
  if(TARGET zolvek-export)
    list(APPEND programs zolvek-export)
  endif()
  if(TARGET zolvek-serve)
    list(APPEND programs zolvek-serve)
  endif()
  set(pages)
  foreach(program ${programs})
    zolvek_usage_page(${program} pages)
  endforeach()
  set(pages_gz)
  foreach(roff ${pages})
    add_custom_command(OUTPUT ${roff}.gz
                       COMMAND ${ZOLVEK_GZIP} -9nkf ${roff}
                       DEPENDS ${roff}
                       VERBATIM)
    list(APPEND pages_gz ${roff}.gz)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${pages_gz})
  install(FILES ${pages_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
endif()

install(TARGETS zolvek_library EXPORT zolvekTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/zolvek/zolvek.h include/zolvek/window.h ${PROJECT_BINARY_DIR}/include/zolvek/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zolvek COMPONENT development)
install(FILES docs/library.md docs/install.md LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)

# The CMake package: zolvek::zolvek links LAPACK::LAPACK, which the package
# finds on the consumer's machine (its LAPACK and BLAS, by the consumer's
# compiler), whatever the programs here were linked with.
set(ZOLVEK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zolvek)
install(EXPORT zolvekTargets NAMESPACE zolvek:: DESTINATION ${ZOLVEK_CMAKE_DIR} COMPONENT development)
# libzolvek.a never links GDAL: model files that need it are read through
# the plug-in installed with the programs.
set(ZOLVEK_PC_REQUIRES "lapack blas")
configure_package_config_file(cmake/zolvekConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/zolvekConfig.cmake
                              INSTALL_DESTINATION ${ZOLVEK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zolvekConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zolvekConfig.cmake
              ${PROJECT_BINARY_DIR}/zolvekConfigVersion.cmake
        DESTINATION ${ZOLVEK_CMAKE_DIR} COMPONENT development)

# pkg-config, with the prefix relative to the file's own folder, so that the
# file holds wherever the tree is installed or unpacked.
file(RELATIVE_PATH ZOLVEK_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ZOLVEK_PC_PREFIX "${ZOLVEK_PC_PREFIX}")
configure_file(cmake/zolvek.pc.in ${PROJECT_BINARY_DIR}/zolvek.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zolvek.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

# The Debian packages' Maintainer field.
set(ZOLVEK_MAINTAINER "zolvek developers <developers@zolvek.org>"
    CACHE STRING "The Maintainer field of the Debian packages")
configure_file(packaging/settings.in ${PROJECT_BINARY_DIR}/packaging/settings @ONLY)

# The pages are installed flat: an installation of every component has their
# links mended for its one doc folder (packaging/build-debs mends them for
# each package's folder).
install(CODE "execute_process(COMMAND ${PROJECT_SOURCE_DIR}/packaging/mend-doc-links
                                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\"
                              COMMAND_ERROR_IS_FATAL ANY)")
