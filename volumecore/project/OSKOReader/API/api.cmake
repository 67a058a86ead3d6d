# The reader API OSKO_*: its exported entry points, the frame they share and their bodies.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OSKOSDKAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OSKOSDKErrorAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/_OSKOSDKFileAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/_OSKOSDKMiscAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/_OSKOSDKNotifyAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/_OSKOSDKVolumeAPI.cpp)
