# kqeumid: clip and body UMIDs of a recording.
add_library(kqeumid OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/UmidGenerator.cpp
)
# Headers are included as <NALOKQE/...>.
target_include_directories(kqeumid PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kqeumid PUBLIC nalokqecommon hdrftrmod)
set_target_properties(kqeumid PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC kqeumid)

# The metadata libraries start once per process with their own arena: an executable of its own.
vnt_add_test(kqeumid_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/umid_generator_test.cpp
  LIBS OSKOCOREAPI metalib_testing
)
