#pragma once
// A circular delay line of single-precision samples for the reverbs. Its length is a
// power of two so that every index wraps with a mask; memory is taken only in `prepare`.
//
// Positions are in samples, counted back from the write index: position 1 is the
// sample written last, and `read` interpolates linearly between the slots ⌊p⌋ and
// ⌊p⌋ + 1 behind the write index. Whether the current input counts is thus decided by
// the caller's order of reads and writes.

#include <cstddef>
#include <vector>

class ReverbDelayLine {
public:
    /// Sizes the line to the smallest power of two not below `minimumLength` (and at
    /// least 4), zero-filled, with the write index at 0.
    void prepare(int minimumLength) {
        int length = 4;
        while (length < minimumLength) length *= 2;
        buffer.assign(static_cast<size_t>(length), 0.0f);
        mask = length - 1;
        writeIndex = 0;
    }

    void clear() noexcept {
        for (float& x : buffer) x = 0.0f;
    }

    int length() const noexcept { return static_cast<int>(buffer.size()); }

    /// Stores x at the write index and advances it.
    void write(float x) noexcept {
        buffer[static_cast<size_t>(writeIndex)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    /// The slot `delay` samples behind the write index.
    float at(int delay) const noexcept { return buffer[static_cast<size_t>((writeIndex - delay) & mask)]; }

    /// Linear interpolation at a fractional position p >= 0 behind the write index.
    float read(float position) const noexcept {
        const int i = static_cast<int>(position);
        const float f = position - static_cast<float>(i);
        const float a = at(i);
        const float b = at(i + 1);
        return a + (b - a) * f;
    }

private:
    std::vector<float> buffer;
    int mask = 0;
    int writeIndex = 0;
};
