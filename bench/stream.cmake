# The streaming road on a long text: throughput of encrypt and decrypt and
# the process's peak memory, which must stay flat whatever the text's length.
add_executable(kalmo_stream_bench ${CMAKE_CURRENT_SOURCE_DIR}/stream_bench.cpp)
target_link_libraries(kalmo_stream_bench PRIVATE kalmo_road benchmark::benchmark kalmo_test_support)
