# The picked-job runs write films through the film libraries of the program directory.
if(TARGET filmmerge_test_flm_dialogs_picked_job)
  foreach(dep pellix zentrap molvek quandrel brisnet)
    if(TARGET ${dep})
      add_dependencies(filmmerge_test_flm_dialogs_picked_job ${dep})
    endif()
  endforeach()
endif()
