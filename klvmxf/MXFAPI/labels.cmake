# The MXF vocabulary: essence-container and coding labels, element keys, label masks, descriptive-metadata
# keys, picture sizes and edit rates (header-only, <klvmxf/labels/...>).
vnt_add_test(klvmxf_labels_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/labels/KeyTablesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/labels/LabelMasksTest.cpp
  LIBS klvmxf)
