# dunefold_embed(TARGET_SOURCES_VAR INPUT SYMBOL): turns a data file into a C++
# source that defines `extern const std::string_view SYMBOL` in namespace
# dunefold::embedded, holding the file's bytes unchanged.
function(dunefold_embed out_var input symbol)
  set(_out ${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${_out} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${input}")
  set(${out_var} ${${out_var}} ${_out} PARENT_SCOPE)
endfunction()
