# The reader API OSKO_*: its exported entry points, the frame they share and their bodies.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OSKOSDKAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OSKOSDKErrorAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/_OSKOSDKFileAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/_OSKOSDKMiscAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/_OSKOSDKNotifyAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/_OSKOSDKVolumeAPI.cpp)

vnt_add_test(reader_api_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/reader_api_frame_test.cpp
  LIBS OSKOCOREAPI Threads::Threads
)
