# The club server runs where there is no display: neither the program nor any
# library it loads may be Qt Widgets (any Qt6...Widgets module) or the UI toolkit.
#   cmake -DPROGRAMMA=<saettix-server> -P dipendenze_server.cmake
# `readelf -d` gives the program's own NEEDED entries; `ldd` follows them through
# every library it loads.
cmake_minimum_required(VERSION 3.25)
if(NOT PROGRAMMA OR NOT EXISTS "${PROGRAMMA}")
  message(FATAL_ERROR "PROGRAMMA non trovato: '${PROGRAMMA}'")
endif()
set(vietate "^(libQt6[A-Za-z]*Widgets|libsaettix_toolkit)\\.so")

execute_process(COMMAND readelf -d "${PROGRAMMA}" RESULT_VARIABLE esito OUTPUT_VARIABLE sezione
  ERROR_VARIABLE errori)
if(NOT esito EQUAL 0)
  message(FATAL_ERROR "readelf -d non riuscito (${esito}): ${errori}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" righe "${sezione}")
set(dirette "")
foreach(riga IN LISTS righe)
  string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" nome "${riga}")
  list(APPEND dirette "${nome}")
endforeach()

execute_process(COMMAND ldd "${PROGRAMMA}" RESULT_VARIABLE esito OUTPUT_VARIABLE elenco
  ERROR_VARIABLE errori)
if(NOT esito EQUAL 0)
  message(FATAL_ERROR "ldd non riuscito (${esito}): ${errori}")
endif()
string(REPLACE "\n" ";" righe "${elenco}")
set(caricate "")
set(mancanti "")
foreach(riga IN LISTS righe)
  string(STRIP "${riga}" riga)
  if(riga MATCHES "^([^ ]+) => not found")
    list(APPEND mancanti "${CMAKE_MATCH_1}")
  elseif(riga MATCHES "^([^ ]+) => ")
    list(APPEND caricate "${CMAKE_MATCH_1}")
  endif()
endforeach()

# Both lists must be read, or an empty one would pass.
foreach(lista dirette caricate)
  if(NOT "libQt6Core.so.6" IN_LIST ${lista})
    message(FATAL_ERROR "libQt6Core.so.6 assente da '${lista}': uscita non letta\n${sezione}\n${elenco}")
  endif()
endforeach()
if(mancanti)
  message(FATAL_ERROR "Librerie non trovate: ${mancanti}")
endif()

set(trovate "")
foreach(nome IN LISTS dirette caricate)
  if(nome MATCHES "${vietate}")
    list(APPEND trovate "${nome}")
  endif()
endforeach()
list(REMOVE_DUPLICATES trovate)
if(trovate)
  message(FATAL_ERROR "${PROGRAMMA} carica librerie d'interfaccia: ${trovate}\n${elenco}")
endif()
list(LENGTH caricate quante)
message(STATUS "${quante} librerie caricate, nessuna d'interfaccia: ${dirette}")
