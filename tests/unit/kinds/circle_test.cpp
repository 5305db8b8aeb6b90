// Plane geometry: tolerant equality, downward rounding, the line parameter, Between and the
// crossings of a circle with a line and a segment, on records built by hand. Every crossing
// list is copied out and freed at once; the tests also check that the memory watch is back
// where it started, so a leaked inner list shows.
#include "kinds/circle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/mallocwatch.h"

namespace zenkor {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

int32_t BytesInUse() {
    int32_t statistics[4];
    GetMallocStatistics(statistics);
    return statistics[0];
}

// The valid entries of a crossing list; the list itself is freed here.
std::vector<Vektor> Take(Vektor* list, int count) {
    EXPECT_NE(list, nullptr);
    std::vector<Vektor> points(list, list + count);
    WatchFree(list);
    return points;
}

void ExpectPoints(const std::vector<Vektor>& got, const std::vector<Vektor>& want,
                  double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tolerance) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tolerance) << "point " << i;
    }
}

TEST(GeometryTest, EqualVektorToleranceIsInclusivePerCoordinate) {
    struct Case {
        Vektor a, b;
        int equal;
    } cases[] = {
        // The bound itself still counts: a strict comparison fails here.
        {{0, 0}, {1e-6, 0}, 1},
        {{0, 0}, {2e-6, 0}, 0},
        // 1e-6 in each coordinate is 1.4e-6 apart; a distance test would refuse it.
        {{0, 0}, {1e-6, -1e-6}, 1},
        // y alone decides, below as well as above.
        {{0, 0}, {0, -1.5e-6}, 0},
        // Equal infinite coordinates differ by NaN; only the exact test accepts them.
        {{INF, 1}, {INF, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.a.x << ", " << c.a.y << ") vs (" << c.b.x
                                        << ", " << c.b.y << ")");
        EXPECT_EQ(EqualVektor(c.a, c.b), c.equal);
        EXPECT_EQ(EqualVektor(c.b, c.a), c.equal);
    }
}

TEST(GeometryTest, RoundGoesDownNotToNearest) {
    struct Case {
        double x, step, want;
    } cases[] = {
        // Rounding to nearest would give 3e-6.
        {2.7e-6, 1e-6, 2e-6},
        {1e-7, 1e-6, 0},
        // Truncation towards zero would give 0 for negatives.
        {-5e-7, 1e-6, -1e-6},
        {-2.5, 1.0, -3.0},
        // A multiple stays itself (exact in binary).
        {-1.0, 0.5, -1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(round(c.x, c.step), c.want) << c.x << " step " << c.step;
}

TEST(GeometryTest, VektorArithmetic) {
    const Vektor d = VektorSub({5, -1}, {2, 3});
    EXPECT_EQ(d.x, 3);
    EXPECT_EQ(d.y, -4);
    EXPECT_EQ(VektorMul({3, -4}, {2, 5}), 6 - 20);
}

TEST(GeometryTest, OnLine) {
    struct Case {
        Line line;
        Vektor p;
        int on;
    } cases[] = {
        {{{0, 0}, {1, 0}}, {5, 0}, 1},
        {{{0, 0}, {1, 0}}, {5, 1e-7}, 1},
        {{{0, 0}, {1, 0}}, {5, 1}, 0},
        // D.x = 0: the parameter comes from y; dividing by D.x would make every point fail.
        {{{1, 0}, {0, 2}}, {1, 7}, 1},
        {{{1, 0}, {0, 2}}, {1.5, 7}, 0},
        // A slanted line: the parameter from x, y decides.
        {{{0, 0}, {1, 1}}, {2, 2}, 1},
        {{{0, 0}, {1, 1}}, {2, 3}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnLine(c.line, c.p), c.on) << "p (" << c.p.x << ", " << c.p.y << ")";
}

TEST(GeometryTest, GetLineLambda) {
    struct Case {
        Line line;
        Vektor p;
        double want;
    } cases[] = {
        // lambda counts multiples of the unnormalised D.
        {{{1, 1}, {2, 4}}, {4, 7}, 1.5},
        // D.x = 0 takes the parameter from y, with its sign.
        {{{0, 0}, {0, -2}}, {0, 3}, -1.5},
        // Rounded down to the grid, not towards zero.
        {{{0, 0}, {1, 0}}, {-5e-7, 0}, -1e-6},
        // x decides whenever D.x != 0, even for a point off the line (y alone would give 5).
        {{{0, 0}, {1, 1}}, {2, 5}, 2},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GetLineLambda(c.line, c.p), c.want) << "p (" << c.p.x << ", " << c.p.y
                                                             << ")";
}

// The line through a = (0, 0) and b = (2, 0) with D = a - b, so b has the smaller parameter.
TEST(GeometryTest, BetweenInEitherOrder) {
    const Line line{{0, 0}, {-2, 0}};
    struct Case {
        Vektor p, a, b;
        int want;
    } cases[] = {
        {{1, 0}, {0, 0}, {2, 0}, 1},
        // The interval is closed at both ends.
        {{2, 0}, {0, 0}, {2, 0}, 1},
        {{0, 0}, {0, 0}, {2, 0}, 1},
        {{3, 0}, {0, 0}, {2, 0}, 0},
        {{-1, 0}, {0, 0}, {2, 0}, 0},
        {{1, 1}, {0, 0}, {2, 0}, -1},
        {{1, 0}, {0, 1}, {2, 0}, -2},
        {{1, 0}, {0, 0}, {2, 1}, -2},
        // p is tested first: off-line p wins over an off-line end.
        {{1, 1}, {0, 1}, {2, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "p (" << c.p.x << ", " << c.p.y << ")");
        EXPECT_EQ(Between(c.p, c.a, c.b, line), c.want);
        EXPECT_EQ(Between(c.p, c.b, c.a, line), c.want) << "a and b exchanged";
    }
}

struct CutCase {
    const char* what;
    Line line;
    Circle circle;
    std::vector<Vektor> points;  // in the order of the list
};

TEST(GeometryTest, CircleLineCut) {
    const Circle unit5{{0, 0}, 5};
    const CutCase cases[] = {
        // The larger parameter comes first: (5, 0) lies further along D.
        {"secant", {{-10, 0}, {1, 0}}, unit5, {{5, 0}, {-5, 0}}},
        // Against the x axis the order flips; "larger x first" would be wrong.
        {"secant backwards", {{10, 0}, {-1, 0}}, unit5, {{-5, 0}, {5, 0}}},
        // Points are P + lambda*D with the line's own P, not the one moved to the centre.
        {"off-centre slanted", {{-5, -6}, {3, 4}}, {{1, 2}, 5}, {{4, 6}, {-2, -2}}},
        {"tangent", {{-10, 5}, {1, 0}}, unit5, {{0, 5}}},
        {"miss", {{-10, 6}, {1, 0}}, unit5, {}},
        // Discriminant about -1e-10: rounded down it stays negative (towards zero: a tangent).
        {"misses by a rounding error", {{0, 5 + 1e-11}, {1, 0}}, unit5, {}},
        // Discriminant about +1e-10 rounds to 0; unrounded it would be two points 2e-5 apart.
        {"tiny positive discriminant", {{0, 5 - 1e-11}, {1, 0}}, unit5, {{0, 5}}},
        // A long D: discriminant about 1.5e-4 survives rounding, but the two parameters lie
        // only about 2.4e-8 apart, within the tolerance: one touching point.
        {"parameters within tolerance", {{0, 5 - 1.5e-11}, {1000, 0}}, unit5, {{0, 5}}},
        // a*a and c*e overflow to infinity and their difference is NaN.
        {"NaN discriminant", {{1e200, 0}, {1, 0}}, {{0, 0}, 1}, {}},
        {"NaN radius", {{-10, 0}, {1, 0}}, {{0, 0}, NaN}, {}},
        // R*R overflows: an infinite discriminant names no point either.
        {"infinite discriminant", {{0, 0}, {1, 0}}, {{0, 0}, 1e200}, {}},
    };
    const int32_t before = BytesInUse();
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        int count = -1;
        Vektor* list = CircleLineCut(c.line, c.circle, &count);
        ExpectPoints(Take(list, count), c.points, 1e-4);
    }
    EXPECT_EQ(BytesInUse(), before);
}

struct SegmentCase {
    const char* what;
    Vektor a, b;
    Circle circle;
    std::vector<Vektor> points;
};

// The line is built as the circle derivation builds it: P = a, D = a - b.
TEST(GeometryTest, SchnittpunktStreckeKreisKeepsSegmentPoints) {
    const Circle r5{{0, 0}, 5};
    const Circle r10{{0, 0}, 10};
    const SegmentCase cases[] = {
        // The line meets the circle at (-5, 0) and (5, 0); (5, 0) is beyond b.
        {"one inside the segment", {-10, 0}, {0, 0}, r5, {{-5, 0}}},
        // Both kept, in the order of the line crossings (larger parameter first).
        {"both inside", {-10, 0}, {10, 0}, r5, {{-5, 0}, {5, 0}}},
        {"segment inside the circle", {-3, 0}, {3, 0}, r5, {}},
        // A corner of a bound rectangle on the circle is kept (closed segment); the other
        // crossing, (6, -8), lies beyond the far end.
        {"corner", {6, 8}, {6, 0}, r10, {{6, 8}}},
        // Both ends on the circle.
        {"both corners", {0, -10}, {0, 10}, r10, {{0, -10}, {0, 10}}},
        {"edge touching", {-10, 10}, {10, 10}, r10, {{0, 10}}},
    };
    const int32_t before = BytesInUse();
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Line line{c.a, VektorSub(c.a, c.b)};
        int count = -1;
        Vektor* list = SchnittpunktStreckeKreis(line, c.a, c.b, c.circle, &count);
        ExpectPoints(Take(list, count), c.points, 1e-6);
    }
    EXPECT_EQ(BytesInUse(), before);
}

// Only a point outside the segment is dropped: with a line that does not run through a and b,
// Between reports -2 and the crossings stay ("== 1" as the filter would drop them).
TEST(GeometryTest, SchnittpunktStreckeKreisKeepsPointsBetweenCannotPlace) {
    const Line line{{-10, 0}, {1, 0}};
    int count = -1;
    Vektor* list = SchnittpunktStreckeKreis(line, {0, 1}, {0, 2}, {{0, 0}, 5}, &count);
    ExpectPoints(Take(list, count), {{5, 0}, {-5, 0}}, 1e-6);
}

// A line with zero direction has the single point P, parameter 0 and no crossings; nothing
// divides by zero, so every result is finite.
TEST(GeometryTest, ZeroDirectionIsSafe) {
    const Line line{{5, 0}, {0, 0}};  // P lies on the circle below
    const Circle circle{{0, 0}, 5};

    EXPECT_EQ(OnLine(line, {5, 0}), 1);
    EXPECT_EQ(OnLine(line, {5, 1e-6}), 1);
    EXPECT_EQ(OnLine(line, {5, 1}), 0);

    EXPECT_EQ(GetLineLambda(line, {5, 0}), 0.0);
    EXPECT_EQ(GetLineLambda(line, {-3, 7}), 0.0);

    EXPECT_EQ(Between({5, 0}, {5, 0}, {5, 0}, line), 1);
    EXPECT_EQ(Between({6, 0}, {5, 0}, {5, 0}, line), -1);
    EXPECT_EQ(Between({5, 0}, {5, 0}, {6, 0}, line), -2);

    const int32_t before = BytesInUse();
    int count = -1;
    Vektor* list = CircleLineCut(line, circle, &count);
    EXPECT_EQ(count, 0);
    Take(list, 0);
    // D*D underflows to 0 although D is not zero: the same answer, not an infinite parameter.
    count = -1;
    list = CircleLineCut({{-10, 0}, {1e-200, 0}}, circle, &count);
    EXPECT_EQ(count, 0);
    Take(list, 0);
    count = -1;
    list = SchnittpunktStreckeKreis(line, {5, 0}, {5, 0}, circle, &count);
    EXPECT_EQ(count, 0);
    Take(list, 0);
    EXPECT_EQ(BytesInUse(), before);
}

}  // namespace
}  // namespace zenkor
