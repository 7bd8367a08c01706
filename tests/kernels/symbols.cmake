# cmake -DNM=<nm> -DFILE=<library> -DPRESENT=<names> -DABSENT=<names> -P symbols.cmake
# Fails unless every PRESENT name is in the library's symbol table and no
# ABSENT one is. A PRESENT name also proves the table was there to read.
execute_process(COMMAND ${NM} -C ${FILE} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${FILE}")
endif()
foreach(name IN LISTS PRESENT)
  if(NOT table MATCHES "[^A-Za-z0-9_]${name}\\(")
    message(FATAL_ERROR "${FILE} lacks ${name}")
  endif()
endforeach()
foreach(name IN LISTS ABSENT)
  if(table MATCHES "[^A-Za-z0-9_]${name}\\(")
    message(FATAL_ERROR "${FILE} contains ${name}")
  endif()
endforeach()
# One line per list, its names apart, so the log reads at a glance.
list(JOIN PRESENT ", " present)
list(JOIN ABSENT ", " absent)
message(STATUS "${FILE}\n   has: ${present}\n   lacks: ${absent}")
