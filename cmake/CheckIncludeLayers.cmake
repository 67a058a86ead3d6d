# Fails when a library's sources include a header of a library above it.
#   cmake -DSOURCE_DIR=<project root> -P CheckIncludeLayers.cmake
# Each layer names its folders and the include prefixes (first path component) it publishes; a layer may
# include its own prefixes and those of the layers listed before it. Prefixes that no layer publishes
# (the standard library, Boost, Qt, libxml2, gtest) are not checked. app/ is the top and is not scanned.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckIncludeLayers: set SOURCE_DIR")
endif()

# Bottom first.
set(layers util sys rvudf klvmxf nalo volumecore checker)

set(util_folders util)
set(util_prefixes util)
set(sys_folders platform/sys)
set(sys_prefixes platform platform_testing)
set(rvudf_folders platform/rvudf)
set(rvudf_prefixes rvudf)
set(klvmxf_folders klvmxf)
set(klvmxf_prefixes klvmxf klvmxf_testing)
set(nalo_folders platform/nalo)
set(nalo_prefixes nalo)
set(volumecore_folders volumecore/project volumecore/import volumecore/metalib)
set(volumecore_prefixes OSKOWriter OSKOCOREAPI RVXML metalib metalib_testing metaxml NALOKQE HdrFtrMod NRTFileIO AnnulusFileIO AnnulusStreamIO VolumeManager NALOKQEAPI ClipWriterImpl)
set(checker_folders checker)
set(checker_prefixes vantrel testing mxf messages discmeta essence pipeline rules run qb4 movapi clip)

# Folders of a lower layer nested in a higher layer's folder belong to the lower one.
set(claimed)
foreach(layer IN LISTS layers)
  foreach(folder IN LISTS ${layer}_folders)
    list(APPEND claimed ${folder})
  endforeach()
endforeach()

set(allowed)
set(above)
foreach(layer IN LISTS layers)
  list(APPEND above ${${layer}_prefixes})
endforeach()

set(violations 0)
foreach(layer IN LISTS layers)
  list(APPEND allowed ${${layer}_prefixes})
  list(REMOVE_ITEM above ${${layer}_prefixes})
  foreach(folder IN LISTS ${layer}_folders)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp ${SOURCE_DIR}/${folder}/*.cpp
         ${SOURCE_DIR}/${folder}/*.c)
    foreach(file IN LISTS files)
      # Skip files of a lower layer's folder nested here.
      set(owner ${folder})
      foreach(other IN LISTS claimed)
        string(LENGTH "${other}" other_length)
        string(LENGTH "${owner}" owner_length)
        if(other_length GREATER owner_length AND file MATCHES "^${other}/")
          set(owner ${other})
        endif()
      endforeach()
      if(NOT owner STREQUAL folder)
        continue()
      endif()
      file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^/>\"]+)/.*" "\\1" prefix "${line}")
        if(prefix IN_LIST above)
          message(SEND_ERROR "${file}: ${layer} includes a header of a library above it: ${line}")
          math(EXPR violations "${violations} + 1")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) point up the library layers")
endif()
message(STATUS "Include layers hold")
