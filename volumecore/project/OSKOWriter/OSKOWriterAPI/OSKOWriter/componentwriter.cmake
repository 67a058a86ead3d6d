# componentwriter: OSKOWriter::ComponentWriter and its engine, the component stream parser.
add_library(componentwriter OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ComponentWriterImpl.cpp
)
target_include_directories(componentwriter PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(componentwriter PUBLIC oskowriterbase oskowriter_errors oskowritervolume componentdriver hdrftrmod mehffacade)
target_include_directories(componentwriter PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(componentwriter PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC componentwriter)

# The metadata libraries start once per process with their own arena: an executable of its own.
vnt_add_test(componentwriter_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/component_writer_test.cpp
  LIBS OSKOCOREAPI klvmxf klvmxf_testing mehf_rewrap metalib_testing platform_sys_testing oskocore_log_testing
       Threads::Threads
)
target_include_directories(componentwriter_tests PRIVATE ${PROJECT_SOURCE_DIR}/volumecore/metalib/index/tests)
target_compile_definitions(componentwriter_tests PRIVATE VNT_VOLUME_TOOL="$<TARGET_FILE:vnt_volume>")
add_dependencies(componentwriter_tests vnt_volume)
