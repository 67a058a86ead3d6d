# The opened volume and the volume manager, opening files, the capacity functions, and the clip
# reader's entry points.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FileStructureManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileOpen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeCapacity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Reader/ClipReaderStub.cpp)
