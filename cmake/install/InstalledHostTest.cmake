# The installed tree serves a host on its own: installs BUILD_DIR into WORK_DIR/prefix, compiles
# HOST_SOURCE with the prefix's headers and libraries only, makes a volume with the installed tools
# and records an ffmpeg file onto it as its one clip, and runs the host on the volume and that file.
# -D: BUILD_DIR, WORK_DIR, CXX, HOST_FLAGS (the build's sanitizer flags), HOST_SOURCE.
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nexit ${status}\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(GLOB libdir LIST_DIRECTORIES true ${prefix}/lib*)
separate_arguments(flags UNIX_COMMAND "${HOST_FLAGS}")
step(${CXX} -std=c++17 ${flags} -I${prefix}/include ${HOST_SOURCE} -o ${WORK_DIR}/installed_host
     -L${libdir} -lvantrel -lOSKOCOREAPI -Wl,-rpath,${libdir})

set(volume ${WORK_DIR}/volume)
step(${prefix}/bin/rvudfctl make ${volume} zone1_blocks=262144)
step(${prefix}/bin/vnt_volume init ${volume})
if(NOT step_output MATCHES "^result=0x00000000 kestoId=[0-9A-F]+ clips=0\n$")
  message(FATAL_ERROR "vnt_volume init: ${step_output}")
endif()
# Two seconds of 1920x1080 50i MPEG-2 4:2:2 with two sound tracks, recorded as the clip C0001.
step(ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2
     -filter_complex "[1:a]asplit=2[a0][a1]" -map 0:v -map "[a0]" -map "[a1]" -c:a pcm_s24le
     -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792
     -flags +ildct+ilme -top 1 -g 12 -bf 2 ${WORK_DIR}/source.mxf)
step(${prefix}/bin/vnt_rewrap ${WORK_DIR}/source.mxf ${WORK_DIR}/stream.mxf)
step(${prefix}/bin/vnt_record --writer --volume ${volume} ${WORK_DIR}/stream.mxf)
step(${WORK_DIR}/installed_host ${volume} ${WORK_DIR}/source.mxf)
foreach(line "general=written by the host\n" "clip=C0001.MXF\n" "message=4 1920x1080 " "check=" "logged=")
  string(FIND "${step_output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the host's output lacks ${line}:\n${step_output}")
  endif()
endforeach()
