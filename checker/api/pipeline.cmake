# vantrel_pipeline: the check's reading pipeline (threaded reader, progress and ingest filters) and
# the ingest handler. Included from checker/CMakeLists.txt.
find_package(Boost 1.74 REQUIRED COMPONENTS iostreams)

add_library(vantrel_pipeline STATIC
  api/pipeline/OSKOHandler.cpp
)
# Headers are included as "pipeline/<name>.h".
target_include_directories(vantrel_pipeline PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/api/pipeline/include)
target_link_libraries(vantrel_pipeline
  PUBLIC util nalo vantrel_messages vantrel_api OSKOCOREAPI Boost::iostreams Threads::Threads)
set_target_properties(vantrel_pipeline PROPERTIES POSITION_INDEPENDENT_CODE ON)

vnt_add_test(vantrel_pipeline_tests
  SOURCES
    api/pipeline/tests/osko_handler_test.cpp
    api/pipeline/tests/reading_pipeline_test.cpp
  LIBS vantrel_pipeline vantrel_api_testing
)

# Not a test: built only on request (cmake --build <dir> --target vantrel_pipeline_bench).
add_executable(vantrel_pipeline_bench EXCLUDE_FROM_ALL api/bench/pipeline_bench.cpp)
target_link_libraries(vantrel_pipeline_bench PRIVATE vantrel_pipeline)
