# The window's road (whole-text commands) against the command line's
# (streaming commands) on 50 MiB of each text kind, with the parallel deflate
# and inflate alone beside them. Prints the ratios after the table.
add_executable(kalmo_road_bench ${CMAKE_CURRENT_SOURCE_DIR}/road_bench.cpp)
target_link_libraries(kalmo_road_bench PRIVATE kalmo_road benchmark::benchmark ZLIB::ZLIB kalmo_test_support kalmo_cipher)
