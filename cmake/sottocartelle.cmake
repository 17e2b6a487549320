# saettix_sottocartelle(): adds every sub-folder of the current source folder
# that holds a CMakeLists.txt, in name order.
function(saettix_sottocartelle)
  file(GLOB voci LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(voce ${voci})
    if(IS_DIRECTORY ${voce} AND EXISTS ${voce}/CMakeLists.txt)
      add_subdirectory(${voce})
    endif()
  endforeach()
endfunction()
