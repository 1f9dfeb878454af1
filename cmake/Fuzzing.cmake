# Fuzz targets: every *_fuzz.cpp of a library's fuzz/ folder defines
# LLVMFuzzerTestOneInput. Each is built twice over:
# - <prefix>_<stem>_replay, in every build: a plain program that feeds files
#   and folders to the entry function. CTest replays the kept regression
#   inputs (fuzz/regressions/<stem>/) and the generated seeds through it.
# - <prefix>_<stem>, with INKNOTE_FUZZ (clang): the libFuzzer program.
# The seed generator of the library (fuzz/seeds.cpp) writes one folder of
# seeds per target; CTest runs it first (fixture "<prefix>_fuzz_seeds").
#
# inknote_add_fuzz_targets(<prefix> LIBS <libs...> [SUPPORT <sources...>])
function(inknote_add_fuzz_targets prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;SUPPORT" ${ARGN})
  set(support_dir ${CMAKE_SOURCE_DIR}/inkgeom/fuzz/support)
  set(seed_dir ${CMAKE_BINARY_DIR}/fuzz-seeds)

  set(seeds ${prefix}_fuzz_seeds)
  add_executable(${seeds} ${CMAKE_CURRENT_SOURCE_DIR}/seeds.cpp ${ARG_SUPPORT})
  target_link_libraries(${seeds} PRIVATE ${ARG_LIBS})
  target_include_directories(${seeds} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/inkgeom/fuzz)
  add_test(NAME ${seeds} COMMAND ${seeds} ${seed_dir})
  set_tests_properties(${seeds} PROPERTIES FIXTURES_SETUP ${seeds} TIMEOUT 120)

  file(GLOB fuzz_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp")
  foreach(src ${fuzz_sources})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${stem})
    set(replay ${prefix}_${stem}_replay)
    add_executable(${replay} ${src} ${support_dir}/replay_main.cpp ${ARG_SUPPORT})
    target_link_libraries(${replay} PRIVATE ${ARG_LIBS})
    target_include_directories(${replay} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/inkgeom/fuzz)
    set(regressions ${CMAKE_CURRENT_SOURCE_DIR}/regressions/${name})
    add_test(NAME ${prefix}_fuzz_replay_${name}
             COMMAND ${replay} ${regressions} ${seed_dir}/${prefix}_${name})
    set_tests_properties(${prefix}_fuzz_replay_${name} PROPERTIES FIXTURES_REQUIRED ${seeds} TIMEOUT 300)

    if(INKNOTE_FUZZ)
      set(fuzzer ${prefix}_${stem})
      add_executable(${fuzzer} ${src} ${ARG_SUPPORT})
      target_link_libraries(${fuzzer} PRIVATE ${ARG_LIBS})
      target_include_directories(${fuzzer} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/inkgeom/fuzz)
      target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
      set_property(GLOBAL APPEND PROPERTY INKNOTE_FUZZERS
                   "${prefix}_${name} $<TARGET_FILE:${fuzzer}> ${seed_dir}/${prefix}_${name} ${regressions}")
    endif()
  endforeach()
endfunction()

# Writes fuzz-targets.txt into the build folder: one line per libFuzzer
# program, "name program seed-folder regression-folder", for scripts/fuzz.
function(inknote_write_fuzz_target_list)
  get_property(lines GLOBAL PROPERTY INKNOTE_FUZZERS)
  string(JOIN "\n" content ${lines})
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${content}\n")
endfunction()

# Inputs in a library's fuzz/pending/<target>/ are findings in code that is
# being mended elsewhere: they are kept but not replayed, and move to
# fuzz/regressions/<target>/ with the mend.
