/*
 * Runs a grid of second-order filter stages over several channels, four filters at a time in one
 * SSE register. set_config picks one of three mappings of stages and channels onto packs and
 * lanes, locate turns a stage and channel into that position, and set_biquad writes coefficients
 * there, at once or as a ramp. process_block hands over to the mapping's own routine, which cuts
 * the samples where a ramp ends and filters each chunk from registers before writing the pack
 * back. set_config resets the packs, so carrying filters across it takes save_info before and
 * restore_info after.
 */
#include "dsplib/dsp/biquad_pack_sse.h"

#include "dsplib/archi/flush_denormals_scope.h"
#include "dsplib/dsp/basic_mixing.h"
#include "dsplib/dsp/basic_mixing_fpu.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ohm::dsp {

namespace {

// Coefficients are held in the order b0, b1, b2, a1, a2 wherever an array has this size; set_lane,
// the filter methods and save_info all rely on it.
constexpr int nbr_coefs = 5;
// In frames, not floats: the work buffer holds four lanes of this length, and the two-channel
// layout uses half of it.
constexpr int max_sub_block = 256;
// Beyond this many stage records the sizes no longer fit the allocator.
constexpr long long max_records = 1LL << 24;

// Each lane of mask must be all ones or all zeros, as SSE comparisons give; the lane then comes
// from a or b respectively.
inline __m128 select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// A pack's coefficients and histories held in registers for one chunk.
template <class P>
struct Regs {
    __m128 c[nbr_coefs];
    __m128 x1;
    __m128 x2;
    __m128 y1;
    __m128 y2;

    // _mem_pos names the slot of the most recent sample and 1 - _mem_pos the one before, so x1 and
    // y1 are the newest values whichever slot they sit in.
    explicit Regs(const P& p) {
        for (int k = 0; k < nbr_coefs; ++k) {
            c[k] = p._coef[k];
        }
        const int r = p._mem_pos;
        x1 = p._mem_x[r];
        x2 = p._mem_x[1 - r];
        y1 = p._mem_y[r];
        y2 = p._mem_y[1 - r];
    }

    // Leaves the most recent sample in slot 0.
    void store(P& p, bool coefs) const {
        // A steady chunk leaves c as it was loaded, so only a ramped one has coefficients to write
        // back.
        if (coefs) {
            for (int k = 0; k < nbr_coefs; ++k) {
                p._coef[k] = c[k];
            }
        }
        p._mem_x[0] = x1;
        p._mem_x[1] = x2;
        p._mem_y[0] = y1;
        p._mem_y[1] = y2;
        p._mem_pos = 0;
    }

    // The a1 term goes last: only it waits for the previous output.
    __m128 filter(__m128 x) const {
        // Computes y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2. With unity coefficients (1, 0, 0, 0,
        // 0) the output is the input.
        const __m128 ff =
            _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0], x), _mm_mul_ps(c[1], x1)), _mm_mul_ps(c[2], x2)),
                       _mm_mul_ps(c[4], y2));
        return _mm_sub_ps(ff, _mm_mul_ps(c[3], y1));
    }

    // For a pipeline, where x is itself made of the previous outputs: both
    // terms that wait for them join at the end.
    __m128 filter_fed(__m128 x) const {
        // Same equation as filter() in another order of additions, so the two can differ in the
        // last bits.
        const __m128 rest = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(c[1], x1), _mm_mul_ps(c[2], x2)), _mm_mul_ps(c[4], y2));
        return _mm_add_ps(_mm_sub_ps(rest, _mm_mul_ps(c[3], y1)), _mm_mul_ps(c[0], x));
    }

    void push(__m128 x, __m128 y) {
        // The older slot has to be filled first: assigning x1 before x2 would put the new sample
        // in both.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }

    // Only the lanes of mask take the sample.
    void push(__m128 x, __m128 y, __m128 mask) {
        // An idle lane gets its own x1, x2, y1 and y2 back, so steps before its first sample or
        // after its last do not shift its history.
        x2 = select(mask, x1, x2);
        x1 = select(mask, x, x1);
        y2 = select(mask, y1, y2);
        y1 = select(mask, y, y1);
    }

    // Called after a sample is filtered, so the first sample of a ramp still uses the starting
    // coefficients. Rounding errors pile up over the additions; advance_ramp removes them by
    // loading the target at the end.
    void ramp(const P& p) {
        for (int k = 0; k < nbr_coefs; ++k) {
            c[k] = _mm_add_ps(c[k], p._step[k]);
        }
    }

    // Moves each lane back along the ramp by lag steps.
    void lag(const P& p, __m128 lag) {
        // For example, with a step of 0.01 and a lag of 4, the lane begins 0.04 lower and is back
        // at its starting value four ramp() calls later.
        for (int k = 0; k < nbr_coefs; ++k) {
            c[k] = _mm_sub_ps(c[k], _mm_mul_ps(p._step[k], lag));
        }
    }
};

// a[0] is not read, so the coefficients have to be already divided by it.
void set_lane(__m128 (&v)[nbr_coefs], int lane, const float b[3], const float a[3]) {
    v[0][lane] = b[0];
    v[1][lane] = b[1];
    v[2][lane] = b[2];
    v[3][lane] = a[1];
    v[4][lane] = a[2];
}

// Silences the histories and ends any ramp at once. The coefficients jump to where the ramps were
// heading, which is the second target bank when a follow-up ramp is queued and the first one
// otherwise.
template <class P>
void clear_pack(P& p) {
    const __m128 zero = _mm_setzero_ps();
    p._mem_x[0] = zero;
    p._mem_x[1] = zero;
    p._mem_y[0] = zero;
    p._mem_y[1] = zero;
    p._mem_pos = 0;
    if (p._ramp_rem > 0) {
        const int bank = p._bank1_flag ? 1 : 0;
        for (int k = 0; k < nbr_coefs; ++k) {
            p._coef[k] = p._target[bank][k];
            p._step[k] = zero;
        }
    }
    p._ramp_rem = 0;
    p._bank1_flag = false;
}

// Lanes whose histories went inf or NaN start again from silence: a
// non-finite input would otherwise stay in them for good.
template <class P>
void recover(P& p) {
    // x - x is 0 for a finite value but NaN for an infinity or a NaN, so one unordered comparison
    // catches both cases.
    __m128 bad = _mm_setzero_ps();
    for (int h = 0; h < 2; ++h) {
        const __m128 dx = _mm_sub_ps(p._mem_x[h], p._mem_x[h]);
        const __m128 dy = _mm_sub_ps(p._mem_y[h], p._mem_y[h]);
        bad = _mm_or_ps(bad, _mm_or_ps(_mm_cmpunord_ps(dx, dx), _mm_cmpunord_ps(dy, dy)));
    }
    if (_mm_movemask_ps(bad) != 0) [[unlikely]] {
        for (int h = 0; h < 2; ++h) {
            // A bad lane loses both its input and output history, even if only one value was bad,
            // while the other lanes keep theirs. Coefficients are not touched.
            p._mem_x[h] = _mm_andnot_ps(bad, p._mem_x[h]);
            p._mem_y[h] = _mm_andnot_ps(bad, p._mem_y[h]);
        }
    }
}

// n processed samples of the running ramp, n <= remaining.
template <class P>
void advance_ramp(P& p, long n) {
    // Fits an int because n is at most the int _ramp_rem.
    p._ramp_rem -= int(n);
    if (p._ramp_rem > 0) {
        return;
    }
    p._ramp_rem = 0;
    // Lands on the exact target rather than on the sum of the steps, and clears the steps so that
    // lanes without a new ramp stay put.
    for (int k = 0; k < nbr_coefs; ++k) {
        p._coef[k] = p._target[0][k];
        p._step[k] = _mm_setzero_ps();
    }
    // A change that came in during the ramp now gets its own full-length ramp. The step needs the
    // old first bank, so that bank is overwritten only afterwards. Lanes with equal values in both
    // banks get a step of zero.
    if (p._bank1_flag) {
        const __m128 inv = _mm_set1_ps(1.0f / float(p._ramp_len));
        for (int k = 0; k < nbr_coefs; ++k) {
            p._step[k] = _mm_mul_ps(_mm_sub_ps(p._target[1][k], p._target[0][k]), inv);
            p._target[0][k] = p._target[1][k];
        }
        p._bank1_flag = false;
        p._ramp_rem = p._ramp_len;
    }
}

// Cuts n samples into chunks: ramped ones up to the ramp's end, then a steady
// rest. f(pos, len, ramp) processes one chunk.
template <class P, class F>
void run_chunks(P& p, long n, F f) {
    // With 100 samples and 30 left on the ramp, the chunks are 30 ramped and 70 steady. If a
    // second ramp of 64 is queued, they are 30 ramped, 64 ramped and 6 steady, because
    // advance_ramp rearms _ramp_rem between chunks.
    long pos = 0;
    while (pos < n) {
        if (p._ramp_rem > 0) {
            const long len = std::min<long>(p._ramp_rem, n - pos);
            f(pos, len, true);
            advance_ramp(p, len);
            pos += len;
        } else {
            f(pos, n - pos, false);
            pos = n;
        }
    }
}

// Layout 0: n frames of four channels, in place.
template <bool ramp, class P>
void filter_lanes(P& p, float* buf, long n) {
    // Working on a local copy keeps the state in registers during the loop; the pack is out of
    // date until store() at the end.
    Regs<P> r(p);
    for (long i = 0; i < n; ++i) {
        // An aligned load: buf must start on a 16-byte boundary, and a frame of four floats keeps
        // every later frame on one.
        const __m128 x = _mm_load_ps(buf + 4 * i);
        const __m128 y = r.filter(x);
        _mm_store_ps(buf + 4 * i, y);
        r.push(x, y);
        if constexpr (ramp) {
            r.ramp(p);
        }
    }
    r.store(p, ramp);
}

// Pipelines (layouts 1 and 2): a later stage takes the earlier stage's
// output of two steps before, not one, so that its input is ready long before
// it is needed and each step waits only for the lane's own last output.
// Lane k runs delay[k] steps behind lane 0, on the samples and on a ramp, so
// that every sample meets the coefficients of its own position. Steps that
// start or drain the pipeline leave idle lanes untouched. The outputs of the
// last two steps, idle lanes included, feed the next stage.
template <bool ramp, class P>
struct Pipeline {
    Regs<P> r;
    __m128 out1 = _mm_setzero_ps();
    __m128 out2 = _mm_setzero_ps();
    const __m128 delay;
    const __m128 depth;

    Pipeline(P& p, __m128 lane_delay, float max_delay) : r(p), delay(lane_delay), depth(_mm_set1_ps(max_delay)) {
        // Lane k meets its first sample at step delay[k], after that many ramp() calls, so it has
        // to start that far back to have the pack's coefficients by then.
        if constexpr (ramp) {
            r.lag(p, delay);
        }
    }

    template <bool masked>
    void step(const P& p, __m128 x, long t, long n) {
        const __m128 y = r.filter_fed(x);
        if constexpr (masked) {
            // Lane k works at step t on sample t - delay[k], when that is in 0..n-1.
            const __m128 spl = _mm_sub_ps(_mm_set1_ps(float(t)), delay);
            // With a delay of 4 and n = 10, the lane is live from step 4 to step 13. Both bounds
            // are tested at every masked step, because a chunk shorter than the depth starts and
            // drains at the same time.
            const __m128 mask =
                _mm_and_ps(_mm_cmpge_ps(spl, _mm_setzero_ps()), _mm_cmplt_ps(spl, _mm_set1_ps(float(n))));
            r.push(x, y, mask);
        } else {
            r.push(x, y);
        }
        // Storing an idle lane's output does no harm: the lane that reads it two steps later would
        // be on the same sample index, so it is idle too.
        out2 = out1;
        out1 = y;
        if constexpr (ramp) {
            r.ramp(p);
        }
    }

    // n samples in n + depth steps; only the first and last depth are masked.
    template <class In, class Emit>
    void run(P& p, long n, long depth_steps, In input, Emit emit) {
        // input(t) has to run before step(), while out2 still holds the outputs of step t - 2, and
        // emit(t) after it, when out1 holds those of step t. The pipeline is filled and drained
        // within one call, so it adds no latency to the signal.
        long t = 0;
        for (; t < depth_steps; ++t) {
            step<true>(p, input(t), t, n);
            emit(t);
        }
        for (; t < n; ++t) {
            step<false>(p, input(t), t, n);
            emit(t);
        }
        // For n = 2 and a depth of 6, the first loop runs steps 0 to 5, the middle loop none, and
        // this one steps 6 and 7, which gives the n + depth steps that finish() counts on.
        for (t = std::max(n, depth_steps); t < n + depth_steps; ++t) {
            step<true>(p, input(t), t, n);
            emit(t);
        }
        finish(p);
    }

    void finish(P& p) {
        if constexpr (ramp) {
            // The n + depth steps took every lane depth - delay[k] steps too far.
            r.lag(p, _mm_sub_ps(depth, delay));
        }
        r.store(p, ramp);
    }
};

// Layout 1: lane k runs stage k of one channel, 2k steps behind lane 0.
template <bool ramp, class P>
void filter_cascade(P& p, float* dst, const float* src, long n) {
    // The delay of the last lane, which is the step at which the first finished sample appears.
    constexpr long depth = 6;
    Pipeline<ramp, P> pl(p, _mm_setr_ps(0, 2, 4, 6), float(depth));
    auto input = [&](long t) {
        // Shifts each output up one lane, so {o0, o1, o2, o3} becomes {0, o0, o1, o2}, and then
        // puts the new sample in lane 0. Past the end of the chunk lane 0 gets zero, which its
        // mask ignores.
        const __m128 prev = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(pl.out2), 4));
        return _mm_move_ss(prev, _mm_set_ss(t < n ? src[t] : 0.0f));
    };
    auto emit = [&](long t) {
        // Lane 3 has just finished sample t - 6. That position of src was read six steps earlier,
        // so dst may be the same buffer.
        if (t >= depth) {
            _mm_store_ss(dst + t - depth, _mm_shuffle_ps(pl.out1, pl.out1, _MM_SHUFFLE(3, 3, 3, 3)));
        }
    };
    pl.run(p, n, depth, input, emit);
}

// Layout 2: lanes 0 and 1 run stage 0 of two channels, lanes 2 and 3 stage 1
// two steps behind. n interleaved pairs, in place.
template <bool ramp, class P>
void filter_pairs(P& p, float* buf, long n) {
    constexpr long depth = 2;
    Pipeline<ramp, P> pl(p, _mm_setr_ps(0, 0, 2, 2), float(depth));
    auto input = [&](long t) {
        // Moves one left/right pair of floats as a single 8-byte load without converting it. A
        // chunk can start at an odd frame, where the address is not 16-byte aligned, so a full
        // aligned load would not do here.
        const __m128 in =
            t < n ? _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(buf + 2 * t))) : _mm_setzero_ps();
        // The low half takes the new pair for stage 0 and the high half takes the stage 0 outputs
        // of two steps before for stage 1, channel by channel.
        return _mm_movelh_ps(in, pl.out2);
    };
    auto emit = [&](long t) {
        if (t >= depth) {
            _mm_storeh_pi(reinterpret_cast<__m64*>(buf + 2 * (t - depth)), pl.out1);
        }
    };
    pl.run(p, n, depth, input, emit);
}

} // namespace

// Starts with no stages and no channels; the work buffer has a fixed size, so later configurations
// do not reallocate it.
template <class VD, class VS>
BiquadPackSse<VD, VS>::BiquadPackSse() {
    // Layout 0 gathers partial groups through the kernel table.
    BasicMixing::setup();
    set_config(0, 0);
    _sub_block_len = max_sub_block;
    _tmp_buf.resize(4 * max_sub_block);
    // Unused lanes of a partial group run on whatever the buffer holds.
    if (_tmp_buf.data() != nullptr) {
        std::memset(_tmp_buf.data(), 0, sizeof(float) * std::size_t(_tmp_buf.size()));
    }
}

template <class VD, class VS>
BiquadPackSse<VD, VS>::~BiquadPackSse() = default;

// Makes each lane a pass-through with silent histories and no ramp. Lanes that no stage or channel
// uses depend on this: in a cascade of three stages, lane 3 must hand on its input unchanged.
template <class VD, class VS>
void BiquadPackSse<VD, VS>::reset_pack(Pack& pack) const {
    const __m128 one = _mm_set_ps1(1.0f);
    const __m128 zero = _mm_setzero_ps();
    for (int k = 0; k < nbr_coefs; ++k) {
        const __m128 v = (k == 0) ? one : zero;
        pack._coef[k] = v;
        pack._step[k] = zero;
        pack._target[0][k] = v;
        pack._target[1][k] = v;
    }
    pack._ramp_rem = 0;
    pack._ramp_len = _ramp_len;
    pack._bank1_flag = false;
    clear_pack(pack);
}

// Grows the storage to fit the given counts and never shrinks it, keeping existing records and
// packs. Invalid or excessive counts and failed allocations return early, so the caller has to
// check the sizes reached, as set_config does.
template <class VD, class VS>
void BiquadPackSse<VD, VS>::reserve(int nbr_stages, int nbr_chn) {
    if (nbr_stages < 0 || nbr_chn < 0) {
        return;
    }
    const long long nbr_rec = (long long)nbr_stages * nbr_chn;
    const long long by_chn = (long long)nbr_chn * ((nbr_stages + 3LL) / 4);
    const long long by_stage = (long long)nbr_stages * ((nbr_chn + 3LL) / 4);
    // Takes the larger of the two packings so that the choice of layout need not be known here.
    // For 5 stages and 3 channels, packing by stages takes 3 * 2 = 6 packs and packing by channels
    // 5 * 1 = 5, so 6 are reserved.
    const long long nbr_packs = std::max(by_chn, by_stage);
    if (nbr_rec > max_records || nbr_packs > max_records) {
        return;
    }

    if (nbr_rec > _stage_info_len) {
        std::unique_ptr<StageInfo[]> arr(new (std::nothrow) StageInfo[std::size_t(nbr_rec)]());
        if (arr == nullptr) {
            return;
        }
        // Keeping the old records lets the data written by save_info survive the growth that a
        // following set_config may cause.
        std::copy(_stage_info_arr.get(), _stage_info_arr.get() + _stage_info_len, arr.get());
        _stage_info_arr = std::move(arr);
        _stage_info_len = long(nbr_rec);
    }

    const long old_len = _pack_arr.size();
    if (nbr_packs > old_len) {
        ohm::AlignedArray<Pack> arr;
        arr.resize(long(nbr_packs));
        // A failed resize leaves the new array empty; the old packs are still in place then and
        // keep working.
        if (arr.size() != nbr_packs) {
            return;
        }
        for (long k = 0; k < old_len; ++k) {
            arr[k] = _pack_arr[k];
        }
        for (long k = old_len; k < nbr_packs; ++k) {
            reset_pack(arr[k]);
        }
        _pack_arr.swap(arr);
    }
}

// Every pack in use is reset, even when the counts are unchanged, so coefficients, histories and
// ramps are lost unless they are saved first.
template <class VD, class VS>
void BiquadPackSse<VD, VS>::set_config(int nbr_stages, int nbr_chn) {
    if (nbr_stages < 0 || nbr_chn < 0) {
        return;
    }
    reserve(nbr_stages, nbr_chn);

    const int s = nbr_stages;
    const int c = nbr_chn;
    // Layout 0 puts four channels in a pack, layout 1 four successive stages of one channel, and
    // layout 2 a whole 2 by 2 grid. Two stages on two channels fit one pack instead of two, and
    // three stages on two channels take two instead of three. Counts that match no case, such as 2
    // stages by 3 channels, stay with layout 0.
    int layout = 0;
    if (s == 2 && c == 2) {
        layout = 2;
    } else if (s == 3 && c == 2) {
        layout = 1;
    } else if (s == 1 || c % 4 == 0) {
        layout = 0;
    } else if (c == 1 || s % 4 == 0) {
        layout = 1;
    }
    // Packs per group of four channels in layout 0, or per channel in layout 1. Five stages on one
    // channel give a stride of 2, with three pass-through lanes in the second pack.
    int stride = 1;
    long nbr_packs = 1;
    if (layout == 0) {
        stride = s;
        nbr_packs = long(s) * ((c + 3) / 4);
    } else if (layout == 1) {
        stride = (s + 3) / 4;
        nbr_packs = long(c) * stride;
    }
    // Storage that could not grow keeps the previous configuration.
    if (nbr_packs > _pack_arr.size() || (long long)s * c > _stage_info_len) {
        return;
    }

    // Nothing was changed before the checks above passed, so counts, layout and stride always
    // describe the same arrangement of packs.
    _nbr_stages = s;
    _nbr_chn = c;
    _layout = layout;
    _stride = stride;
    _nbr_packs = int(nbr_packs);
    for (int k = 0; k < _nbr_packs; ++k) {
        reset_pack(_pack_arr[k]);
    }
}

// Sets the length of ramps in samples; zero, negative and unchanged values are ignored.
template <class VD, class VS>
void BiquadPackSse<VD, VS>::set_ramp_time(int nbr_spl) {
    if (nbr_spl <= 0 || nbr_spl == _ramp_len) {
        return;
    }
    const int old_len = _ramp_len;
    _ramp_len = nbr_spl;
    const __m128 scale = _mm_set1_ps(float(old_len) / float(nbr_spl));
    for (int k = 0; k < _nbr_packs; ++k) {
        Pack& p = _pack_arr[k];
        // A ramp that has not begun is stretched to the new length: going from 64 to 128 samples
        // halves its steps. One already under way keeps its steps and its end, and only a queued
        // second ramp uses the new length.
        if (p._ramp_rem > 0 && p._ramp_rem == p._ramp_len) {
            for (int j = 0; j < nbr_coefs; ++j) {
                p._step[j] = _mm_mul_ps(p._step[j], scale);
            }
            p._ramp_rem = nbr_spl;
        }
        p._ramp_len = nbr_spl;
    }
}

// Gives the pack and lane of a stage and channel, or null with lane left unset when either is out
// of range.
template <class VD, class VS>
typename BiquadPackSse<VD, VS>::Pack* BiquadPackSse<VD, VS>::locate(int stage, int chn, int& lane) {
    if (stage < 0 || stage >= _nbr_stages || chn < 0 || chn >= _nbr_chn) {
        return nullptr;
    }
    long idx = 0;
    if (_layout == 0) {
        // With 2 stages, stage 1 of channel 6 is in pack 1 * 2 + 1 = 3, lane 2.
        idx = long(chn / 4) * _stride + stage;
        lane = chn & 3;
    } else if (_layout == 1) {
        // With 8 stages the stride is 2, so stage 5 of channel 1 is in pack 1 * 2 + 1 = 3, lane 1.
        idx = long(chn) * _stride + stage / 4;
        lane = stage & 3;
    } else {
        lane = 2 * stage + chn;
    }
    return &_pack_arr[idx];
}

// Ramps belong to a whole pack, while this call changes one lane. Each branch therefore has to
// leave the other three lanes on the course they were on. Stages or channels out of range are
// ignored.
template <class VD, class VS>
void BiquadPackSse<VD, VS>::set_biquad(int stage, int chn, const float b[3], const float a[3], bool ramp) {
    int lane = 0;
    Pack* pp = locate(stage, chn, lane);
    if (pp == nullptr) {
        return;
    }
    Pack& p = *pp;

    if (!ramp) {
        set_lane(p._coef, lane, b, a);
        if (p._ramp_rem > 0) {
            // This lane holds still while the others finish their ramp.
            for (int k = 0; k < nbr_coefs; ++k) {
                p._step[k][lane] = 0;
            }
            // The end of a ramp copies the target banks into the coefficients, so a bank left with
            // the old value would undo this change later.
            set_lane(p._target[0], lane, b, a);
            if (p._bank1_flag) {
                set_lane(p._target[1], lane, b, a);
            }
        }
        return;
    }

    // No sample of the ramp has been processed yet, so this lane can still join it or replace its
    // own target. Several lanes set between two blocks thus share one ramp.
    if (p._ramp_rem == 0 || p._ramp_rem == p._ramp_len) {
        if (p._ramp_rem == 0) {
            // Targets equal to the current values and zero steps make the ramp a standstill for
            // lanes that are not set.
            for (int k = 0; k < nbr_coefs; ++k) {
                p._target[0][k] = p._coef[k];
                p._step[k] = _mm_setzero_ps();
            }
            p._ramp_rem = p._ramp_len;
        }
        const float inv = 1.0f / float(p._ramp_len);
        const float v[nbr_coefs] = {b[0], b[1], b[2], a[1], a[2]};
        for (int k = 0; k < nbr_coefs; ++k) {
            // Going from 1.0 to 0.5 over 64 samples gives a step of -0.0078125.
            p._step[k][lane] = (v[k] - p._coef[k][lane]) * inv;
        }
        set_lane(p._target[0], lane, b, a);
    } else {
        // The ramp is under way, so the change waits in the second bank until it ends. The bank
        // starts as a copy of the first, which keeps the other lanes still during the second ramp.
        // A further call before then overwrites the waiting values, and the last one wins.
        if (!p._bank1_flag) {
            for (int k = 0; k < nbr_coefs; ++k) {
                p._target[1][k] = p._target[0][k];
            }
            p._bank1_flag = true;
        }
        set_lane(p._target[1], lane, b, a);
    }
}

// Histories go silent and ramps jump to their final coefficients; the configuration stays.
template <class VD, class VS>
void BiquadPackSse<VD, VS>::clear_buffers() {
    for (int k = 0; k < _nbr_packs; ++k) {
        clear_pack(_pack_arr[k]);
    }
}

// Writes one record per stage and channel, free of any layout, so that restore_info can place it
// in another one.
template <class VD, class VS>
void BiquadPackSse<VD, VS>::save_info() {
    for (int i = 0; i < _nbr_stages; ++i) {
        for (int j = 0; j < _nbr_chn; ++j) {
            int lane = 0;
            const Pack& p = *locate(i, j, lane);
            const __m128* coef = p._coef;
            // A ramp in progress is recorded by its final target, so a restored filter begins with
            // the ramp completed.
            if (p._ramp_rem > 0) {
                coef = p._target[p._bank1_flag ? 1 : 0];
            }
            StageInfo& rec = _stage_info_arr[long(i) * _nbr_chn + j];
            rec._b[0] = coef[0][lane];
            rec._b[1] = coef[1][lane];
            rec._b[2] = coef[2][lane];
            rec._a[0] = 1;
            rec._a[1] = coef[3][lane];
            rec._a[2] = coef[4][lane];
            // Slot 0 is taken as the most recent sample: clear_pack and Regs::store both leave
            // _mem_pos at 0.
            for (int h = 0; h < 2; ++h) {
                rec._mem_x[h] = p._mem_x[h][lane];
                rec._mem_y[h] = p._mem_y[h][lane];
            }
        }
    }
}

// Takes the counts that were in force at save_info, since they fix the position of each record.
// Stages and channels present in both configurations are restored; added ones keep the
// pass-through state from set_config.
template <class VD, class VS>
void BiquadPackSse<VD, VS>::restore_info(int old_nbr_stages, int old_nbr_chn) {
    const int nbr_stages = std::min(old_nbr_stages, _nbr_stages);
    const int nbr_chn = std::min(old_nbr_chn, _nbr_chn);
    for (int i = 0; i < nbr_stages; ++i) {
        for (int j = 0; j < nbr_chn; ++j) {
            // With 2 channels before and 4 now, stage 1 of channel 0 is still record 2.
            const long idx = long(i) * old_nbr_chn + j;
            if (idx >= _stage_info_len) {
                continue;
            }
            const StageInfo& rec = _stage_info_arr[idx];
            set_biquad(i, j, rec._b, rec._a, false);
            int lane = 0;
            Pack& p = *locate(i, j, lane);
            const int r = p._mem_pos;
            p._mem_x[r][lane] = rec._mem_x[0];
            p._mem_x[1 - r][lane] = rec._mem_x[1];
            p._mem_y[r][lane] = rec._mem_y[0];
            p._mem_y[1 - r][lane] = rec._mem_y[1];
        }
    }
}

// Filters the samples from pos_beg up to but not including pos_end, the same range in each source
// and destination. An empty range or zero channels returns without touching the state.
template <class VD, class VS>
void BiquadPackSse<VD, VS>::process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg,
                                          long pos_end) {
    if (pos_end <= pos_beg || _nbr_chn == 0) {
        return;
    }
    // The decaying tail of a recursive filter can sink into denormals, which are slow on many
    // processors.
    FlushDenormalsScope flush;
    // With no stages the signal is copied, and a channel processed in place already holds its
    // result.
    if (_nbr_stages == 0) {
        for (int j = 0; j < _nbr_chn; ++j) {
            if (dst_arr[j] != src_arr[j]) {
                BasicMixingFpu::copy_1_1(dst_arr[j] + pos_beg, src_arr[j] + pos_beg, pos_end - pos_beg);
            }
        }
        return;
    }
    if (_layout == 0) {
        process_lanes(dst_arr, src_arr, pos_beg, pos_end);
    } else if (_layout == 1) {
        process_cascades(dst_arr, src_arr, pos_beg, pos_end);
    } else {
        process_pairs(dst_arr, src_arr, pos_beg, pos_end);
    }
    // Checked once per block rather than per sample: a non-finite input can still spoil the rest
    // of its block, but not the next ones.
    for (int k = 0; k < _nbr_packs; ++k) {
        recover(_pack_arr[k]);
    }
}

template <class VD, class VS>
void BiquadPackSse<VD, VS>::process_lanes(float* const* dst_arr, const float* const* src_arr, long pos_beg,
                                          long pos_end) {
    float* buf = _tmp_buf.data();
    for (int chn0 = 0; chn0 < _nbr_chn; chn0 += 4) {
        const int nbr_in_grp = std::min(4, _nbr_chn - chn0);
        const float* const* src = src_arr + chn0;
        float* const* dst = dst_arr + chn0;
        // The packs of one group are consecutive, one per stage, matching the index that locate
        // computes.
        Pack* packs = &_pack_arr[long(chn0 / 4) * _stride];
        for (long pos = pos_beg; pos < pos_end; pos += _sub_block_len) {
            const long len = std::min(_sub_block_len, pos_end - pos);

            // k stays at the number of frames moved by vector code, so that the kernel after the
            // loop handles the remaining 0 to 3. In a block of 10 frames the loop does 8 and the
            // kernel 2.
            long k = 0;
            if (nbr_in_grp == 4) {
                for (; k + 4 <= len; k += 4) {
                    __m128 r0 = VS::load_f32(src[0] + pos + k);
                    __m128 r1 = VS::load_f32(src[1] + pos + k);
                    __m128 r2 = VS::load_f32(src[2] + pos + k);
                    __m128 r3 = VS::load_f32(src[3] + pos + k);
                    // Turns four samples of each of four channels into four frames of one sample
                    // per channel, the form filter_lanes works on.
                    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                    _mm_store_ps(buf + 4 * k, r0);
                    _mm_store_ps(buf + 4 * k + 4, r1);
                    _mm_store_ps(buf + 4 * k + 8, r2);
                    _mm_store_ps(buf + 4 * k + 12, r3);
                }
                BasicMixingFpu::copy_4_4i(buf + 4 * k, src[0] + pos + k, src[1] + pos + k, src[2] + pos + k,
                                          src[3] + pos + k, len - k);
            } else {
                // Only the lanes of real channels are written and, further down, read back.
                for (int c = 0; c < nbr_in_grp; ++c) {
                    BasicMixing::copy_1_ni1(buf + c, src[c] + pos, len, 4);
                }
            }

            // Each stage filters the whole sub-block before the next one starts. Every pack has
            // its own ramp, so the chunks may be cut at different places from stage to stage.
            for (int i = 0; i < _nbr_stages; ++i) {
                Pack& p = packs[i];
                run_chunks(p, len, [&](long cpos, long clen, bool ramp) {
                    if (ramp) {
                        filter_lanes<true>(p, buf + 4 * cpos, clen);
                    } else {
                        filter_lanes<false>(p, buf + 4 * cpos, clen);
                    }
                });
            }

            k = 0;
            if (nbr_in_grp == 4) {
                for (; k + 4 <= len; k += 4) {
                    __m128 r0 = _mm_load_ps(buf + 4 * k);
                    __m128 r1 = _mm_load_ps(buf + 4 * k + 4);
                    __m128 r2 = _mm_load_ps(buf + 4 * k + 8);
                    __m128 r3 = _mm_load_ps(buf + 4 * k + 12);
                    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                    VD::store_f32(dst[0] + pos + k, r0);
                    VD::store_f32(dst[1] + pos + k, r1);
                    VD::store_f32(dst[2] + pos + k, r2);
                    VD::store_f32(dst[3] + pos + k, r3);
                }
                BasicMixingFpu::copy_4i_4(dst[0] + pos + k, dst[1] + pos + k, dst[2] + pos + k, dst[3] + pos + k,
                                          buf + 4 * k, len - k);
            } else {
                for (int c = 0; c < nbr_in_grp; ++c) {
                    BasicMixing::copy_ni1_1(dst[c] + pos, buf + c, len, 4);
                }
            }
        }
    }
}

template <class VD, class VS>
void BiquadPackSse<VD, VS>::process_cascades(float* const* dst_arr, const float* const* src_arr, long pos_beg,
                                             long pos_end) {
    // No work buffer or sub-blocks are needed: a cascade reads and writes its channel one float at
    // a time, which also makes alignment irrelevant.
    const long n = pos_end - pos_beg;
    for (int j = 0; j < _nbr_chn; ++j) {
        float* dst = dst_arr[j] + pos_beg;
        for (int m = 0; m < _stride; ++m) {
            // Later packs work in place on the first one's output.
            const float* src = (m == 0) ? src_arr[j] + pos_beg : dst;
            Pack& p = _pack_arr[long(j) * _stride + m];
            // A pack finishes the full range, pipeline drained, before the next pack reads it, so
            // src and dst of the later packs can be the same.
            run_chunks(p, n, [&](long cpos, long clen, bool ramp) {
                if (ramp) {
                    filter_cascade<true>(p, dst + cpos, src + cpos, clen);
                } else {
                    filter_cascade<false>(p, dst + cpos, src + cpos, clen);
                }
            });
        }
    }
}

template <class VD, class VS>
void BiquadPackSse<VD, VS>::process_pairs(float* const* dst_arr, const float* const* src_arr, long pos_beg,
                                          long pos_end) {
    float* buf = _tmp_buf.data();
    // This layout is chosen only for two stages on two channels, which fill a single pack.
    Pack& p = _pack_arr[0];
    for (long pos = pos_beg; pos < pos_end; pos += _sub_block_len) {
        const long len = std::min(_sub_block_len, pos_end - pos);
        const float* src0 = src_arr[0] + pos;
        const float* src1 = src_arr[1] + pos;
        long k = 0;
        for (; k + 4 <= len; k += 4) {
            const __m128 l = VS::load_f32(src0 + k);
            const __m128 r = VS::load_f32(src1 + k);
            // Interleaves l0 l1 l2 l3 and r0 r1 r2 r3 into l0 r0 l1 r1 and l2 r2 l3 r3. As k is a
            // multiple of 4, buf + 2 * k stays on a 16-byte boundary.
            _mm_store_ps(buf + 2 * k, _mm_unpacklo_ps(l, r));
            _mm_store_ps(buf + 2 * k + 4, _mm_unpackhi_ps(l, r));
        }
        BasicMixingFpu::copy_2_2i(buf + 2 * k, src0 + k, src1 + k, len - k);

        run_chunks(p, len, [&](long cpos, long clen, bool ramp) {
            if (ramp) {
                filter_pairs<true>(p, buf + 2 * cpos, clen);
            } else {
                filter_pairs<false>(p, buf + 2 * cpos, clen);
            }
        });

        float* dst0 = dst_arr[0] + pos;
        float* dst1 = dst_arr[1] + pos;
        k = 0;
        for (; k + 4 <= len; k += 4) {
            const __m128 a = _mm_load_ps(buf + 2 * k);
            const __m128 b = _mm_load_ps(buf + 2 * k + 4);
            // Lanes 0 and 2 of both registers are channel 0, lanes 1 and 3 channel 1.
            VD::store_f32(dst0 + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            VD::store_f32(dst1 + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        BasicMixingFpu::copy_2i_2(dst0 + k, dst1 + k, buf + 2 * k, len - k);
    }
}

// The member templates are defined in this source file, so each pair of access policies in use
// needs an instantiation here. This one accepts channel pointers of any alignment.
template class BiquadPackSse<ohm::archi::Vect128MemOpUnalign, ohm::archi::Vect128MemOpUnalign>;

} // namespace ohm::dsp
