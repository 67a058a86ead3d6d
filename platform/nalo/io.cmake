# io: file device and source, run locator and its error-handler adapter, partial reader. The partial
# reader assembles header metadata with the reader's links and the model's default factory.
target_sources(nalo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/io/file_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/io/NALOOverridableLocator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/io/NALOPartialReader.cpp)

vnt_add_test(nalo_io_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/FileDeviceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/NALOOverridableLocatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/NALOPartialReaderTest.cpp
  LIBS nalo klvmxf_testing)
