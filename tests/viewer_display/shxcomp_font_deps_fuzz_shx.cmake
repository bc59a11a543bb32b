# The font compiler and the program's stroke font for the tests that read them, and the
# outside check's script over the Hershey glyph file the font is made from.
if(TARGET txt_font)
  foreach(t viewer_display_test_shxcomp viewer_display_test_txt_draw)
    if(TARGET ${t})
      add_dependencies(${t} txt_font shxcomp)
      target_compile_definitions(${t} PRIVATE
        SHXCOMP_PATH="$<TARGET_FILE:shxcomp>"
        HERSHEY_ROMAN_SIMPLEX="${VELTO_HERSHEY_DIR}/rowmans.jhf"
        HERSHEY_GLYPHS_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/hershey_glyphs.py")
    endif()
  endforeach()
endif()
