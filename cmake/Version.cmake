# The library's version as the code and the Windows resource see it, all
# from project(VERSION) in the top CMakeLists.txt, the one place it is set:
# the public header tlmpu/version.h is generated into the build tree and
# installed beside tlmpu.h.
set(TLMPU_VERSION_MAJOR "${PROJECT_VERSION_MAJOR}")
set(TLMPU_VERSION_MINOR "${PROJECT_VERSION_MINOR}")
set(TLMPU_VERSION_PATCH "${PROJECT_VERSION_PATCH}")
if(TLMPU_VERSION_MINOR STREQUAL "")
  set(TLMPU_VERSION_MINOR 0)
endif()
if(TLMPU_VERSION_PATCH STREQUAL "")
  set(TLMPU_VERSION_PATCH 0)
endif()
# The module version packs major and minor into one number, a byte each.
if(TLMPU_VERSION_MAJOR GREATER 255 OR TLMPU_VERSION_MINOR GREATER 255)
  message(FATAL_ERROR "the module version holds major and minor in a byte each: ${PROJECT_VERSION}")
endif()
set(TLMPU_FILE_VERSION "${TLMPU_VERSION_MAJOR}.${TLMPU_VERSION_MINOR}.${TLMPU_VERSION_PATCH}.0")
math(EXPR TLMPU_MODULE_VERSION "${TLMPU_VERSION_MAJOR} * 256 + ${TLMPU_VERSION_MINOR}")

set(TLMPU_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${TLMPU_GENERATED_INCLUDE_DIR}/tlmpu/version.h @ONLY)
