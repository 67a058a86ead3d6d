# QML test cases of the views (check tab, history tab, date picker, report dialog), run by a
# QtQuickTest runner over the compiled-in resources with the program's QML types.
find_package(Qt5 5.15 REQUIRED COMPONENTS QuickTest)

add_executable(vantrelapp_qml_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/qml_views_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/StandInApplication.h)
set_target_properties(vantrelapp_qml_tests PROPERTIES AUTOMOC ON)
target_compile_definitions(vantrelapp_qml_tests PRIVATE
  QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(vantrelapp_qml_tests PRIVATE vantrelapp_core vantrelapp_resources Qt5::QuickTest)
add_test(NAME vantrelapp_qml_views COMMAND vantrelapp_qml_tests)
# The runs take a minute or more: a high COST has ctest start them first.
set_tests_properties(vantrelapp_qml_views PROPERTIES COST 100
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
# The date picker's format follows the locale: once more with a year/month/day locale.
add_test(NAME vantrelapp_qml_views_ja COMMAND vantrelapp_qml_tests)
set_tests_properties(vantrelapp_qml_views_ja PROPERTIES COST 100
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;VNT_TEST_LOCALE=ja_JP")
# The component kit's cases, run by the same runner.
add_test(NAME vantrelapp_qml_kanu
  COMMAND vantrelapp_qml_tests -input ${CMAKE_CURRENT_SOURCE_DIR}/qml/core/Styles/tests)
set_tests_properties(vantrelapp_qml_kanu PROPERTIES COST 50
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
