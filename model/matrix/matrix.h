// Dense matrix with shared, reference-counted, copy-on-write storage.
//
// A matrixT is one handle to a body. Copies share the body; the first element
// access through a shared handle gives that handle a private copy, so writing
// through the returned reference never changes another handle's value.
// Size and index faults throw math::matrix_error and change nothing.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

// GCC 12 sees a use after free where one handle releases a body that another
// still counts; the reference count rules that out.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

namespace math {

class matrix_error : public std::logic_error {
  public:
    explicit matrix_error(const std::string& what) : std::logic_error(what) {}
    explicit matrix_error(const char* what) : std::logic_error(what) {}
};

namespace detail {
// Out of line, so the checked accessors stay small enough to inline.
[[noreturn, gnu::cold, gnu::noinline]] static void ThrowMatrixError(const char* what) {
    throw matrix_error(what);
}
}  // namespace detail

template <class T>
class matrixT {
    static_assert(std::is_trivially_copyable_v<T>, "matrixT holds plain numbers");

  public:
    // An empty 0 by 0 matrix.
    matrixT() : body_(NewBody(0, 0)) {}
    // Elements start at 0.
    matrixT(unsigned rows, unsigned cols) : body_(NewBody(rows, cols)) {}
    matrixT(const matrixT& other) : body_(other.body_) { ++body_->refCount; }
    matrixT& operator=(const matrixT& other) {
        ++other.body_->refCount;  // first, so self-assignment is safe
        Release(body_);
        body_ = other.body_;
        return *this;
    }
    ~matrixT() { Release(body_); }

    unsigned rows() const { return body_->rows; }
    unsigned cols() const { return body_->cols; }
    // Number of handles sharing this body.
    int use_count() const { return body_->refCount; }

    // Checked element access; detaches a shared body first.
    T& operator()(unsigned row, unsigned col) {
        CheckIndex(row, col);
        Detach();
        return body_->rowTable[row][col];
    }
    // Checked read of a const matrix; never copies.
    const T& operator()(unsigned row, unsigned col) const {
        CheckIndex(row, col);
        return body_->rowTable[row][col];
    }

    // Changes the current size. Elements inside the old size keep their values,
    // elements in rows or columns beyond it become 0.
    void resize(unsigned rows, unsigned cols) {
        const unsigned oldRows = body_->rows;
        const unsigned oldCols = body_->cols;
        if (body_->refCount == 1 && rows == body_->allocRows && cols == body_->allocCols) {
            body_->rows = rows;
            body_->cols = cols;
        } else {
            Body* fresh = NewBody(rows, cols);
            const unsigned r = rows < oldRows ? rows : oldRows;
            const unsigned c = cols < oldCols ? cols : oldCols;
            for (unsigned i = 0; i < r; ++i)
                for (unsigned j = 0; j < c; ++j) fresh->rowTable[i][j] = body_->rowTable[i][j];
            Release(body_);
            body_ = fresh;
        }
        for (unsigned i = 0; i < rows; ++i)
            for (unsigned j = 0; j < cols; ++j)
                if (i >= oldRows || j >= oldCols) body_->rowTable[i][j] = T(0);
    }

    matrixT& operator+=(const matrixT& b) {
        if (rows() != b.rows() || cols() != b.cols())
            detail::ThrowMatrixError(
                "matrixT::operator+= : Inconsistent matrix sizes in addition!");
        const matrixT keep(b);  // b may be *this
        Detach();
        for (unsigned i = 0; i < rows(); ++i)
            for (unsigned j = 0; j < cols(); ++j)
                body_->rowTable[i][j] += keep.body_->rowTable[i][j];
        return *this;
    }

    matrixT& operator-=(const matrixT& b) {
        if (rows() != b.rows() || cols() != b.cols())
            detail::ThrowMatrixError(
                "matrixT::operator-= : Inconsistent matrix sizes in subtraction!");
        const matrixT keep(b);
        Detach();
        for (unsigned i = 0; i < rows(); ++i)
            for (unsigned j = 0; j < cols(); ++j)
                body_->rowTable[i][j] -= keep.body_->rowTable[i][j];
        return *this;
    }

    matrixT& operator*=(const matrixT& b) {
        if (cols() != b.rows())
            detail::ThrowMatrixError(
                "matrixT::operator*= : Inconsistent matrix sizes in multiplication!");
        matrixT result(rows(), b.cols());
        for (unsigned i = 0; i < rows(); ++i)
            for (unsigned j = 0; j < b.cols(); ++j) {
                T sum = T(0);
                for (unsigned k = 0; k < cols(); ++k)
                    sum += body_->rowTable[i][k] * b.body_->rowTable[k][j];
                result.body_->rowTable[i][j] = sum;
            }
        *this = result;
        return *this;
    }

    matrixT& operator*=(T scalar) {
        Detach();
        for (unsigned i = 0; i < rows(); ++i)
            for (unsigned j = 0; j < cols(); ++j) body_->rowTable[i][j] *= scalar;
        return *this;
    }

    friend matrixT operator+(const matrixT& a, const matrixT& b) {
        matrixT r(a);
        r += b;
        return r;
    }
    friend matrixT operator-(const matrixT& a, const matrixT& b) {
        matrixT r(a);
        r -= b;
        return r;
    }
    friend matrixT operator*(const matrixT& a, const matrixT& b) {
        matrixT r(a);
        r *= b;
        return r;
    }
    friend matrixT operator*(const matrixT& a, T s) {
        matrixT r(a);
        r *= s;
        return r;
    }
    friend matrixT operator*(T s, const matrixT& a) { return a * s; }
    friend matrixT operator/(const matrixT& a, T s) { return a * (T(1) / s); }

  private:
    struct Body {
        T** rowTable;
        unsigned rows;
        unsigned cols;
        unsigned allocRows;
        unsigned allocCols;
        std::int32_t refCount;
    };

    // One allocation holds the body, the row table and the rows, each row its
    // own contiguous array.
    static Body* NewBody(unsigned rows, unsigned cols) {
        const std::size_t maxBytes = std::numeric_limits<std::size_t>::max() / 2;
        const std::size_t cells = std::size_t(rows) * std::size_t(cols);
        if (cols != 0 && cells / cols != rows) throw std::bad_alloc();
        if (cells > maxBytes / sizeof(T) || rows > maxBytes / sizeof(T*)) throw std::bad_alloc();
        const std::size_t tableOffset = RoundUp(sizeof(Body), alignof(T*));
        const std::size_t dataOffset = RoundUp(tableOffset + rows * sizeof(T*), alignof(T));
        void* raw = ::operator new(dataOffset + cells * sizeof(T));
        char* base = static_cast<char*>(raw);
        Body* body = new (raw) Body;
        body->rowTable = reinterpret_cast<T**>(base + tableOffset);
        T* data = reinterpret_cast<T*>(base + dataOffset);
        for (unsigned i = 0; i < rows; ++i) {
            body->rowTable[i] = data + std::size_t(i) * cols;
            for (unsigned j = 0; j < cols; ++j) body->rowTable[i][j] = T(0);
        }
        body->rows = rows;
        body->cols = cols;
        body->allocRows = rows;
        body->allocCols = cols;
        body->refCount = 1;
        return body;
    }

    static std::size_t RoundUp(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }

    static void Release(Body* body) {
        if (--body->refCount == 0) {
            body->~Body();
            ::operator delete(static_cast<void*>(body));
        }
    }

    void CheckIndex(unsigned row, unsigned col) const {
        if (row >= body_->rows || col >= body_->cols)
            detail::ThrowMatrixError("matrixT::operator(): Index out of range!");
    }

    void Detach() {
        if (body_->refCount > 1) DetachCopy();
    }

    // Out of line, so the element access stays small enough to inline.
    [[gnu::noinline]] void DetachCopy() {
        Body* copy = NewBody(body_->rows, body_->cols);
        for (unsigned i = 0; i < body_->rows; ++i)
            for (unsigned j = 0; j < body_->cols; ++j) copy->rowTable[i][j] = body_->rowTable[i][j];
        --body_->refCount;
        body_ = copy;
    }

    Body* body_;
};

// Square root of the sum of the squares of all elements; 0 for an empty matrix.
template <class T>
T norm(const matrixT<T>& m) {
    T sum = T(0);
    for (unsigned i = 0; i < m.rows(); ++i)
        for (unsigned j = 0; j < m.cols(); ++j) sum += m(i, j) * m(i, j);
    return std::sqrt(sum);
}

// Sum over the columns i of p of p(:, i) x q(:, k), k = i when q has at least
// two columns and 0 otherwise; for two 3-vectors the ordinary cross product.
template <class T>
matrixT<T> cross(const matrixT<T>& p, const matrixT<T>& q) {
    matrixT<T> r(3, 1);
    for (unsigned i = 0; i < p.cols(); ++i) {
        const unsigned k = q.cols() >= 2 ? i : 0;
        r(0, 0) += p(1, i) * q(2, k) - p(2, i) * q(1, k);
        r(1, 0) += p(2, i) * q(0, k) - p(0, i) * q(2, k);
        r(2, 0) += p(0, i) * q(1, k) - p(1, i) * q(0, k);
    }
    return r;
}

// A 3 by 1 column vector.
template <class T>
matrixT<T> vector3(T x, T y, T z) {
    matrixT<T> v(3, 1);
    v(0, 0) = x;
    v(1, 0) = y;
    v(2, 0) = z;
    return v;
}

}  // namespace math

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
