# hdrftrmod: header and footer production of the annulus files through the header and footer
# library, and the analysis of the incoming header and footer.
add_library(hdrftrmod OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/CMakeHeaderFooter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMakeHeaderFooterComponent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HdrFtrGlue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecordingContext.cpp
)
# Headers are included as <HdrFtrMod/...>.
target_include_directories(hdrftrmod PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(hdrftrmod PUBLIC nalokqecommon metaindex mehfengine mehfimport mehffacade mehfids oskowriter_errors
  oskowriterbase)
# The logger of the library these objects go into.
target_include_directories(hdrftrmod PRIVATE ${PROJECT_SOURCE_DIR}/volumecore/import/logger/src/include)
target_link_libraries(OSKOCOREAPI PUBLIC hdrftrmod)

# The metadata libraries start once per process with their own arena: an executable of its own.
vnt_add_test(hdrftrmod_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/hdrftr_test.cpp
  LIBS OSKOCOREAPI klvmxf klvmxf_testing mehf_rewrap metalib_testing
)
target_include_directories(hdrftrmod_tests PRIVATE ${PROJECT_SOURCE_DIR}/volumecore/metalib/mehf/tests)
