# ids part of the header and footer library: UUIDs and the reference tree, UMIDs, start-up, debug monitor.
add_library(mehfids OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/mehf_debugmon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mehf_uuid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/umid_gen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xds_meta_init.cpp
)
target_include_directories(mehfids PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
# The machine's node identifier comes from the platform support of OSKOCOREAPI.
target_include_directories(mehfids PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../project/SDKCommon/include)
target_link_libraries(mehfids PUBLIC metacommon)
# The twelve mutexes are kept across a fork by the platform's fork handlers.
target_link_libraries(mehfids PRIVATE platform_sys)
target_link_libraries(OSKOCOREAPI PUBLIC mehfids)

vnt_add_test(mehfids_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/mehf_debugmon_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mehf_uuid_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/umid_gen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/xds_meta_init_test.cpp
  LIBS OSKOCOREAPI klvmxf metalib_testing oskocore_log_testing Threads::Threads
)
