#pragma once

#include <cstddef>

namespace mossbright::test {

/// The most heap memory held at once through operator new while the object
/// lives, beyond what was held when it was made. The test program replaces
/// the global operator new and delete to count every block's usable size.
class HeapPeak {
  public:
    HeapPeak();
    /// Bytes, as the allocator counts them.
    std::size_t bytes() const;

  private:
    long long start_;
};

}  // namespace mossbright::test
