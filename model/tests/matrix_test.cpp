/*
 * Checks math::matrixT<float> with GoogleTest. Handles share one body on copy and assignment and
 * detach on a non-const write, which the tests watch through use_count and element addresses.
 * Bounds and size faults throw matrix_error with fixed messages and leave the target unchanged.
 * Products, scalar operations, resize, norm and cross are checked against worked values. Filled
 * makes each cell's value readable from its indices, and ThrownMessage turns each throwing lambda
 * into a string so all fault cases run from one table.
 */
#include "matrix/matrix.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using math::matrix_error;
using Mat = math::matrixT<float>;

namespace {

// Gives cell (i, j) the value 10 i + j + 1, so an expected value can be read from its indices: (1,
// 0) is 11, (2, 0) is 21 and (0, 2) is 3.
Mat Filled(unsigned rows, unsigned cols) {
    Mat m(rows, cols);
    for (unsigned i = 0; i < rows; ++i)
        for (unsigned j = 0; j < cols; ++j) m(i, j) = float(10 * i + j + 1);
    return m;
}

// Returns the what() text of a matrix_error thrown by f, or a sentinel when f returns normally, so
// a missing throw shows up as a mismatched string; any other exception type passes through.
std::string ThrownMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const matrix_error& e) {
        return e.what();
    }
    return "(no throw)";
}

}  // namespace

TEST(Matrix, CopySharesUntilWriteAndWriteNeverLeaksToOtherHandle) {
    Mat a = Filled(3, 1);
    Mat b = a;
    // The copy shares one body, so both handles report two owners until one of them writes.
    EXPECT_EQ(a.use_count(), 2);
    // A non-const element write on the shared b gives b its own body first, so a keeps 11 and each
    // handle ends with one owner.
    b(1, 0) = 99.0f;
    EXPECT_EQ(a(1, 0), 11.0f);
    EXPECT_EQ(b(1, 0), 99.0f);
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(b.use_count(), 1);

    // Assignment shares too, and self-assignment keeps the value.
    Mat c(2, 2);
    c = a;
    EXPECT_EQ(a.use_count(), 2);
    Mat& alias = c;
    // Assigning a handle to itself through a reference must keep the body and its values.
    c = alias;
    EXPECT_EQ(c(2, 0), 21.0f);
    // c still shares its body with a, so the in-place sum detaches c before writing: 21 + 21 gives
    // 42 in c while a keeps 21.
    c += c;
    EXPECT_EQ(c(2, 0), 42.0f);
    EXPECT_EQ(a(2, 0), 21.0f);
}

TEST(Matrix, WriteToUnsharedMatrixDoesNotCopy) {
    Mat a = Filled(3, 3);
    // With one owner, a write goes straight to the existing storage, so the address of cell (0, 0)
    // stays the same.
    float* before = &a(0, 0);
    a(2, 2) = 5.0f;
    EXPECT_EQ(&a(0, 0), before);
    EXPECT_EQ(a.use_count(), 1);
}

TEST(Matrix, ConstReadOfSharedMatrixDoesNotDetach) {
    Mat a = Filled(3, 1);
    const Mat b = a;
    // Element access on a const handle only reads, so the body stays shared between a and b.
    EXPECT_EQ(b(0, 0), 1.0f);
    EXPECT_EQ(a.use_count(), 2);
}

TEST(Matrix, FaultsThrowTheirMessageAndChangeNothing) {
    const std::string index = "matrixT::operator(): Index out of range!";
    const std::string add = "matrixT::operator+= : Inconsistent matrix sizes in addition!";
    const std::string sub = "matrixT::operator-= : Inconsistent matrix sizes in subtraction!";
    const std::string mul = "matrixT::operator*= : Inconsistent matrix sizes in multiplication!";
    Mat v = Filled(3, 1);
    Mat w = Filled(3, 1);
    Mat m = Filled(3, 3);
    const Mat cv = v;
    struct Case {
        const char* what;
        std::function<void()> op;
        std::string message;
    } cases[] = {
        {"row past end", [&] { v(3, 0) = 1; }, index},
        {"col past end", [&] { v(0, 1) = 1; }, index},
        {"const read past end", [&] { (void)cv(3, 0); }, index},
        {"negative index", [&] { (void)v(unsigned(-1), 0); }, index},
        {"add", [&] { v += m; }, add},
        {"binary plus", [&] { (void)(v + m); }, add},
        {"subtract", [&] { v -= m; }, sub},
        {"binary minus", [&] { (void)(m - v); }, sub},
        {"vector times vector", [&] { (void)(v * w); }, mul},
        {"in-place product", [&] { v *= w; }, mul},
        {"cross with short vector", [&] { (void)math::cross(Mat(2, 1), v); }, index},
    };
    // Each case must throw exactly its message, and the case name is printed on a failure.
    // unsigned(-1) wraps to the largest unsigned value and fails the same bounds check as a row
    // past the end. A 3 by 1 times 3 by 1 product fails because the inner sizes, 1 and 3, differ.
    for (const Case& c : cases) {
        EXPECT_EQ(ThrownMessage(c.op), c.message) << c.what;
    }
    // After every failed operation v still holds its original 3 by 1 values, so a throw leaves the
    // target unchanged.
    EXPECT_EQ(v(2, 0), 21.0f);
    EXPECT_EQ(v.rows(), 3u);
    EXPECT_EQ(v.cols(), 1u);
    // The same size fault can also be caught through the standard std::logic_error base.
    try {
        v += m;
    } catch (const std::logic_error& e) {  // matrix_error is a logic_error
        SUCCEED();
    }
}

TEST(Matrix, ProductsAndScalars) {
    Mat r(3, 3);
    // Rotation by +90 degrees about Z.
    r(0, 1) = -1;
    r(1, 0) = 1;
    r(2, 2) = 1;
    Mat x = math::vector3(1.0f, 0.0f, 0.0f);
    // With r(0, 1) = -1 and r(1, 0) = 1, x = (1, 0, 0) maps to (0, 1, 0).
    Mat y = r * x;
    ASSERT_EQ(y.rows(), 3u);
    ASSERT_EQ(y.cols(), 1u);
    EXPECT_EQ(y(0, 0), 0.0f);
    EXPECT_EQ(y(1, 0), 1.0f);
    EXPECT_EQ(y(2, 0), 0.0f);
    EXPECT_EQ(x(0, 0), 1.0f);  // operands untouched

    Mat m = Filled(2, 3);
    Mat t = Filled(3, 2);
    m *= t;  // the handle takes the 2 by 2 result
    EXPECT_EQ(m.rows(), 2u);
    EXPECT_EQ(m.cols(), 2u);
    // Cell (0, 0) is row (1, 2, 3) of m times column (1, 11, 21) of t, which is 86; cell (1, 1) is
    // (11, 12, 13) times (2, 12, 22), which is 452.
    EXPECT_EQ(m(0, 0), 1 * 1 + 2 * 11 + 3 * 21);
    EXPECT_EQ(m(1, 1), 11 * 2 + 12 * 12 + 13 * 22);

    // Scaling and division return new matrices: 1 * 4 = 4, 4 / 2 = 2, and x stays at 1.
    Mat s = x * 4.0f;
    Mat d = s / 2.0f;
    EXPECT_EQ(s(0, 0), 4.0f);
    EXPECT_EQ(d(0, 0), 2.0f);
    EXPECT_EQ(x(0, 0), 1.0f);
    Mat diff = s - d;
    EXPECT_EQ(diff(0, 0), 2.0f);
}

TEST(Matrix, ResizeKeepsOverlapAndZeroesNewCells) {
    Mat a = Filled(6, 6);
    Mat col = a;
    // Resizing the shared col detaches it and keeps the top-left 3 by 1 overlap, which holds 1, 11
    // and 21.
    col.resize(3, 1);
    EXPECT_EQ(col.rows(), 3u);
    EXPECT_EQ(col.cols(), 1u);
    EXPECT_EQ(col(0, 0), 1.0f);
    EXPECT_EQ(col(2, 0), 21.0f);
    EXPECT_EQ(a.rows(), 6u);  // the other handle keeps its size

    Mat wide = Filled(6, 6);
    // Rows shrink while columns grow past 6: cells with j below 6 keep 10 i + j + 1, and the new
    // columns 6 to 9 read zero.
    wide.resize(3, 10);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 10; ++j)
            EXPECT_EQ(wide(i, j), j < 6 ? float(10 * i + j + 1) : 0.0f) << i << "," << j;

    // Growing back to the allocated size reuses the body and zeroes only the
    // cells outside the previous current size.
    Mat b = Filled(3, 10);
    b.resize(3, 1);
    b.resize(3, 10);
    EXPECT_EQ(b(2, 0), 21.0f);
    EXPECT_EQ(b(2, 9), 0.0f);
}

TEST(Matrix, NormAndCross) {
    // 3^2 + 4^2 + 12^2 = 169, so the norm is 13; an empty matrix has norm 0.
    EXPECT_FLOAT_EQ(math::norm(math::vector3(3.0f, 4.0f, 12.0f)), 13.0f);
    EXPECT_EQ(math::norm(Mat()), 0.0f);
    Mat z = math::cross(math::vector3(1.0f, 0.0f, 0.0f), math::vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(z(0, 0), 0.0f);
    EXPECT_EQ(z(1, 0), 0.0f);
    EXPECT_EQ(z(2, 0), 1.0f);
    // (1, 2, 3) x (4, 5, 6) = (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    Mat c = math::cross(math::vector3(1.0f, 2.0f, 3.0f), math::vector3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(c(0, 0), -3.0f);
    EXPECT_EQ(c(1, 0), 6.0f);
    EXPECT_EQ(c(2, 0), -3.0f);

    // Column-wise sum against a single column of q.
    Mat p(3, 2);
    p(0, 0) = 1;  // x
    p(1, 1) = 1;  // y
    Mat q = math::vector3(0.0f, 0.0f, 1.0f);
    Mat s = math::cross(p, q);  // x cross z + y cross z = (0,-1,0) + (1,0,0)
    EXPECT_EQ(s(0, 0), 1.0f);
    EXPECT_EQ(s(1, 0), -1.0f);
    EXPECT_EQ(s(2, 0), 0.0f);
}
