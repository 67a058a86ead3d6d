# The history database and the date helpers, with their tests.
find_package(Qt5 5.15 REQUIRED COMPONENTS Sql)

target_sources(vantrelapp_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DateHelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DateHelper.h
  ${CMAKE_CURRENT_LIST_DIR}/VNTDatabase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VNTDatabase.h
)
target_link_libraries(vantrelapp_core PUBLIC Qt5::Sql)

target_sources(vantrelapp_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/history_database_test.cpp)
