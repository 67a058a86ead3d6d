# annulusvideo: the video stream writers (MPEG-2 HD, D-10, DV, Zorv) and the MPEG-2 picture analysis.
add_library(annulusvideo OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ParseMpeg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoAnnulusStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HDVideoAnnulusStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/D10VideoAnnulusStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DVVideoAnnulusStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZorvVideoAnnulusStreamWriter.cpp
)
# Headers are included as <AnnulusStreamIO/...>.
target_include_directories(annulusvideo PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(annulusvideo PUBLIC annulusstreamio annulusbuffers nalokqecommon nalokqepicture nalokqetables oskowriter_errors)
# The common log macros, the logger, and the driver's picture-divide listener interface (the driver
# links these objects, so only its headers are named here).
target_include_directories(annulusvideo PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Common
  ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include
  ${CMAKE_CURRENT_LIST_DIR}/../NALOKQEAPI/include ${CMAKE_CURRENT_LIST_DIR}/../VolumeManager/include)
set_target_properties(annulusvideo PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC annulusvideo)

vnt_add_test(annulusvideo_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/parse_mpeg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/video_writer_test.cpp
  LIBS OSKOCOREAPI Threads::Threads
)
target_include_directories(annulusvideo_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../NALOKQEAPI/include
  ${CMAKE_CURRENT_LIST_DIR}/../VolumeManager/include)
