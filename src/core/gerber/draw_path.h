#pragma once
// The points of a draw, start point first. Nearly every draw of a real file is one straight
// segment: its two points are kept in place, so that such a draw costs no allocation of its
// own when it is made, copied or freed. The flattened points of an arc are kept on the heap.
// Reads like a contiguous sequence of points (std::span<const Point> takes it as one).
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "core/geometry/geometry.h"

namespace kv {

class DrawPath {
 public:
  DrawPath() = default;
  DrawPath(std::initializer_list<Point> points) { assign(points.begin(), points.size()); }
  DrawPath(std::span<const Point> points) { assign(points.data(), points.size()); }
  DrawPath(const std::vector<Point>& points) { assign(points.data(), points.size()); }
  DrawPath(const DrawPath& other) { assign(other.data(), other.size_); }
  DrawPath(DrawPath&& other) noexcept : store_(other.store_), size_(other.size_) {
    other.size_ = 0;
  }
  DrawPath& operator=(const DrawPath& other) {
    if (this != &other) {
      DrawPath copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  DrawPath& operator=(DrawPath&& other) noexcept {
    if (this != &other) {
      release();
      store_ = other.store_;
      size_ = other.size_;
      other.size_ = 0;
    }
    return *this;
  }
  ~DrawPath() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Point* data() { return on_heap() ? store_.heap : store_.local; }
  const Point* data() const { return on_heap() ? store_.heap : store_.local; }
  Point* begin() { return data(); }
  Point* end() { return data() + size_; }
  const Point* begin() const { return data(); }
  const Point* end() const { return data() + size_; }
  Point& operator[](std::size_t i) { return data()[i]; }
  const Point& operator[](std::size_t i) const { return data()[i]; }
  Point& front() { return data()[0]; }
  const Point& front() const { return data()[0]; }
  Point& back() { return data()[size_ - 1]; }
  const Point& back() const { return data()[size_ - 1]; }

  friend bool operator==(const DrawPath& a, const DrawPath& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.size_; ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kInPlace = 2;
  bool on_heap() const { return size_ > kInPlace; }
  void assign(const Point* points, std::size_t n) {
    if (n > kInPlace) store_.heap = new Point[n];
    size_ = n;
    std::copy(points, points + n, data());
  }
  void release() {
    if (on_heap()) delete[] store_.heap;
    size_ = 0;
  }

  union Store {
    Point local[kInPlace];
    Point* heap;
    Store() : local{} {}
  } store_;
  std::size_t size_ = 0;
};

}  // namespace kv
