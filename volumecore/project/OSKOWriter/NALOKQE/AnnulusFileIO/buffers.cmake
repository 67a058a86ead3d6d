# annulusbuffers: byte and body buffers, annulus records and thread data of the annulus file layer,
# and the growable FileBufferBase.
add_library(annulusbuffers OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/BlockPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Buffers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CopyCount.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileBufferBase.cpp
)
# Headers are included as <AnnulusFileIO/...>.
target_include_directories(annulusbuffers PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
# The pool's lock is one the fork handlers take.
target_include_directories(annulusbuffers PRIVATE $<TARGET_PROPERTY:platform_disc,INTERFACE_INCLUDE_DIRECTORIES>)
if(VNT_COUNT_COPIES)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/CopyCount.cpp PROPERTIES COMPILE_DEFINITIONS VNT_COUNT_COPIES
                                                                            SKIP_UNITY_BUILD_INCLUSION ON)
endif()
target_link_libraries(OSKOCOREAPI PUBLIC annulusbuffers)

vnt_add_test(annulusbuffers_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/buffers_test.cpp
  LIBS OSKOCOREAPI
)
