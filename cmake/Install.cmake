# cmake --install: the shared libraries (libvantrel, OSKOCOREAPI and the MXF SDK stand-in libnalo with
# the KLV and MXF library klvmxf they load), the clip-volume tools, and the headers that declare the
# exported interfaces: createTamoVantrel and tamo::vantrel::Vantrel, OSKO_* and OSKOAPI_* with the
# records they take, and the log callback (OSKOLogger::setLoggerCallBack). Installed programs and libraries find the libraries in ../lib beside them.
include(GNUInstallDirs)

install(TARGETS vantrel OSKOCOREAPI nalo klvmxf LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS rvudfctl vnt_volume vnt_record vnt_rewrap vnt_rvxml vnt_clipread
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(target vantrel OSKOCOREAPI nalo klvmxf rvudfctl vnt_volume vnt_record vnt_rewrap vnt_rvxml vnt_clipread)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endforeach()

# Each header with the folder name the others include it by.
set(vnt_public_headers
  vantrel     checker/api/include/vantrel/Vantrel.h
  vantrel     checker/api/include/vantrel/CheckTypes.h
  util        util/include/util/uuid.h
  OSKOCOREAPI volumecore/project/OSKOCOREAPI/include/OSKOCOREAPI/OSKOReaderAPI.h
  OSKOCOREAPI volumecore/project/OSKOCOREAPI/include/OSKOCOREAPI/OSKOVolumeAPI.h
  OSKOCOREAPI volumecore/project/OSKOCOREAPI/include/OSKOCOREAPI/OSKOFindData.h
  OSKOCOREAPI volumecore/project/OSKOCOREAPI/include/OSKOCOREAPI/OSKONRTData.h
  OSKOCOREAPI volumecore/import/logger/src/include/OSKOCOREAPI/OSKOLogger.h
  OSKOCOREAPI volumecore/project/SDKCommon/include/OSKOCOREAPI/GenericReaderWriter.h
  OSKOCOREAPI volumecore/project/SDKCommon/include/OSKOCOREAPI/object_map.h
  OSKOCOREAPI volumecore/project/SDKCommon/include/OSKOCOREAPI/OSKOTimeStamp.h
  klvmxf      klvmxf/MXFAPI/include/klvmxf/MXFTimestamp.h
  RVXML       volumecore/project/OSKOReader/XML/include/RVXML/SystemProfParam.h
  OSKOWriter  volumecore/project/OSKOWriter/OSKOWriterAPI/OSKOWriter/include/OSKOWriter/ClipParam.h
)
while(vnt_public_headers)
  list(POP_FRONT vnt_public_headers folder header)
  install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder})
endwhile()

# A host built against the installed tree alone: include path and libraries from the prefix only.
if(VNT_SANITIZE)
  set(vnt_host_flags "-fsanitize=address,undefined")
elseif(VNT_TSAN)
  set(vnt_host_flags "-fsanitize=thread")
endif()
add_test(NAME installed_host
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK_DIR=${CMAKE_BINARY_DIR}/installed_host
          -DCXX=${CMAKE_CXX_COMPILER} "-DHOST_FLAGS=${vnt_host_flags}"
          -DHOST_SOURCE=${CMAKE_SOURCE_DIR}/cmake/install/installed_host.cpp
          -P ${CMAKE_SOURCE_DIR}/cmake/install/InstalledHostTest.cmake)
set_tests_properties(installed_host PROPERTIES TIMEOUT 600)
