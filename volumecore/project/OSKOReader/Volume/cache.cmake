# The volume metadata cache, the non-real-time file service and the virtual file reader.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/VolumeMetadataCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NRTFileSerializeManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Reader/VirtualFileReader.cpp
)

vnt_add_test(cache_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/cache_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Reader/tests/vfr_test.cpp
  LIBS OSKOCOREAPI
)
