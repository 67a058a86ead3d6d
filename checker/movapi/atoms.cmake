# vantrel_movatoms: the QuickTime atom model: the atom and factory framework, the generic atom
# reader and the catalogue of movie, track, media, sample-table and sample-description atoms.
# Headers are included as <movapi/...>.
add_library(vantrel_movatoms STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AtomReading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QTAtom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QTAtomFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QTRootAtomFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExtensionAtoms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MovieAtoms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaAtoms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SampleTableAtoms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoSampleDescriptionAtoms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundSampleDescriptionAtoms.cpp
)
target_include_directories(vantrel_movatoms PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(vantrel_movatoms
  PUBLIC klvmxf util
  PRIVATE mxf_constants)
set_target_properties(vantrel_movatoms PROPERTIES POSITION_INDEPENDENT_CODE ON)

vnt_add_test(vantrel_movatoms_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/atom_reader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/media_atoms_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/movie_atoms_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sample_description_atoms_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sample_table_atoms_test.cpp
  LIBS vantrel_movatoms mxf_constants
)

# QuickTime files of Debian's ffmpeg, written at test time.
vnt_add_test(vantrel_movatoms_ffmpeg_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ffmpeg_mov_test.cpp
  LIBS vantrel_movatoms klvmxf_testing
)
