/*
 * Computes graduation scores in tenths of a point: a sixth of each of the first three years and
 * half of the fourth, so each float is rounded once.
 */
#include "common/graduation.h"

#include <algorithm>
#include <cmath>

namespace common {

namespace {

// Sixths and a half in tenths: (t1 + t2 + t3) / 60 + t4 / 20 = (t1 + t2 + t3 + 3 t4) / 60.
GraduationResult graded(long long sixtiethsNumerator)
{
    // Truncates: 80, 80, 80 and 90 give 2400 + 2700 = 5100, and 5100 / 60 = 85.
    const int score = int(sixtiethsNumerator / 60);
    return {score, gradeOf(score)};
}

} // namespace

int scoreInTenths(float score) { return int(std::lround(double(score) * 10.0)); }

GraduationResult fourthYearGraduation(float year1, float year2, float year3, int fourthYearTotal)
{
    // The fourth-year total is in whole points, capped; 30 * term equals 3 * term in tenths.
    const long long term = std::min(fourthYearTotal, kFourthYearTermCap);
    return graded(static_cast<long long>(scoreInTenths(year1)) + scoreInTenths(year2) + scoreInTenths(year3)
                  + 30 * term);
}

GraduationResult graduation(float year1, float year2, float year3, float year4)
{
    return graded(static_cast<long long>(scoreInTenths(year1)) + scoreInTenths(year2) + scoreInTenths(year3)
                  + 3LL * scoreInTenths(year4));
}

} // namespace common
