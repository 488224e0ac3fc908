# usage_test.cmake - a benchmark given --help, or an option it does not
# know, prints its usage and writes nothing: it runs in an empty folder,
# with its temporary folder inside, which must stay empty.
#   cmake -DPROGRAM=<benchmark> -DFOLDER=<scratch folder> -P usage_test.cmake
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/tmp")
foreach(args IN ITEMS "--help" "--no-such-option" "--help 0.05" "company 0.05 --no-such-option")
  separate_arguments(argv UNIX_COMMAND "${args}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${FOLDER}/tmp" "${PROGRAM}" ${argv}
                  WORKING_DIRECTORY "${FOLDER}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${args}" "--help" help)
  if(help EQUAL 0 AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${args}: exit ${rc}, 0 expected\n${err}")
  elseif(NOT help EQUAL 0 AND rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${args}: exit 0, a refusal expected\n${out}")
  endif()
  if(NOT "${out}${err}" MATCHES "usage|--benchmark_filter")
    message(FATAL_ERROR "${PROGRAM} ${args}: no usage printed\n${out}${err}")
  endif()
  file(GLOB_RECURSE left LIST_DIRECTORIES true "${FOLDER}/*")
  list(REMOVE_ITEM left "${FOLDER}/tmp")
  if(left)
    message(FATAL_ERROR "${PROGRAM} ${args} wrote ${left}")
  endif()
endforeach()
file(REMOVE_RECURSE "${FOLDER}")
