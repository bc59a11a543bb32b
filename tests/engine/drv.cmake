# The program runs need the engine program built first.
if(TARGET engine_test_dravik_run AND TARGET dravik)
  add_dependencies(engine_test_dravik_run dravik)
endif()
