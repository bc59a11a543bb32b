# Fuzz targets, one per reader. Every build makes replay_<name>, which ctest runs over the
# inputs that once failed (regressions/<name>/) and over the target's seeds from
# tests/fixtures; the fuzz build (VELTO_FUZZ) also makes fuzz_<name> with libFuzzer under
# ${CMAKE_BINARY_DIR}/fuzz, and writes there the list of its seeds (fixtures and corpus files)
# that tests/fuzz/run_fuzzers.sh starts from.
set(VELTO_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
if(VELTO_FUZZ)
  add_custom_target(fuzz_all)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "")
endif()

# velto_add_fuzz(<name> SOURCES ... LIBS ... SEEDS <globs under tests/fixtures> CORPUS <globs
# under the corpus> BUILT <files the build makes> DEPENDS <their targets>); the files in
# seeds/<name>/ are seeds too.
function(velto_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS;CORPUS;BUILT;DEPENDS" ${ARGN})
  set(sources ${F_SOURCES} ${VELTO_FUZZ_DIR}/../test_env.cpp)
  set(defs VELTO_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures" VELTO_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      VELTO_TEST_BIN_DIR="${VELTO_BIN_DIR}" VELTO_TEST_CORPUS_DIR="${VELTO_CORPUS_DIR}")
  set(seeds "")
  foreach(g ${F_SEEDS})
    file(GLOB_RECURSE found ${CMAKE_SOURCE_DIR}/tests/fixtures/${g})
    list(APPEND seeds ${found})
  endforeach()
  if(EXISTS ${VELTO_FUZZ_DIR}/seeds/${name})
    file(GLOB own ${VELTO_FUZZ_DIR}/seeds/${name}/*)
    list(APPEND seeds ${own})
  endif()
  list(SORT seeds)
  list(REMOVE_DUPLICATES seeds)
  list(APPEND seeds ${F_BUILT})

  add_executable(replay_${name} ${sources} ${VELTO_FUZZ_DIR}/fuzz_replay_main.cpp)
  set_target_properties(replay_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(replay_${name} PRIVATE ${F_LIBS} platform)
  target_compile_definitions(replay_${name} PRIVATE ${defs})
  if(F_DEPENDS)
    add_dependencies(replay_${name} ${F_DEPENDS})
  endif()
  set(replay_inputs ${seeds})
  if(EXISTS ${VELTO_FUZZ_DIR}/regressions/${name})
    list(PREPEND replay_inputs ${VELTO_FUZZ_DIR}/regressions/${name})
  endif()
  add_test(NAME fuzz_replay_${name} COMMAND replay_${name} ${replay_inputs})
  set_tests_properties(fuzz_replay_${name} PROPERTIES ENVIRONMENT VELTO_DISPLAY=headless)

  if(VELTO_FUZZ)
    add_executable(fuzz_${name} ${sources})
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS} platform)
    target_compile_definitions(fuzz_${name} PRIVATE ${defs})
    add_dependencies(fuzz_all fuzz_${name} ${F_DEPENDS})
    foreach(g ${F_CORPUS})
      file(GLOB_RECURSE found ${VELTO_CORPUS_DIR}/${g})
      list(APPEND seeds ${found})
    endforeach()
    list(JOIN seeds "\n" lines)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.seeds "${lines}\n")
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${name}\n")
  endif()
endfunction()

velto_add_fuzz(gerber_reader SOURCES ${VELTO_FUZZ_DIR}/fuzz_gerber_reader.cpp LIBS common
  SEEDS gerber/*.gbr gerber/*.msk loader/*.msk open/*.gbr film/*.gbr
  CORPUS features/*.gbr features/*.GBR rs274d/*.off rs274d/*.gbr)

if(TARGET viewer_display)
  velto_add_fuzz(shx_font SOURCES ${VELTO_FUZZ_DIR}/fuzz_shx_font.cpp LIBS viewer_display common
    BUILT ${VELTO_BIN_DIR}/txt.shx DEPENDS txt_font)
  velto_add_fuzz(window_files SOURCES ${VELTO_FUZZ_DIR}/fuzz_window_files.cpp LIBS viewer_display viewer_data common)
endif()

if(TARGET viewer_app)
  velto_add_fuzz(report_template SOURCES ${VELTO_FUZZ_DIR}/fuzz_report_template.cpp
    LIBS viewer_app viewer_display viewer_data common
    SEEDS ../../viewer/app/templates/*)
  velto_add_fuzz(hvn_net SOURCES ${VELTO_FUZZ_DIR}/fuzz_hvn_net.cpp ${CMAKE_SOURCE_DIR}/viewer/app/net/hvn_net.cpp)
endif()

velto_add_fuzz(trennox SOURCES ${VELTO_FUZZ_DIR}/fuzz_trennox.cpp LIBS common
  SEEDS trennox/* gerber/*.gbr zentrap/*.gbr
  CORPUS features/*.gbr features/*.GBR)

velto_add_fuzz(gerber_convert SOURCES ${VELTO_FUZZ_DIR}/fuzz_gerber_convert.cpp LIBS common
  SEEDS cad/*.gbr zentrap/*.gbr
  CORPUS features/*.gbr features/*.gbx)

# zentrap is a program: its scanner's sources are compiled into the target.
find_path(VELTO_FUZZ_CLIPPER_INCLUDE clipper.hpp PATH_SUFFIXES polyclipping)
find_library(VELTO_FUZZ_CLIPPER_LIB NAMES polyclipping)
velto_add_fuzz(zentrap_scan SOURCES ${VELTO_FUZZ_DIR}/fuzz_zentrap_scan.cpp
  ${CMAKE_SOURCE_DIR}/siblings/zentrap/zentrap_scan.cpp ${CMAKE_SOURCE_DIR}/siblings/zentrap/zentrap_shapes.cpp
  LIBS common ${VELTO_FUZZ_CLIPPER_LIB}
  SEEDS zentrap/*.gbr trennox/*.gbr gerber/*.gbr
  CORPUS features/*.gbr features/*.GBR)
# The scan's readerClean against the reader's own pass.
velto_add_fuzz(zentrap_reader_clean SOURCES ${VELTO_FUZZ_DIR}/fuzz_zentrap_reader_clean.cpp
  ${CMAKE_SOURCE_DIR}/siblings/zentrap/zentrap_scan.cpp ${CMAKE_SOURCE_DIR}/siblings/zentrap/zentrap_fault.cpp
  LIBS common
  SEEDS zentrap/*.gbr gerber/*.gbr
  CORPUS features/*.gbr features/*.GBR)
foreach(t replay_zentrap_scan fuzz_zentrap_scan)
  if(TARGET ${t})
    target_include_directories(${t} PRIVATE ${VELTO_FUZZ_CLIPPER_INCLUDE})
  endif()
endforeach()

if(TARGET viewer_data)
  velto_add_fuzz(aperture_file SOURCES ${VELTO_FUZZ_DIR}/fuzz_aperture_file.cpp LIBS viewer_data common
    SEEDS apt/* app/*.apt loader/*.apt engine/*.apt
    CORPUS rs274d/*.apt rs274d/*.gap rs274d/*.apr)
endif()

velto_add_fuzz(profile SOURCES ${VELTO_FUZZ_DIR}/fuzz_profile.cpp
  SEEDS app/*.ini app/*.job job/*.job engine/*.job film/*.job loader/*.job)

if(TARGET viewer_data)
  velto_add_fuzz(job_file SOURCES ${VELTO_FUZZ_DIR}/fuzz_job_file.cpp LIBS viewer_data common
    SEEDS job/*.job app/*.job loader/*.job film/*.job)
endif()

if(TARGET filmmerge_lib)
  velto_add_fuzz(flm_ini SOURCES ${VELTO_FUZZ_DIR}/fuzz_flm_ini.cpp LIBS filmmerge_lib common
    SEEDS film/*.job job/*.job app/*.job engine/*.job)
endif()

# setmorn's assembly of an RS-274D layer with a fixed aperture file.
if(TARGET setmorn)
  velto_add_fuzz(setmorn SOURCES ${VELTO_FUZZ_DIR}/fuzz_setmorn.cpp LIBS setmorn common
    SEEDS gerber/*.gbr film/*.gbr open/*.gbr app/*.gbr loader/*.gbr
    CORPUS rs274d/*.off)
endif()

if(TARGET engine_lib)
  velto_add_fuzz(apt_config SOURCES ${VELTO_FUZZ_DIR}/fuzz_apt_config.cpp LIBS engine_lib common
    SEEDS engine/*.apt apt/*.apt loader/*.apt app/*.apt)
  velto_add_fuzz(clip_windows SOURCES ${VELTO_FUZZ_DIR}/fuzz_clip_windows.cpp LIBS engine_lib common
    SEEDS engine/*.clp)
endif()

if(TARGET engine_lib)
  velto_add_fuzz(kdv_reader SOURCES ${VELTO_FUZZ_DIR}/fuzz_kdv_reader.cpp LIBS engine_lib common)
endif()
velto_add_fuzz(stream_dump SOURCES ${VELTO_FUZZ_DIR}/fuzz_stream_dump.cpp ${CMAKE_SOURCE_DIR}/tests/common/stream_dump.cpp)

if(TARGET filmmerge_lib)
  velto_add_fuzz(flm_scan SOURCES ${VELTO_FUZZ_DIR}/fuzz_flm_scan.cpp LIBS filmmerge_lib common
    SEEDS film/*.gbr open/*.gbr open/*.msk gerber/*.gbr
    CORPUS features/*.gbr rs274d/*.off)
endif()
