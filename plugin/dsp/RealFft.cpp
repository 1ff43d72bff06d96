#include "RealFft.h"

#include <fftw3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>

void FftwFree::operator()(float* memory) const noexcept
{
    fftwf_free(memory);
}

AlignedFloats allocateFloats(std::size_t count, bool zeroed)
{
    float* memory = fftwf_alloc_real(count == 0 ? 1 : count);
    if (memory == nullptr)
        throw std::bad_alloc();
    if (zeroed)
        std::memset(memory, 0, (count == 0 ? 1 : count) * sizeof(float));
    return AlignedFloats(memory);
}

namespace {

// Guards FFTW's planner and the table of plans.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

const RealFft& RealFft::ofSize(int size)
{
    // Plans live as long as the process: a plan handed out is never freed under its user.
    static std::map<int, std::unique_ptr<RealFft>> plans;
    const std::lock_guard<std::mutex> hold(plannerLock());
    auto& plan = plans[size];
    if (plan == nullptr)
        plan.reset(new RealFft(size));
    return *plan;
}

RealFft::RealFft(int size) : n(size)
{
    // Planned on arrays aligned as every array the plans will later execute on.
    const auto bins = static_cast<std::size_t>(size / 2 + 1);
    const AlignedFloats time = allocateFloats(static_cast<std::size_t>(size));
    const AlignedFloats re = allocateFloats(bins), im = allocateFloats(bins);
    fftwf_iodim dimension{size, 1, 1};
    toSpectrum = fftwf_plan_guru_split_dft_r2c(1, &dimension, 0, nullptr, time.get(), re.get(), im.get(),
                                               FFTW_ESTIMATE);
    toTime = fftwf_plan_guru_split_dft_c2r(1, &dimension, 0, nullptr, re.get(), im.get(), time.get(),
                                           FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    if (toSpectrum == nullptr || toTime == nullptr)
        throw std::bad_alloc();
}

RealFft::~RealFft()
{
    // Only at the process's end, when the table goes: no planner runs any more.
    fftwf_destroy_plan(static_cast<fftwf_plan>(toSpectrum));
    fftwf_destroy_plan(static_cast<fftwf_plan>(toTime));
}

void RealFft::forward(const float* time, float* re, float* im) const noexcept
{
    // FFTW keeps the input of an out-of-place real-to-complex transform; its signature
    // only lacks the const.
    fftwf_execute_split_dft_r2c(static_cast<fftwf_plan>(toSpectrum), const_cast<float*>(time), re, im);
}

void RealFft::inverse(float* re, float* im, float* time) const noexcept
{
    fftwf_execute_split_dft_c2r(static_cast<fftwf_plan>(toTime), re, im, time);
}
