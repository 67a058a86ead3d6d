# oskowriteruserdata: the writer API's user-data file, and the folder and file functions of the
# user-data and general areas.
add_library(oskowriteruserdata OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/UserDataFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserDataWriter.cpp
)
target_include_directories(oskowriteruserdata PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(oskowriteruserdata PUBLIC oskowriter_errors oskowriterbase oskowritervolume nalokqeuserdata)
target_include_directories(oskowriteruserdata PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include
  $<TARGET_PROPERTY:platform_disc,INTERFACE_INCLUDE_DIRECTORIES>)
set_target_properties(oskowriteruserdata PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC oskowriteruserdata)

vnt_add_test(oskowriteruserdata_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/userdata_writer_test.cpp
  LIBS OSKOCOREAPI metalib_testing platform_sys_testing
)
target_include_directories(oskowriteruserdata_tests PRIVATE $<TARGET_PROPERTY:rvudf_emu,INTERFACE_INCLUDE_DIRECTORIES>)
