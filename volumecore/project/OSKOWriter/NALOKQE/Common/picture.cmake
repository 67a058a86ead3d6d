# nalokqepicture: the process-wide picture manager of a recording.
add_library(nalokqepicture OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/PictureManager.cpp
)
target_link_libraries(nalokqepicture PUBLIC nalokqecommon kqethread)
# The MPEG-2 picture analysis and the fill helpers come from the stream writers' headers; their
# objects are linked into the same library.
target_include_directories(nalokqepicture PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../AnnulusStreamIO/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(nalokqepicture PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC nalokqepicture)

vnt_add_test(nalokqepicture_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/picture_manager_test.cpp
  LIBS OSKOCOREAPI Threads::Threads
)
