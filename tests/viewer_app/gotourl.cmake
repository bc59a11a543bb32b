# GotoURL is called from Debian's python3 through ctypes. A sanitizer build's library needs the
# address sanitizer's runtime loaded first, which the test preloads.
set(VELTO_ASAN_RUNTIME "")
if(VELTO_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE VELTO_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
velto_add_test(viewer_app_gotourl_python SOURCES ${CMAKE_CURRENT_LIST_DIR}/gotourl_python.cpp)
target_compile_definitions(viewer_app_gotourl_python PRIVATE
  VELTO_ASAN_RUNTIME="${VELTO_ASAN_RUNTIME}"
  VELTO_GOTOURL_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/gotourl_call.py")
velto_test_depends(viewer_app_gotourl_python veltourl wexholm)
