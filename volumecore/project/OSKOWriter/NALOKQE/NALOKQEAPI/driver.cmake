# nalodriver: the recording driver and its edit-unit source interface.
add_library(nalodriver OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/NALODriver2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NALODriver2Impl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NALODriver2Types.cpp
)
# Headers are included as <NALOKQEAPI/...>.
target_include_directories(nalodriver PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nalodriver PUBLIC nalokqecommon nalokqetables nalokqepicture nrtfilecore hdrftrmod
  annulusbuffers annulusvolume annulusstreamio annulusvideo volumemanager nalokqechecker)
target_include_directories(nalodriver PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(nalodriver PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC nalodriver)

vnt_add_test(nalodriver_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/driver_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)
