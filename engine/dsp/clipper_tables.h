#pragma once

// Transfer curves of the clipper's two nonlinear elements, sampled on a
// uniform grid and read with linear interpolation.
struct ShaperTable {
    static constexpr int kSize = 100;

    float x0; // input at entry 0
    float unused; // kept for the layout; nothing reads it
    float scale; // entries per unit of input
    int count; // kSize; reads go by kSize
    float values[kSize];
};

// The compressing element, read at |d| / (|d| + 3).
extern const ShaperTable g_clipT1;
// The saturation element for inputs of 0 and above, and for negative inputs
// (both read at the magnitude).
extern const ShaperTable g_clipTpos;
extern const ShaperTable g_clipTneg;

// pos = scale (input - x0), truncated toward zero to k: below entry 0 (and
// for NaN) the first value, from the last entry on the last value,
// otherwise the line through entries k and k + 1 (which extrapolates for
// positions between -1 and 0). Never reads outside the table.
// Inline: the clipper reads two tables per oversampled sample.
inline double shaperLookup(const ShaperTable& t, double input) {
    const double pos = double(t.scale) * (input - double(t.x0));
    const int last = ShaperTable::kSize - 1;
    if (!(pos > -1.0)) {
        return t.values[0];
    }
    if (pos >= double(last)) {
        return t.values[last];
    }
    const int k = int(pos);
    const double fr = pos - double(k);
    return (1.0 - fr) * double(t.values[k]) + fr * double(t.values[k + 1]);
}

// Tables as straight lines, read with one multiply-add: line k starts at
// value k and rises toward value k + 1; each table's last line is flat.
// Tables of the same x0 and scale sit one after the other.
template <int kTables>
struct ShaperLines {
    struct Line {
        double base;
        double slope;
    };
    double x0;
    double scale;
    Line line[kTables * ShaperTable::kSize];
};

extern const ShaperLines<1> g_clipT1Lines;
// Tpos's lines, then Tneg's.
extern const ShaperLines<2> g_clipTsignLines;

// shaperLookup of one of the tables, on the lines: the same value to
// within double rounding.
template <int kTables>
inline double shaperRead(const ShaperLines<kTables>& t, int table, double input) {
    const double pos = t.scale * (input - t.x0);
    const int first = table * ShaperTable::kSize;
    if (!(pos > -1.0)) {
        return t.line[first].base;
    }
    const double last = ShaperTable::kSize - 1;
    const double p = pos < last ? pos : last;
    const int k = int(p);
    return t.line[first + k].base + t.line[first + k].slope * (p - double(k));
}
