# camera part of the header and footer library: camera and lens acquisition metadata.
add_library(mehfcamera OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/mxf_camera.cpp
)
target_include_directories(mehfcamera PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(mehfcamera PUBLIC metacommon)
target_link_libraries(OSKOCOREAPI PUBLIC mehfcamera)

vnt_add_test(mehfcamera_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/mxf_camera_test.cpp
  LIBS OSKOCOREAPI
)
