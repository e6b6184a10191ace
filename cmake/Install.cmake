# What `cmake --install` puts in place, and how other projects find it.
#
#   include/tlmpu/    tlmpu.h and the generated version.h
#   bin/              tlmpu.dll (Windows); the tlmpu tool, once tools/ builds it
#   lib/              libtlmpu.so with its soname (Linux) and the simulated
#                     Windows it links (libtlmpu_winsim.so, the stand-in for
#                     the system DLLs, found beside it through RUNPATH);
#                     libtlmpu.dll.a and tlmpu.lib (Windows)
#   lib/cmake/tlmpu/  find_package(tlmpu) gives tlmpu::tlmpu, with a version file
#   lib/pkgconfig/    tlmpu.pc
#   share/doc/tlmpu/  README.md, CHANGELOG.md and docs/*.md (the tool's
#                     help and messages point here)
#   share/tlmpu/machines/   the example machine files (examples/machines/),
#                     Linux only, as are the two below
#   share/man/man1/   tlmpu.1, the tool's manual page (from docs/tlmpu.1.in)
#   share/bash-completion/completions/tlmpu   the tool's bash completion
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TLMPU_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tlmpu)
# Where the installed programs and libraries look for the libraries they
# need, relative to themselves so the installed tree can be moved.
file(RELATIVE_PATH TLMPU_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})

if(WIN32)
  # The PE image version too.
  set_target_properties(tlmpu PROPERTIES VERSION ${PROJECT_VERSION})
else()
  set_target_properties(tlmpu PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${TLMPU_VERSION_MAJOR}
    INSTALL_RPATH $ORIGIN)
endif()

install(TARGETS tlmpu
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tlmpu/tlmpu.h ${TLMPU_GENERATED_INCLUDE_DIR}/tlmpu/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tlmpu)
if(WIN32)
  # The import library for the Visual C++ linker, written beside libtlmpu.dll.a.
  install(FILES $<TARGET_LINKER_FILE_DIR:tlmpu>/tlmpu.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
else()
  install(TARGETS tlmpu_winsim LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# The command-line tool (tools/, target tlmpu_cli, output name tlmpu).
if(TARGET tlmpu_cli)
  if(NOT WIN32)
    set_target_properties(tlmpu_cli PROPERTIES INSTALL_RPATH $ORIGIN/${TLMPU_BIN_TO_LIB})
  endif()
  install(TARGETS tlmpu_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # What its help and messages point to (tools/tlmpu/installed_files.h).
  file(GLOB TLMPU_DOCS ${PROJECT_SOURCE_DIR}/docs/*.md)
  install(FILES ${TLMPU_DOCS} ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(NOT WIN32)
    # The simulated machine's files, the manual page and the shell completion
    # serve the Linux tool; tlmpu.exe runs on the real machine.
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/machines/
      DESTINATION ${CMAKE_INSTALL_DATADIR}/tlmpu/machines FILES_MATCHING PATTERN "*.json")
    install(FILES ${PROJECT_BINARY_DIR}/tlmpu.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/tools/tlmpu/completion/tlmpu.bash
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tlmpu)
  endif()
endif()

# The package's target is written out rather than exported: the library's
# link to the simulated Windows is its own business, not its callers', and
# Visual C++ callers are given tlmpu.lib, MinGW callers libtlmpu.dll.a.
# Paths are filled in now, the built library's file names by file(GENERATE).
if(WIN32)
  set(TLMPU_CONFIG_LIBRARY [[
  set_target_properties(tlmpu::tlmpu PROPERTIES
    IMPORTED_LOCATION "${PACKAGE_PREFIX_DIR}/@CMAKE_INSTALL_BINDIR@/$<TARGET_FILE_NAME:tlmpu>")
  if(MSVC)
    set_target_properties(tlmpu::tlmpu PROPERTIES
      IMPORTED_IMPLIB "${PACKAGE_PREFIX_DIR}/@CMAKE_INSTALL_LIBDIR@/tlmpu.lib")
  else()
    set_target_properties(tlmpu::tlmpu PROPERTIES
      IMPORTED_IMPLIB "${PACKAGE_PREFIX_DIR}/@CMAKE_INSTALL_LIBDIR@/$<TARGET_LINKER_FILE_NAME:tlmpu>")
  endif()]])
else()
  set(TLMPU_CONFIG_LIBRARY [[
  set_target_properties(tlmpu::tlmpu PROPERTIES
    IMPORTED_LOCATION "${PACKAGE_PREFIX_DIR}/@CMAKE_INSTALL_LIBDIR@/$<TARGET_FILE_NAME:tlmpu>"
    IMPORTED_SONAME "$<TARGET_SONAME_FILE_NAME:tlmpu>")]])
endif()
string(CONFIGURE "${TLMPU_CONFIG_LIBRARY}" TLMPU_CONFIG_LIBRARY @ONLY)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tlmpuConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tlmpuConfig.cmake.in INSTALL_DESTINATION ${TLMPU_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/tlmpuConfig.cmake INPUT ${PROJECT_BINARY_DIR}/tlmpuConfig.cmake.in)
# Any 1.x satisfies a request for 1.y with y up to x: the exports and their
# codes only grow within a major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tlmpuConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tlmpuConfig.cmake ${PROJECT_BINARY_DIR}/tlmpuConfigVersion.cmake
  DESTINATION ${TLMPU_CMAKE_DIR})

# tlmpu.pc names its prefix relative to its own folder, so the installed
# tree (or the unpacked Windows archive) works wherever it lies.
file(RELATIVE_PATH TLMPU_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TLMPU_PC_TO_PREFIX "${TLMPU_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tlmpu.pc.in ${PROJECT_BINARY_DIR}/tlmpu.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tlmpu.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
