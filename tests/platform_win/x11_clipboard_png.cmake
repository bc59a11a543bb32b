# The clipboard test under Xvfb decodes the PNG another client reads, with libpng itself.
find_package(PNG QUIET)
if(PNG_FOUND AND TARGET platform_win_test_x11_clipboard)
  target_link_libraries(platform_win_test_x11_clipboard PRIVATE PNG::PNG)
  target_compile_definitions(platform_win_test_x11_clipboard PRIVATE VELTO_TEST_HAVE_PNG=1)
endif()
