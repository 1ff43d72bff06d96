#pragma once
// Real transforms of power-of-two sizes on FFTW (single precision), in split form: a
// spectrum of n/2 + 1 bins held as one array of real parts and one of imaginary parts,
// which the room convolution multiplies and adds with plain vector loops.
//
// FFTW's planner is neither thread-safe nor quick, so each size is planned once per
// process, under a lock, off the audio thread, and kept until the process ends. Plans are
// made by estimate, never by measurement: the same plan every run, so the same
// arithmetic, so offline renders repeat byte for byte. Executing a plan is thread-safe
// and works on any arrays that start on 64-byte boundaries (FFTW's new-array execution):
// the audio thread only executes.

class RealFft {
public:
    /// The transform of `size` samples (a power of two, 2 or more). Never on the audio
    /// thread: the first request for a size plans it.
    static const RealFft& ofSize(int size);

    int size() const noexcept { return n; }

    /// time[size] to re[size/2 + 1] and im[size/2 + 1], unscaled; `time` is kept.
    void forward(const float* time, float* re, float* im) const noexcept;
    /// re and im to time[size], unscaled (a forward and an inverse multiply by `size`);
    /// re and im are destroyed.
    void inverse(float* re, float* im, float* time) const noexcept;

    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;
    ~RealFft();

private:
    explicit RealFft(int size);

    int n;
    void* toSpectrum = nullptr;  // fftwf_plan
    void* toTime = nullptr;      // fftwf_plan
};
