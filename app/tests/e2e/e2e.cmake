# The scripted end-to-end run: the program under Xvfb checks an ffmpeg file it was started with,
# stores it in a private history, quits; then the report tool writes the PDF of the stored check.
# The run skips (exit 77) where Xvfb, ffmpeg, xdotool or xwd are missing.
find_package(Python3 COMPONENTS Interpreter)

add_executable(vantrelapp_report_tool ${CMAKE_CURRENT_LIST_DIR}/report_tool.cpp)
target_link_libraries(vantrelapp_report_tool PRIVATE vantrelapp_core)

if(Python3_Interpreter_FOUND)
  add_test(NAME vantrelapp_e2e
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_e2e.py
      --app $<TARGET_FILE:VantrelApp>
      --report-tool $<TARGET_FILE:vantrelapp_report_tool>
      --suppressions ${CMAKE_CURRENT_LIST_DIR}/lsan.supp
      --output ${CMAKE_CURRENT_BINARY_DIR}/e2e)
  set_tests_properties(vantrelapp_e2e PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 COST 50)
endif()
