// Where the committed test data lives (set by the build).
#pragma once
#include <string>

namespace kalmo::test {
inline std::string DataDir() { return KALMO_TEST_DATA_DIR; }  // ".../tests/data"
inline std::string KeyDir() { return DataDir() + "/keys/"; }  // committed key files
}  // namespace kalmo::test
