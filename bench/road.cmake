# The window-free road end to end against zlib alone with the message
# format's parameters: encrypt-and-armour against deflate, decrypt against
# inflate. Prints the two ratios after the table.
add_executable(kalmo_road_bench ${CMAKE_CURRENT_SOURCE_DIR}/road_bench.cpp)
target_link_libraries(kalmo_road_bench PRIVATE kalmo_road benchmark::benchmark ZLIB::ZLIB kalmo_test_support)
