# The clip-volume core's platform pieces: its settings property-list reader and the entry point of
# the disc file-system driver's requests.
find_package(XercesC REQUIRED)

# platform_settings: the XML property-list reader (over Xerces-C, which the core uses anyway).
add_library(platform_settings STATIC
  src/plist.cpp
)
target_include_directories(platform_settings PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(platform_settings PRIVATE XercesC::XercesC)
set_target_properties(platform_settings PROPERTIES POSITION_INDEPENDENT_CODE ON)

# platform_disc: the driver entry point, the file-system facts of a path (emulated disc volumes,
# type name, mount point) and the fork handlers of the libraries' process-wide locks. Linked into
# OSKOCOREAPI only, so that one driver slot and one set of fork handlers exist per process; its
# users' tests reach it through OSKOCOREAPI.
add_library(platform_disc STATIC
  src/forkguard.cpp
  src/fsctl.cpp
  src/fsinfo.cpp
)
target_include_directories(platform_disc PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
set_target_properties(platform_disc PROPERTIES POSITION_INDEPENDENT_CODE ON)

vnt_add_test(platform_settings_disc_tests
  SOURCES
    tests/plist_test.cpp
    tests/fsctl_test.cpp
    tests/fsinfo_test.cpp
  LIBS platform_settings platform_disc
)
