# Writes <build>/generato/saettix_versione.h from the project's VERSION, the one
# source of the version: the module, the Windows resource and the host tests
# include it. The build number is MMmmpp00 (4.0.3 -> 4000300).
math(EXPR SAETTIX_NUMERO_BUILD
  "${PROJECT_VERSION_MAJOR} * 1000000 + ${PROJECT_VERSION_MINOR} * 10000 + ${PROJECT_VERSION_PATCH} * 100")
set(SAETTIX_CARTELLA_GENERATI ${CMAKE_BINARY_DIR}/generato)
configure_file(${CMAKE_CURRENT_LIST_DIR}/saettix_versione.h.in ${SAETTIX_CARTELLA_GENERATI}/saettix_versione.h @ONLY)
