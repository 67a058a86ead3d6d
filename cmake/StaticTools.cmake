# VNT_STATIC_TOOLS (on in the sanitizer build): the command-line tools that the tests start thousands
# of times link the objects of the shared libraries klvmxf, nalo and OSKOCOREAPI statically into a
# position-dependent executable. A sanitizer build of these libraries carries about 1.4 million
# relative relocations (most of them UBSan's check records), which the loader applies at every
# start of a program that loads them; a position-dependent executable needs none. The archives hold
# the very objects of the libraries (nothing compiles twice); the shared libraries stay what the
# test executables and the program link.
# Included at the end of the top-level CMakeLists.txt, when every target is declared.
option(VNT_STATIC_TOOLS "Link the volume tools against static copies of the shared libraries, without PIE"
  ${VNT_SANITIZE})
if(NOT VNT_STATIC_TOOLS)
  return()
endif()

set(vnt_static_tools vnt_volume vnt_record vnt_rewrap vnt_meta vnt_clipread vnt_rvxml vnt_cliplayout
  vnt_disc rvudfctl)
set(vnt_static_copies klvmxf nalo OSKOCOREAPI)

# The packages whose imported targets these libraries link, seen from here.
find_package(Boost REQUIRED COMPONENTS thread iostreams)
find_package(XercesC REQUIRED)
find_package(log4cxx REQUIRED)

# A link item that names a library with a static copy names, for a tool (VNT_STATIC_TOOL), that
# copy instead, linked whole so that every object's initializers run as when the library loads.
function(vnt_static_link_item item out)
  set(result "${item}")
  if(item MATCHES "^\\$<LINK_ONLY:(.*)>$")
    vnt_static_link_item("${CMAKE_MATCH_1}" inner)
    set(result "$<LINK_ONLY:${inner}>")
  elseif(item IN_LIST vnt_static_copies)
    set(result "$<IF:$<BOOL:$<TARGET_PROPERTY:VNT_STATIC_TOOL>>,$<LINK_LIBRARY:WHOLE_ARCHIVE,${item}_static>,${item}>")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(vnt_static_link_items target property out)
  get_target_property(items ${target} ${property})
  set(result)
  if(items)
    foreach(item IN LISTS items)
      vnt_static_link_item("${item}" mapped)
      list(APPEND result "${mapped}")
    endforeach()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

vnt_targets_under(${CMAKE_SOURCE_DIR} vnt_all_targets)
foreach(target IN LISTS vnt_all_targets)
  vnt_static_link_items(${target} INTERFACE_LINK_LIBRARIES links)
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${links}")
endforeach()

foreach(library IN LISTS vnt_static_copies)
  add_library(${library}_static STATIC $<TARGET_OBJECTS:${library}>)
  # The object libraries the library links directly put their objects into the archive as well.
  get_target_property(links ${library} LINK_LIBRARIES)
  get_target_property(interface_links ${library} INTERFACE_LINK_LIBRARIES)
  # What the library links privately, its users link too: an archive resolves nothing itself.
  foreach(link IN LISTS links)
    vnt_static_link_item("${link}" mapped)
    if(NOT mapped IN_LIST interface_links)
      list(APPEND interface_links "$<LINK_ONLY:${mapped}>")
    endif()
  endforeach()
  set_target_properties(${library}_static PROPERTIES LINK_LIBRARIES "${links}"
    INTERFACE_LINK_LIBRARIES "${interface_links}" LINKER_LANGUAGE CXX EXCLUDE_FROM_ALL ON)
  foreach(property INCLUDE_DIRECTORIES SYSTEM_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
                   COMPILE_FEATURES LINK_OPTIONS LINK_DIRECTORIES)
    get_target_property(value ${library} INTERFACE_${property})
    if(value)
      set_target_properties(${library}_static PROPERTIES INTERFACE_${property} "${value}")
    endif()
  endforeach()
endforeach()

foreach(tool IN LISTS vnt_static_tools)
  vnt_static_link_items(${tool} LINK_LIBRARIES links)
  set_target_properties(${tool} PROPERTIES LINK_LIBRARIES "${links}" VNT_STATIC_TOOL ON)
  target_link_options(${tool} PRIVATE -no-pie)
endforeach()
