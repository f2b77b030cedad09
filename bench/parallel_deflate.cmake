# The body compressor: sequential zlib against ParallelDeflate, and
# zlib_ceiling, a stdin-to-stdout filter that bench/compare times as the
# ceiling for whole-process figures (and that writes its prose text).
add_executable(kalmo_parallel_deflate_bench ${CMAKE_CURRENT_SOURCE_DIR}/parallel_deflate_bench.cpp)
target_link_libraries(kalmo_parallel_deflate_bench PRIVATE kalmo_cipher benchmark::benchmark ZLIB::ZLIB)

add_executable(zlib_ceiling ${CMAKE_CURRENT_SOURCE_DIR}/zlib_ceiling.cpp)
target_link_libraries(zlib_ceiling PRIVATE kalmo_cipher ZLIB::ZLIB)

# rsa_floor: one RSA-OAEP step in a whole process with the format's libraries,
# the floor bench/compare sets beside the commands' 2 KiB runs.
add_executable(rsa_floor ${CMAKE_CURRENT_SOURCE_DIR}/rsa_floor.cpp)
target_link_libraries(rsa_floor PRIVATE OpenSSL::Crypto PkgConfig::GCRYPT ZLIB::ZLIB)

# make_bomb: the armoured block of a crafted message of MIB MiB of one
# letter, for measuring a decrypt's memory on it (bench/compare --bomb).
add_executable(make_bomb ${CMAKE_CURRENT_SOURCE_DIR}/make_bomb.cpp)
target_link_libraries(make_bomb PRIVATE kalmo_armour kalmo_cipher kalmo_keys ZLIB::ZLIB OpenSSL::Crypto
                      kalmo_test_support)
