# kqethread: thread, event and lock primitives of the writer side, and the activity keeper of
# privileged mode.
add_library(kqethread OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ScThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemActivityKeeper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ThreadManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilEvent.cpp
)
# Headers are included as <NALOKQE/...>.
target_include_directories(kqethread PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_include_directories(kqethread PRIVATE $<TARGET_PROPERTY:platform_disc,INTERFACE_INCLUDE_DIRECTORIES>)
target_include_directories(kqethread PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
target_link_libraries(kqethread PUBLIC Threads::Threads)
target_link_libraries(OSKOCOREAPI PUBLIC kqethread)

vnt_add_test(kqethread_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/thread_test.cpp
  LIBS OSKOCOREAPI Threads::Threads
)
