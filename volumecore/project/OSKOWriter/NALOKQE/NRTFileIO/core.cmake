# nrtfilecore: binding templates, document holder and store step, provider, stream writer bases,
# non-real-time metadata writer base, master metadata snapshots, enumeration texts.
find_package(XercesC REQUIRED)
add_library(nrtfilecore OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ElementTemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EnumText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MasterMetadataSnapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NRTMetaFileProvider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NRTMetaImplBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NRTMetaStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XMLImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XMLStoreImpl.cpp
)
# Headers are included as <NRTFileIO/...>.
target_include_directories(nrtfilecore PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nrtfilecore PUBLIC nalokqecommon nalokqetables XercesC::XercesC klvmxf metacommon metaxml nrtreader nrtmodel
  idxheaders)
# The common layer's own headers (Xerces-C text conversions, platform shims, logger) of the library
# these objects go into.
target_include_directories(nrtfilecore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
# The provider registers itself with the metadata file updaters, whose header needs the disc volume's.
target_include_directories(nrtfilecore PRIVATE $<TARGET_PROPERTY:annulusvolume,INTERFACE_INCLUDE_DIRECTORIES>)
set_target_properties(nrtfilecore PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC nrtfilecore)

vnt_add_test(nrtfilecore_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/binding_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/enum_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_impl_base_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/provider_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/snapshot_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/xml_store_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)
