# The volume metadata cache, the non-real-time file service and the virtual file reader.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/VolumeMetadataCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NRTFileSerializeManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Reader/VirtualFileReader.cpp
)
