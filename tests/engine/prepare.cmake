# The preparation runs need the engine program and the siblings it calls.
if(TARGET engine_test_uni_prepare)
  foreach(dep dravik mirrolt zentrap vantrix)
    if(TARGET ${dep})
      add_dependencies(engine_test_uni_prepare ${dep})
    endif()
  endforeach()
endif()
