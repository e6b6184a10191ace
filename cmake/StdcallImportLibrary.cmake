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
# Run with cmake -P and: NM, DLLTOOL, DEF (the undecorated .def), OBJECTS
# (a ;-list), DLL_NAME, WORK_DEF (the decorated .def to write), OUTPUT.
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

execute_process(COMMAND ${DLLTOOL} --kill-at -d ${WORK_DEF} -D ${DLL_NAME} -l ${OUTPUT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not write ${OUTPUT}")
endif()
