# avcchecks sources and tests of vantrel_essence.
target_sources(vantrel_essence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AVCAccessUnitChecks.cpp
)
