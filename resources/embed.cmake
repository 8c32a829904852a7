# Turns a binary file into a C++ source holding its bytes: cmake -DINPUT= -DOUTPUT= -DNAME= -P
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include \"resources.h\"\n\nnamespace zepral {\nnamespace {\nconst unsigned char data[] = {\n${bytes}\n};\n}\nconst std::span<const unsigned char> ${NAME}(data, ${size});\n}\n")
