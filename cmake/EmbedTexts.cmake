# Writes a C++ source holding the bytes of some files, each under its file
# name, for RecordedText() (src/server/recorded_texts.h). Run at build time
# by the rule in CMakeLists.txt (cmake -P), so that the program carries the
# recordings under tests/fixtures/rigctld without a second copy in src/ and
# without any tool beyond CMake.
#
#   cmake -DOUTPUT=FILE.cpp -DINPUTS="a.txt;b.txt" -P EmbedTexts.cmake
if(NOT OUTPUT OR NOT INPUTS)
  message(FATAL_ERROR "EmbedTexts.cmake needs OUTPUT and INPUTS")
endif()

set(body "// Written at build time by cmake/EmbedTexts.cmake; not kept in the sources.\n")
string(APPEND body "#include \"server/recorded_texts.h\"\n\n#include <array>\n\nnamespace velmaro {\n\nnamespace {\n\n")
set(index 0)
set(table "")
foreach(input IN LISTS INPUTS)
  file(READ "${input}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Sixteen bytes a line: "0x41,0x42,...".
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
  get_filename_component(name "${input}" NAME)
  if(size EQUAL 0)
    string(APPEND body "constexpr std::array<char, 1> kText${index} = {0};\n\n")
  else()
    string(APPEND body "constexpr std::array<unsigned char, ${size}> kText${index} = {\n${bytes}};\n\n")
  endif()
  string(APPEND table "    Text{\"${name}\", reinterpret_cast<const char*>(kText${index}.data()), ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "struct Text {\n  std::string_view name;\n  const char* bytes;\n  std::size_t size;\n};\n\n")
string(APPEND body "const std::array<Text, ${index}> kTexts = {{\n${table}}};\n\n}  // namespace\n\n")
string(APPEND body "std::string_view RecordedText(std::string_view name) {\n")
string(APPEND body "  for (const Text& text : kTexts) {\n    if (text.name == name) return {text.bytes, text.size};\n  }\n  return {};\n}\n\n")
string(APPEND body "}  // namespace velmaro\n")

# Rewritten only when it changes, so that an unchanged recording rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL body)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${body}")
