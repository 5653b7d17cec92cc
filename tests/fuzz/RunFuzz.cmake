# Runs one fuzz target from its seeds for a fixed number of runs with a fixed
# seed, in a fresh work folder so that every run starts the same way.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND ${FUZZER} ${WORK} ${SEEDS} -runs=${RUNS} -seed=1 -max_len=4096 -timeout=20
          -artifact_prefix=${WORK}/
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${rc}); the failing input is in ${WORK}")
endif()
