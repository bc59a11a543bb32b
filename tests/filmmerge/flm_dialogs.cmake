# The dialog tests run the film writers and the scanner of the program directory, and the
# program's own runs start pellix there: build them first.
foreach(t filmmerge_test_flm_dialogs filmmerge_test_flm_dialogs_layers filmmerge_test_flm_dialogs_program
          filmmerge_test_flm_dialogs_x11)
  if(TARGET ${t})
    foreach(dep pellix zentrap molvek quandrel brisnet)
      if(TARGET ${dep})
        add_dependencies(${t} ${dep})
      endif()
    endforeach()
  endif()
endforeach()
