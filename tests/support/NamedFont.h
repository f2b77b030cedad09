// The fit tests run under a monospace font named in KALMO_TEST_MONOSPACE
// (picked through a fontconfig file, see tests/gui/CMakeLists.txt). When
// the font is not installed fontconfig quietly gives another: the run would
// then measure the wrong font, so it fails and says so instead.
#pragma once

#include <QFontDatabase>
#include <QFontInfo>
#include <QString>

#include <cstdlib>

#include <gtest/gtest.h>

namespace kalmo::test {

inline void ExpectNamedMonospace() {
    const char* named = std::getenv("KALMO_TEST_MONOSPACE");
    if (named == nullptr) return;
    const QFontInfo got(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EXPECT_EQ(got.family().toStdString(), named)
        << "the font " << named << " is not installed (scripts/setup installs it); another stood in";
}

}  // namespace kalmo::test
