# One short run of a fuzzer for CTest, repeatable: a fixed seed and number of
# inputs, a fresh working corpus beside the seeds (which stay as they are).
#   cmake -DFUZZER=... -DSEEDS=dir -DWORK=dir -DRUNS=n -DSECONDS=s [-DDICT=file] -P smoke.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/findings)
set(dict_option "")
if(DICT)
    set(dict_option -dict=${DICT})
endif()
execute_process(
    COMMAND ${FUZZER} -seed=1 -runs=${RUNS} -max_total_time=${SECONDS} -max_len=8192 -timeout=10
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=${WORK}/findings/ ${dict_option}
            ${WORK}/corpus ${SEEDS}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${FUZZER} found a problem (status ${status}); the input is in ${WORK}/findings")
endif()
