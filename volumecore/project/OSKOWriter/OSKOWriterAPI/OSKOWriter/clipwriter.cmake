# clipwriter: OSKOWriter::ClipWriter, the public facade over the clip writer's engine.
add_library(clipwriter OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ClipWriter.cpp
)
target_include_directories(clipwriter PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_include_directories(clipwriter PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
target_link_libraries(clipwriter PUBLIC oskowriterbase oskowriter_errors clipwriterimpl)
set_target_properties(clipwriter PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC clipwriter)
