# The native plug-ins, one folder plugins/<nome> each, and the name of the
# registration function each exports (file_selector: SxFileSelectorPluginRegister).
# Read by the Linux build (plugins/, host/, tests/plugins) and by host/windows.
set(SAETTIX_PLUGINS file_selector secure_storage permissions printing share pdf_viewer url_launcher)

function(saettix_funzione_registrazione nome risultato)
  string(REPLACE "_" ";" parti ${nome})
  set(funzione Sx)
  foreach(parte ${parti})
    string(SUBSTRING ${parte} 0 1 iniziale)
    string(SUBSTRING ${parte} 1 -1 resto)
    string(TOUPPER ${iniziale} iniziale)
    string(APPEND funzione ${iniziale}${resto})
  endforeach()
  set(${risultato} ${funzione}PluginRegister PARENT_SCOPE)
endfunction()
