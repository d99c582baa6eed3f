# Writes a C++ source that defines ${SYMBOL} (namespace vimorel) as the bytes of
# ${INPUT}, NUL-terminated, every byte escaped so that the text reaches the
# program exactly as it is in the file (backslash escapes included).
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P embed_rules.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
set(body "")
set(line "")
set(i 0)
while(i LESS digits)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    string(APPEND line "\\x${byte}")
    math(EXPR i "${i} + 2")
    math(EXPR column "${i} % 64")
    if(column EQUAL 0 OR i EQUAL digits)
        string(APPEND body "    \"${line}\"\n")
        set(line "")
    endif()
endwhile()
if(body STREQUAL "")
    set(body "    \"\"\n")
endif()
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${name}; edit that file instead.
namespace vimorel {
extern const char ${SYMBOL}[];
const char ${SYMBOL}[] =
${body};
} // namespace vimorel
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
