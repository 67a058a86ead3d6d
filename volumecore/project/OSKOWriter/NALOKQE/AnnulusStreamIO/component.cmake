# componentstreamio: the stream writer of a component's audio file.
add_library(componentstreamio OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ComponentStreamWriter.cpp
)
target_link_libraries(componentstreamio PUBLIC annulusstreamio annuluscomponent nalokqecomponent)
target_include_directories(componentstreamio PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Common
  ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(componentstreamio PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC componentstreamio)
