# The clip-volume core's media profile writer checked by this reader: a written MEDIAPRO.XML must
# pass readMediaProfileFile (schema validation included). The writing halves live with the writer.
set(vnt_mpf_disc_dir ${CMAKE_SOURCE_DIR}/volumecore/metalib/disc)
vnt_add_test(metadisc_checker_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/mpf_writer_accepted_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/mpf_generated_accepted_test.cpp
    ${vnt_mpf_disc_dir}/tests/mpf_checker_write.cpp ${vnt_mpf_disc_dir}/tests/mpf_gen_checker_write.cpp
  LIBS OSKOCOREAPI metalib_testing vantrel_discmeta_xml Threads::Threads
)
target_include_directories(metadisc_checker_tests PRIVATE ${vnt_mpf_disc_dir}/tests
  ${vnt_mpf_disc_dir}/../index/tests ${CMAKE_CURRENT_SOURCE_DIR}/../messages/xml/tests)
# The writing sources include the metadata parser, whose handler names clash with the checker's:
# each source stays its own unit.
set_target_properties(metadisc_checker_tests PROPERTIES UNITY_BUILD OFF)
