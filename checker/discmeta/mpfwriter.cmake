# The clip-volume core's media profile writer checked by this reader: a written MEDIAPRO.XML must
# pass readMediaProfileFile (schema validation included). The test source lives with the writer.
set(vnt_mpf_disc_dir ${CMAKE_SOURCE_DIR}/volumecore/metalib/disc)
vnt_add_test(metadisc_checker_tests
  SOURCES ${vnt_mpf_disc_dir}/tests/mpf_checker_test.cpp ${vnt_mpf_disc_dir}/tests/mpf_checker_write.cpp
  LIBS OSKOCOREAPI metalib_testing vantrel_discmeta_xml Threads::Threads
)
target_include_directories(metadisc_checker_tests PRIVATE ${vnt_mpf_disc_dir}/tests)
# The two sources include parser headers whose handler names clash: never one unity batch.
set_source_files_properties(${vnt_mpf_disc_dir}/tests/mpf_checker_write.cpp
  TARGET_DIRECTORY metadisc_checker_tests PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
