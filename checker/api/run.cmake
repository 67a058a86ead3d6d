# The checker object and the check run (vantrel_run), and libvantrel itself: the shared library
# `vantrel` that exports the two factory functions. Included from checker/CMakeLists.txt.
find_package(Boost 1.74 REQUIRED COMPONENTS iostreams)

add_library(vantrel_run STATIC
  ${CMAKE_CURRENT_LIST_DIR}/run/CheckRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run/ElementSizeRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run/HandlerOverrides.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run/SizeValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run/VantrelImpl.cpp
)
# Headers are included as "run/<name>.h".
target_include_directories(vantrel_run PUBLIC ${CMAKE_CURRENT_LIST_DIR}/run/include)
target_link_libraries(vantrel_run
  PUBLIC vantrel_rules vantrel_pipeline vantrel_mxf vantrel_clip vantrel_essence vantrel_messages vantrel_api
         nalo klvmxf OSKOCOREAPI util
  PRIVATE Boost::iostreams)
set_target_properties(vantrel_run PROPERTIES POSITION_INDEPENDENT_CODE ON)

# libvantrel: only createTamoVantrel and destroyTamoVantrel leave the library.
add_library(vantrel SHARED ${CMAKE_CURRENT_LIST_DIR}/run/Exports.cpp)
target_link_libraries(vantrel PUBLIC vantrel_api PRIVATE vantrel_run)
target_link_options(vantrel PRIVATE "LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/run/vantrel.map")
set_target_properties(vantrel PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/run/vantrel.map)

vnt_add_test(vantrel_run_tests SHARDS 3 COST 50
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/run/tests/ElementSizeRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run/tests/HandlerOverridesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run/tests/CheckRunTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run/tests/HostileFileTest.cpp
  LIBS vantrel_run vantrel_api_testing klvmxf_testing ${CMAKE_DL_LIBS}
)
target_compile_definitions(vantrel_run_tests PRIVATE VNT_LIBVANTREL="$<TARGET_FILE:vantrel>"
                                                    VNT_REWRAP="$<TARGET_FILE:vnt_rewrap>")
add_dependencies(vantrel_run_tests vantrel vnt_rewrap)
target_include_directories(vantrel_run_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../mxf/tests)

# The index pass through the whole check, over ffmpeg files and edited copies of them.
vnt_add_test(vantrel_index_check_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/tests/IndexCheckTest.cpp
  LIBS vantrel_run vantrel_api_testing klvmxf_testing
)
target_include_directories(vantrel_index_check_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../mxf/tests)

# The simulated ingest through the whole check: ffmpeg files, their rewraps, 4K, cancellation and
# repeated checks.
vnt_add_test(vantrel_ingest_check_tests SHARDS 3
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/tests/IngestCheckTest.cpp
  LIBS vantrel_run vantrel_api_testing klvmxf_testing
)
target_compile_definitions(vantrel_ingest_check_tests PRIVATE VNT_REWRAP="$<TARGET_FILE:vnt_rewrap>")
target_include_directories(vantrel_ingest_check_tests PRIVATE
  $<TARGET_PROPERTY:platform_settings,INTERFACE_INCLUDE_DIRECTORIES>)
add_dependencies(vantrel_ingest_check_tests vnt_rewrap)

# A clip the writer's tools record onto a volume, read through the reader API and checked whole.
vnt_add_test(vantrel_clip_round_trip_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/tests/ClipRoundTripTest.cpp
  LIBS vantrel_run vantrel_api_testing klvmxf_testing
)
target_include_directories(vantrel_clip_round_trip_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/volumecore/project/OSKOReader/Reader/tests
  ${CMAKE_SOURCE_DIR}/volumecore/project/OSKOWriter/NALOKQE/VolumeManager/tests)
target_compile_definitions(vantrel_clip_round_trip_tests PRIVATE
  VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>")
add_dependencies(vantrel_clip_round_trip_tests vnt_rewrap vnt_record)

# A caller that knows the library only by its published declarations, written out in the test itself.
vnt_add_test(vantrel_outside_caller_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/tests/OutsideCallerTest.cpp
  LIBS ${CMAKE_DL_LIBS}
)
target_compile_definitions(vantrel_outside_caller_tests PRIVATE VNT_LIBVANTREL="$<TARGET_FILE:vantrel>")
add_dependencies(vantrel_outside_caller_tests vantrel)

# Not a test: the whole check of a large file against a plain read of it, built only on request
# (cmake --build <dir> --target vantrel_check_bench; scripts/bench-check.sh runs it).
add_executable(vantrel_check_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bench/check_bench.cpp)
target_link_libraries(vantrel_check_bench PRIVATE vantrel nalo)

# Not a test: peak memory of the validation read over a long file and a clip-wrapped one that the
# fixture builder writes (scripts/bench-memory.sh).
add_executable(vantrel_memory_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bench/memory_bench.cpp)
target_link_libraries(vantrel_memory_bench PRIVATE vantrel_mxf klvmxf_testing)

# A libFuzzer harness of the whole check for long runs outside CI: configure with clang and -DVNT_FUZZ=ON.
if(VNT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(vantrel_check_file_fuzzer ${CMAKE_CURRENT_LIST_DIR}/run/fuzz/check_file_fuzz.cpp)
  target_compile_options(vantrel_check_file_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(vantrel_check_file_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(vantrel_check_file_fuzzer PRIVATE vantrel_run)
endif()
