# Reports: the PDF of the ticked rows (Qt PrintSupport) and the zip of the PDF with the detailed
# logs (minizip over zlib).
find_package(Qt5 5.15 REQUIRED COMPONENTS PrintSupport)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VNT_MINIZIP REQUIRED IMPORTED_TARGET minizip)

target_sources(vantrelapp_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PDFGenerator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PDFGenerator.h
  ${CMAKE_CURRENT_LIST_DIR}/PendingFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PendingFile.h
  ${CMAKE_CURRENT_LIST_DIR}/ReportArchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportArchive.h
  ${CMAKE_CURRENT_LIST_DIR}/ReportDialogLogic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportDialogLogic.h
  ${CMAKE_CURRENT_LIST_DIR}/ReportGenerator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportGenerator.h
  ${CMAKE_CURRENT_LIST_DIR}/StringElider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StringElider.h
)
target_link_libraries(vantrelapp_core PRIVATE Qt5::PrintSupport PkgConfig::VNT_MINIZIP ZLIB::ZLIB)

target_sources(vantrelapp_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/report_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/string_elider_test.cpp
)
# The tests read the archives back with minizip's unzip API.
target_link_libraries(vantrelapp_tests PRIVATE PkgConfig::VNT_MINIZIP)
