#include "RealFft.h"

#include <fftw3.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>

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
    float* time = fftwf_alloc_real(static_cast<std::size_t>(size));
    float* re = fftwf_alloc_real(bins);
    float* im = fftwf_alloc_real(bins);
    fftwf_iodim dimension{size, 1, 1};
    if (time != nullptr && re != nullptr && im != nullptr) {
        toSpectrum = fftwf_plan_guru_split_dft_r2c(1, &dimension, 0, nullptr, time, re, im, FFTW_ESTIMATE);
        toTime = fftwf_plan_guru_split_dft_c2r(1, &dimension, 0, nullptr, re, im, time,
                                               FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    fftwf_free(time);
    fftwf_free(re);
    fftwf_free(im);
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
