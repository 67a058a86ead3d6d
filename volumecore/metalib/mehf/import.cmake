# import part of the header and footer library: partition packs, header metadata, index table
# segments and general metadata of incoming files, the import facades and the recordability judgement.
add_library(mehfimport OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/mehf_imp_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_imp.cpp
)
target_include_directories(mehfimport PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(mehfimport PUBLIC metacommon)
target_link_libraries(OSKOCOREAPI PUBLIC mehfimport)
