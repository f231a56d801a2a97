#pragma once

#include <cstddef>
#include <vector>

namespace rspl {

// A looped sample and its mip-map: level 0 is the sample itself, each further
// level is the previous one low-passed and decimated by 2, so level k holds the
// content below 0.4 / 2^k of the sample rate. Every level carries margins that
// continue the loop, so a reader can reach past either end.
class MipMapFlt {
public:
    static constexpr int MAX_TABLES = 24;
    static constexpr long MAX_LEN = 1L << 30;

    // len 1..MAX_LEN samples; add_len_pre, add_len_post >= 0; nbr_tables 1..MAX_TABLES;
    // imp: odd-length low-pass (nbr_taps >= 1) with its pass band up to 0.2 and its
    // stop band from 0.3. Allocates. On bad input returns false and leaves the store as it was.
    bool init_sample(long len, long add_len_pre, long add_len_post, int nbr_tables, const double imp[], int nbr_taps);
    // nbr_spl must equal the length given to init_sample. Builds every level.
    bool fill_sample(const float data[], long nbr_spl);

    bool is_ready() const { return _ready; }
    long get_sample_len() const { return _len; }
    int get_nbr_tables() const { return int(_levels.size()); }
    long get_len_pre() const { return _pre; }
    long get_len_post() const { return _post; }
    // Level lengths: len / 2^level rounded up.
    long get_lev_len(int level) const;
    // Sample 0 of a level (its margins lie before and after); null when not ready
    // or out of range.
    const float* use_table(int level) const;

private:
    void fill_margins(int level);

    long _len = 0;
    long _pre = 0;
    long _post = 0;
    bool _ready = false;
    std::vector<double> _imp;
    std::vector<std::vector<float>> _levels;
};

} // namespace rspl
