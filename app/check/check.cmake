# The validation worker, with its tests and the scripted stand-in of the checker library that the
# worker tests drive.
target_sources(vantrelapp_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/VantrelValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VantrelValidator.h
)

# The program checks with libvantrel.
target_link_libraries(vantrelapp_core PRIVATE vantrel)

# Exports the checker's two factory functions; the worker tests load it by path, so it never
# stands in for the real library's symbols.
add_library(vantrel_scripted SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/ScriptedChecker.cpp)
target_link_libraries(vantrel_scripted PRIVATE vantrel_api)

target_sources(vantrelapp_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/validation_worker_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/validation_checker_test.cpp
)
add_dependencies(vantrelapp_tests vantrel_scripted)
target_compile_definitions(vantrelapp_tests PRIVATE VNT_SCRIPTED_CHECKER="$<TARGET_FILE:vantrel_scripted>")
