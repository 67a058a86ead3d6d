# The opened volume and the volume manager, opening files, the capacity functions, and the clip
# reader's entry points.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FileStructureManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileOpen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeCapacity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Reader/ClipReaderStub.cpp)

vnt_add_test(volume_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/volume_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/volume_files_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/capacity_driver_test.cpp
  LIBS OSKOCOREAPI
)
