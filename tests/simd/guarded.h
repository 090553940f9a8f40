// Arrays that end where an inaccessible page begins, for the fast kernels'
// tests: reading or writing one element past the end faults.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <new>

namespace gx::test {

// n doubles that end where an inaccessible page begins.
class guarded {
  public:
    explicit guarded(std::size_t n) : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        const std::size_t bytes = n * sizeof(double);
        length_ = (bytes + page_ - 1) / page_ * page_ + page_;
        void* m =
            mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<char*>(m);
        if (mprotect(base_ + length_ - page_, page_, PROT_NONE) != 0) {
            munmap(base_, length_);
            throw std::bad_alloc();
        }
        data_ = reinterpret_cast<double*>(base_ + length_ - page_ - bytes);
    }
    ~guarded() { munmap(base_, length_); }
    guarded(const guarded&) = delete;
    guarded& operator=(const guarded&) = delete;
    double* data() const { return data_; }

  private:
    std::size_t page_;
    std::size_t length_ = 0;
    char* base_ = nullptr;
    double* data_ = nullptr;
};

} // namespace gx::test
