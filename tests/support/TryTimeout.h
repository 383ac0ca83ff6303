#pragma once

// Included ahead of every test source. A QTRY waits for an event; its limit only ends a wait
// that would never end. Qt's 5 s is less than a loaded two-core machine may take for a whole
// flow over shell fakes, so the plain forms wait up to a minute (a test that passes is not
// slowed: the wait ends when the condition holds). Timing claims belong in benchmarks.
#include <QtTest/qtestcase.h>

namespace vondrel::test {
inline constexpr int kTryTimeoutMs = 60000;
} // namespace vondrel::test

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, vondrel::test::kTryTimeoutMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression)                                                                \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, vondrel::test::kTryTimeoutMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, vondrel::test::kTryTimeoutMs)
#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ(left, right) QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, vondrel::test::kTryTimeoutMs)
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE(left, right) QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, vondrel::test::kTryTimeoutMs)
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT(left, right) QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, vondrel::test::kTryTimeoutMs)
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE(left, right) QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, vondrel::test::kTryTimeoutMs)
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT(left, right) QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, vondrel::test::kTryTimeoutMs)
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE(left, right) QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, vondrel::test::kTryTimeoutMs)
