# cmake -DNM=... -DOBJCOPY=... -DINPUT=<archive> -DOUTPUT=<archive> -DPREFIX=<prefix> -P
# BlstRename.cmake: OUTPUT is INPUT with every global symbol it defines renamed PREFIX<name>,
# references between its members included. blst refers to nothing outside itself but the GOT,
# which is left alone because only defined symbols are renamed.
execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${INPUT}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${INPUT} failed")
endif()
string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_]* [A-Za-z] " entries "${listing}")
set(renames "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\n?([A-Za-z0-9_]+) .*" "\\1" name "${entry}")
  string(APPEND renames "${name} ${PREFIX}${name}\n")
endforeach()
if(renames STREQUAL "")
  message(FATAL_ERROR "${INPUT} defines no global symbol")
endif()
file(WRITE ${OUTPUT}.renames "${renames}")
execute_process(COMMAND ${OBJCOPY} --redefine-syms=${OUTPUT}.renames ${INPUT} ${OUTPUT}.partial
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJCOPY} ${INPUT} failed")
endif()
file(RENAME ${OUTPUT}.partial ${OUTPUT})
