# annulusvolume: the disc volume object and the unallocated-space manager of the annulus file layer.
add_library(annulusvolume OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/RVFSFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RVFSVolume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/USBManager.cpp
)
# Headers are included as <AnnulusFileIO/...>.
target_include_directories(annulusvolume PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
# The common layer's headers (path helpers, logger) and the writer's common log macros.
target_include_directories(annulusvolume PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include ${CMAKE_CURRENT_LIST_DIR}/../Common
  $<TARGET_PROPERTY:platform_disc,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(annulusvolume PUBLIC nalokqetables)
set_target_properties(annulusvolume PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC annulusvolume)

vnt_add_test(annulusvolume_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/volume_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/disc_access_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/usb_manager_test.cpp
  LIBS OSKOCOREAPI platform_sys_testing Threads::Threads
)
# The free-space tests run vnt_disc and read the emulated driver's own counts.
target_compile_definitions(annulusvolume_tests PRIVATE VNT_DISC_PATH="$<TARGET_FILE:vnt_disc>")
target_include_directories(annulusvolume_tests PRIVATE $<TARGET_PROPERTY:rvudf_emu,INTERFACE_INCLUDE_DIRECTORIES>)
add_dependencies(annulusvolume_tests vnt_disc)
