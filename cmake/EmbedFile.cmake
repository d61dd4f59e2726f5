# Turns a file into a C++ source with its bytes as a constant array:
#   cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P EmbedFile.cmake
# defines `const char SYMBOL_BYTES[]` and `const unsigned long long SYMBOL_SIZE`
# in namespace taldrin.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from ${INPUT}; do not edit.\n"
  "namespace taldrin {\n"
  "extern const char ${SYMBOL}_BYTES[];\n"
  "extern const unsigned long long ${SYMBOL}_SIZE;\n"
  "const char ${SYMBOL}_BYTES[] = {\n${bytes}0};\n"
  "const unsigned long long ${SYMBOL}_SIZE = ${size};\n"
  "}  // namespace taldrin\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
