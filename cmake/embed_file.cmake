file(READ ${INPUT} _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _bytes "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _array "${_hex}")
file(WRITE ${OUTPUT}
"// Generated from ${INPUT}; do not edit.\n#include <string_view>\nnamespace dunefold::embedded {\nstatic const char k_data[] = {${_array} '\\0'};\nextern const std::string_view ${SYMBOL};\nconst std::string_view ${SYMBOL}{k_data, ${_bytes}};\n}\n")
