# Rewrites a DLL's import library so that __stdcall callers link against it.
#
# The DLL exports its functions undecorated (the .def file and --kill-at),
# and the linker then writes an import library whose symbols are
# undecorated too, which no caller compiled against the __stdcall
# declarations can resolve ("puClose@4"). This script takes each export's
# argument size from the decorated symbol in the DLL's own objects and has
# dlltool write an import library that maps "_puClose@4" to the export
# "puClose".
#
# Two libraries are written from the same decorated .def: OUTPUT for MinGW
# (libtlmpu.dll.a) and MSVC_OUTPUT for the Visual C++ linker (tlmpu.lib).
# The second one's members are marked as safe for SAFESEH images (the
# "@feat.00" symbol): they hold only import thunks and tables, no exception
# handlers, and unmarked objects are refused by a linker run with /SAFESEH,
# which Visual Studio's 32-bit projects use by default.
#
# Run with cmake -P and: NM, DLLTOOL, AR, OBJCOPY, DEF (the undecorated
# .def), OBJECTS (a ;-list), DLL_NAME, WORK_DEF (the decorated .def to
# write), OUTPUT, MSVC_OUTPUT.
execute_process(COMMAND ${NM} -g --defined-only ${OBJECTS}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on the DLL's objects")
endif()

file(STRINGS ${DEF} lines)
set(decorated "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([ \t]+)([A-Za-z_][A-Za-z_0-9]*)(.*)$")
    set(name ${CMAKE_MATCH_2})
    set(indent ${CMAKE_MATCH_1})
    set(rest ${CMAKE_MATCH_3})
    if(symbols MATCHES " T _${name}@([0-9]+)")
      set(line "${indent}${name}@${CMAKE_MATCH_1}${rest}")
    else()
      message(FATAL_ERROR "export ${name} of ${DEF} has no __stdcall definition in the objects")
    endif()
  endif()
  string(APPEND decorated "${line}\n")
endforeach()
file(WRITE ${WORK_DEF} "${decorated}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed: ${command}")
  endif()
endfunction()

# dlltool names the library's internal symbols after the output path, so it
# is given the bare file name: no build path ends up inside the archive.
function(write_import_library output)
  get_filename_component(directory ${output} DIRECTORY)
  get_filename_component(name ${output} NAME)
  file(REMOVE ${output})
  execute_process(COMMAND ${DLLTOOL} --kill-at -d ${WORK_DEF} -D ${DLL_NAME} -l ${name}
                  WORKING_DIRECTORY ${directory} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${DLLTOOL} could not write ${output}")
  endif()
endfunction()

write_import_library(${OUTPUT})

write_import_library(${MSVC_OUTPUT})
set(members_dir ${MSVC_OUTPUT}.members)
file(REMOVE_RECURSE ${members_dir})
file(MAKE_DIRECTORY ${members_dir})
execute_process(COMMAND ${AR} t ${MSVC_OUTPUT} OUTPUT_VARIABLE members RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${AR} could not list ${MSVC_OUTPUT}")
endif()
string(REGEX REPLACE "\n$" "" members "${members}")
string(REPLACE "\n" ";" members "${members}")
run(${AR} x ${MSVC_OUTPUT} --output ${members_dir})
foreach(member IN LISTS members)
  run(${OBJCOPY} --add-symbol @feat.00=0x1,local ${members_dir}/${member})
endforeach()
# Rebuilt in the original member order, with a fresh symbol index.
file(REMOVE ${MSVC_OUTPUT})
get_filename_component(msvc_name ${MSVC_OUTPUT} NAME)
execute_process(COMMAND ${AR} rcs ../${msvc_name} ${members}
                WORKING_DIRECTORY ${members_dir} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${AR} could not write ${MSVC_OUTPUT}")
endif()
file(REMOVE_RECURSE ${members_dir})
