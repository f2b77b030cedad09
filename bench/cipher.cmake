# The cipher engine alone: a message encrypted in pieces of 16384 bytes and
# decrypted in runs of 3072 bytes (what the parser hands over per 4096
# armour characters), against zlib alone with the same parameters.
add_executable(kalmo_cipher_bench ${CMAKE_CURRENT_SOURCE_DIR}/cipher_bench.cpp)
target_link_libraries(kalmo_cipher_bench PRIVATE kalmo_cipher kalmo_keys kalmo_random benchmark::benchmark
                      ZLIB::ZLIB kalmo_test_support)
