# annulusstreamio: the stream writer framework, the MXF wrapping of the annulus files, the audio and
# real-time metadata writers.
add_library(annulusstreamio OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/AnnulusStreamBody.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnnulusStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioAnnulusStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFWrapper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RTMetaAnnulusStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UMIDInit.cpp
)
# Headers are included as <AnnulusStreamIO/...>.
target_include_directories(annulusstreamio PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(annulusstreamio PUBLIC nalokqecommon hdrftrmod kqeumid oskowriter_errors platform_sys util
  nrtarith nrtdetect nrtedit nrtpairing nrtmodel mehffacade annulusbuffers nrtfilecore)
# The common layer's log macros, the annulus file layer, the driver's element buffer and the logger
# of the library these objects go into.
target_include_directories(annulusstreamio PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Common
  ${CMAKE_CURRENT_LIST_DIR}/../NALOKQEAPI/include ${CMAKE_CURRENT_LIST_DIR}/../VolumeManager/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(annulusstreamio PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC annulusstreamio)

vnt_add_test(annulusstreamio_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/mxf_wrapper_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stream_writer_test.cpp
  LIBS OSKOCOREAPI metalib_testing
)
