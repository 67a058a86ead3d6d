# vantrel_movatoms: the QuickTime atom model: the atom and factory framework, the generic atom
# reader and the catalogue of movie, track, media, sample-table and sample-description atoms.
# Headers are included as <movapi/...>.
add_library(vantrel_movatoms STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AtomReading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QTAtom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QTAtomFactory.cpp
)
target_include_directories(vantrel_movatoms PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(vantrel_movatoms
  PUBLIC klvmxf util
  PRIVATE mxf_constants)
set_target_properties(vantrel_movatoms PROPERTIES POSITION_INDEPENDENT_CODE ON)
