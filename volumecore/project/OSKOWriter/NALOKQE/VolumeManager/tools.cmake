# vnt_volume: the volume manager's test tool, and its end-to-end test on emulated volumes. Its
# commands are objects of their own, which the damaged-volume suites also run in their own process.
add_library(vnt_volume_commands OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_volume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_volume_component.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_volume_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_volume_init.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_volume_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_volume_userdata.cpp
)
target_link_libraries(vnt_volume_commands PUBLIC OSKOCOREAPI)
# The emulated driver's own check, which the library installs as the process's driver.
target_include_directories(vnt_volume_commands PUBLIC ${CMAKE_CURRENT_LIST_DIR}/tools
  $<TARGET_PROPERTY:rvudf_emu,INTERFACE_INCLUDE_DIRECTORIES>)
add_executable(vnt_volume ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_volume_main.cpp)
target_link_libraries(vnt_volume PRIVATE vnt_volume_commands)

vnt_add_test(vnt_volume_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/vnt_volume_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/vnt_volume_userdata_test.cpp
  LIBS OSKOCOREAPI vnt_volume_commands
  SHARDS 8 COST 90
)
target_compile_definitions(vnt_volume_tests PRIVATE VNT_VOLUME="$<TARGET_FILE:vnt_volume>"
                                                    RVUDFCTL="$<TARGET_FILE:rvudfctl>"
                                                    VNT_RVXML="$<TARGET_FILE:vnt_rvxml>")
add_dependencies(vnt_volume_tests vnt_volume rvudfctl vnt_rvxml)
# The emulated-volume fixture of the disc access tests.
target_include_directories(vnt_volume_tests PRIVATE $<TARGET_PROPERTY:rvudf_emu,INTERFACE_INCLUDE_DIRECTORIES>
  ${CMAKE_CURRENT_LIST_DIR}/../AnnulusFileIO/include)

# A master volume that every CTest test of the executable copies (tests/volume_master.h), made once
# per run by a fixture test (the executable's *Master.* test, which the others leave out) in the
# build tree, and removed after them: the shards do not each record their own.
function(vnt_volume_master_fixture executable)
  if(NOT VNT_CTEST_PER_EXECUTABLE)
    return()
  endif()
  set(master ${CMAKE_CURRENT_BINARY_DIR}/${executable}-master)
  get_target_property(tests ${executable} VNT_CTESTS)
  add_test(NAME ${executable}_master COMMAND ${executable})
  # Started before the rest, which wait for it.
  set_tests_properties(${executable}_master PROPERTIES FIXTURES_SETUP ${executable}_master TIMEOUT 600
    COST 1000 ENVIRONMENT "GTEST_FILTER=*Master.*;VNT_VOLUME_MASTER=${master}")
  add_test(NAME ${executable}_master_cleanup COMMAND ${CMAKE_COMMAND} -E rm -rf ${master})
  set_tests_properties(${executable}_master_cleanup PROPERTIES FIXTURES_CLEANUP ${executable}_master)
  set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED ${executable}_master)
  set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-*Master.*" "VNT_VOLUME_MASTER=${master}")
endfunction()

# Every update stopped at each of its steps in turn, then repaired once. The master volume (three
# recordings under the sanitizers) is made once per run by a CTest fixture test in the build tree and
# copied by each shard. The same updates on damaged masters (made from it by each shard) run as
# shards of their own. A shard costs only its start and the copy, whatever the cores: the updates
# (one to two minutes each under the sanitizers) run one per shard, the damaged rows a few per shard,
# so that no shard comes near its timeout on a slow machine.
if(NOT DEFINED VNT_CRASH_POINT_SHARDS)
  set(VNT_CRASH_POINT_SHARDS 25)
endif()
if(NOT DEFINED VNT_CRASH_POINT_DAMAGED_SHARDS)
  set(VNT_CRASH_POINT_DAMAGED_SHARDS 20)
endif()
vnt_add_test(volume_crash_point_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/volume_crash_point_test.cpp
  LIBS OSKOCOREAPI metalib_testing klvmxf_testing
  SHARDS ${VNT_CRASH_POINT_SHARDS} COST 100
)
target_include_directories(volume_crash_point_tests PRIVATE $<TARGET_PROPERTY:rvudf_emu,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(volume_crash_point_tests PRIVATE VNT_VOLUME="$<TARGET_FILE:vnt_volume>"
  RVUDFCTL="$<TARGET_FILE:rvudfctl>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>"
  VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>")
add_dependencies(volume_crash_point_tests vnt_volume rvudfctl vnt_record vnt_rewrap)
if(VNT_CTEST_PER_EXECUTABLE)
  set(master ${CMAKE_CURRENT_BINARY_DIR}/crash-point-master)
  add_test(NAME volume_crash_point_master COMMAND volume_crash_point_tests)
  # Started before the rest, which wait for it.
  set_tests_properties(volume_crash_point_master PROPERTIES FIXTURES_SETUP crash_point_master TIMEOUT 600 COST 1000
    ENVIRONMENT "GTEST_FILTER=VolumeCrashPointMaster.*;VNT_CRASH_POINT_MASTER=${master}")
  add_test(NAME volume_crash_point_master_cleanup COMMAND ${CMAKE_COMMAND} -E rm -rf ${master})
  set_tests_properties(volume_crash_point_master_cleanup PROPERTIES FIXTURES_CLEANUP crash_point_master)
  set(shards volume_crash_point_tests)
  if(VNT_CRASH_POINT_SHARDS GREATER 1)
    math(EXPR last "${VNT_CRASH_POINT_SHARDS} - 1")
    set(shards)
    foreach(shard RANGE ${last})
      list(APPEND shards volume_crash_point_tests.${shard})
    endforeach()
  endif()
  set_tests_properties(${shards} PROPERTIES FIXTURES_REQUIRED crash_point_master)
  set_property(TEST ${shards} APPEND PROPERTY ENVIRONMENT
    "GTEST_FILTER=-VolumeCrashPointMaster.*:Damaged/*" "VNT_CRASH_POINT_MASTER=${master}")
  math(EXPR last "${VNT_CRASH_POINT_DAMAGED_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME volume_crash_point_damaged_tests.${shard} COMMAND volume_crash_point_tests)
    set_tests_properties(volume_crash_point_damaged_tests.${shard} PROPERTIES TIMEOUT 600 COST 100
      FIXTURES_REQUIRED crash_point_master)
    set_property(TEST volume_crash_point_damaged_tests.${shard} PROPERTY ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${VNT_CRASH_POINT_DAMAGED_SHARDS}" "GTEST_SHARD_INDEX=${shard}" "GTEST_FILTER=Damaged/*"
      "VNT_CRASH_POINT_MASTER=${master}")
  endforeach()
endif()

# Damaged volumes (links out of the volume, FIFOs, clip files that are no files, and each name an
# update writes taken by a link, a FIFO or a folder) through the check, the repair, the view and an
# update; one recorded volume for all rows of a run.
vnt_add_test(damaged_volume_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/damaged_volume_test.cpp
  LIBS OSKOCOREAPI vnt_volume_commands klvmxf_testing
  SHARDS 6 COST 80
)
target_compile_definitions(damaged_volume_tests PRIVATE VNT_VOLUME="$<TARGET_FILE:vnt_volume>"
  RVUDFCTL="$<TARGET_FILE:rvudfctl>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>"
  VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>")
add_dependencies(damaged_volume_tests vnt_volume rvudfctl vnt_record vnt_rewrap)
vnt_volume_master_fixture(damaged_volume_tests)

# Damaged copies of a recorded volume through the check, the repair, the view and an update.
vnt_add_test(damaged_volume_load_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/damaged_volume_load_test.cpp
  LIBS OSKOCOREAPI vnt_volume_commands klvmxf_testing
  SHARDS 6 COST 90
)
target_compile_definitions(damaged_volume_load_tests PRIVATE VNT_VOLUME="$<TARGET_FILE:vnt_volume>"
  RVUDFCTL="$<TARGET_FILE:rvudfctl>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>"
  VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>" VNT_CLIPREAD="$<TARGET_FILE:vnt_clipread>")
add_dependencies(damaged_volume_load_tests vnt_volume rvudfctl vnt_record vnt_rewrap vnt_clipread)
vnt_volume_master_fixture(damaged_volume_load_tests)

# Writers of one volume at once: an update, a put or a recording against a repair started at each
# of its steps, two writers whatever stands in the marker folder, two recordings at once, and a
# recording open in the test's process against its other writers.
vnt_add_test(volume_writer_lock_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/writer_lock_test.cpp
  LIBS OSKOCOREAPI nalokqerecord metalib_testing klvmxf_testing platform_sys_testing oskocore_log_testing
  SHARDS 3 COST 80
)
target_include_directories(volume_writer_lock_tests PRIVATE $<TARGET_PROPERTY:rvudf_emu,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(volume_writer_lock_tests PRIVATE VNT_VOLUME="$<TARGET_FILE:vnt_volume>"
  RVUDFCTL="$<TARGET_FILE:rvudfctl>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>"
  VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>")
add_dependencies(volume_writer_lock_tests vnt_volume rvudfctl vnt_record vnt_rewrap)

# Volumes written at once in one program: clips beside components beside updates or clips, each
# volume by a thread of its own, against the same writes one after another.
vnt_add_test(volumes_at_once_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/volumes_at_once_test.cpp
  LIBS OSKOCOREAPI nalokqerecord klvmxf_testing Threads::Threads
  COST 80
)
target_compile_definitions(volumes_at_once_tests PRIVATE VNT_VOLUME="$<TARGET_FILE:vnt_volume>"
  RVUDFCTL="$<TARGET_FILE:rvudfctl>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>"
  VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>" VNT_CLIPREAD="$<TARGET_FILE:vnt_clipread>")
add_dependencies(volumes_at_once_tests vnt_volume rvudfctl vnt_record vnt_rewrap vnt_clipread)

# Writers stopped by SIGINT, SIGTERM or SIGHUP: a recording, a put and an update.
vnt_add_test(volume_stop_signal_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/stop_signal_test.cpp
  LIBS OSKOCOREAPI klvmxf_testing Threads::Threads
  SHARDS 2 COST 60
)
target_compile_definitions(volume_stop_signal_tests PRIVATE VNT_VOLUME="$<TARGET_FILE:vnt_volume>"
  RVUDFCTL="$<TARGET_FILE:rvudfctl>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>"
  VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>")
add_dependencies(volume_stop_signal_tests vnt_volume rvudfctl vnt_record vnt_rewrap)
