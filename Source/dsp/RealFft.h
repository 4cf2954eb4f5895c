#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Real-input FFT of a fixed power-of-two size with its spectrum in split form (separate real and
// imaginary arrays of size / 2 + 1 bins). Every table and work buffer is allocated by the
// constructor, so the transforms never allocate; butterflies and the real-to-complex steps run
// four lanes at a time.
class RealFft
{
public:
    explicit RealFft (int size);

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return half + 1; }

    // input: size samples. re, im: getNumBins() values each. The input is left unchanged.
    void forward (const float* input, float* re, float* im) noexcept;

    // Inverse of forward, scaled by size (the caller folds 1 / size into its own gains).
    // re and im are left unchanged; output receives size samples.
    void inverseUnscaled (const float* re, const float* im, float* output) noexcept;

private:
    struct Stage
    {
        int length = 0; // points of each sub-transform at this stage
        int stride = 0; // interleaved sub-transforms
        int twiddleOffset = 0;
    };

    std::pair<float*, float*> complexForward (float* re, float* im, float* spareRe, float* spareIm, std::size_t firstStage) noexcept;
    static void radix4 (const Stage&, const float* tw, const float* xr, const float* xi, float* yr, float* yi) noexcept;
    static void radix2 (int stride, const float* xr, const float* xi, float* yr, float* yi) noexcept;

    int size = 0, half = 0;
    std::vector<Stage> stages;
    bool finalRadix2 = false;
    std::vector<float> twiddles; // per radix-4 stage: w1 re, w1 im, w2 re, w2 im, w3 re, w3 im (length / 4 each)
    std::vector<float> postRe, postIm; // exp(-2 pi i k / size), k < half
    std::vector<float> workRe, workIm, tempRe, tempIm;
};
