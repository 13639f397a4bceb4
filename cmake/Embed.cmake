# vx_embed(<target> <symbol> <file>): links <file>'s bytes into <target> without copying them at
# run time. C++ sees them as
#   extern "C" const unsigned char <symbol>_start[], <symbol>_end[];
# The object is rebuilt whenever <file> changes.
function(vx_embed target symbol file)
  get_filename_component(abs "${file}" ABSOLUTE)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  if(WIN32)
    set(section ".section .rdata,\"dr\"")
    set(note "")
  else()
    set(section ".section .rodata")
    set(note ".section .note.GNU-stack,\"\",@progbits")
  endif()
  file(CONFIGURE OUTPUT "${asm}" CONTENT
"${section}
.global ${symbol}_start
.global ${symbol}_end
.balign 16
${symbol}_start:
.incbin \"${abs}\"
${symbol}_end:
.byte 0
${note}
")
  set_source_files_properties("${asm}" PROPERTIES LANGUAGE ASM OBJECT_DEPENDS "${abs}")
  target_sources(${target} PRIVATE "${asm}")
endfunction()
