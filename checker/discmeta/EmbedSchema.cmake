# Build step: turns one schema file into a C++ source that defines its text as a string literal.
# Arguments: INPUT (the .xsd), OUTPUT (the .cpp to write), SYMBOL (the name of the text).
file(READ "${INPUT}" text)
string(FIND "${text}" ")xsd\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw-string delimiter )xsd\"")
endif()
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${name} at build time; edit the schema, not this file.\n"
  "#include <discmeta/EmbeddedSchemaTexts.h>\n"
  "\n"
  "namespace embedded_schema_text {\n"
  "const char ${SYMBOL}[] = R\"xsd(${text})xsd\";\n"
  "const std::size_t ${SYMBOL}Size = sizeof(${SYMBOL}) - 1;\n"
  "} // namespace embedded_schema_text\n")
# Only a changed text touches the output, so an unchanged schema does not recompile.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
