#pragma once
// A fixed block of doubles on a 64-byte boundary (one cache line, one AVX-512 vector),
// zeroed at construction. Memory is taken once and never resized, so the audio thread
// may use it freely.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

class AlignedBuffer {
public:
    static constexpr std::size_t alignment = 64;

    explicit AlignedBuffer(std::size_t count)
        : size_(count),
          data_(static_cast<double*>(::operator new(sizeof(double) * std::max<std::size_t>(count, 1),
                                                    std::align_val_t{alignment}))) {
        std::fill(data_.get(), data_.get() + size_, 0.0);
    }

    double* data() noexcept { return data_.get(); }
    const double* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }

private:
    struct Free {
        void operator()(double* p) const noexcept { ::operator delete(p, std::align_val_t{alignment}); }
    };
    std::size_t size_;
    std::unique_ptr<double, Free> data_;
};
