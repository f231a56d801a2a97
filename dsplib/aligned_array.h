#pragma once

#include <cstdint>
#include <new>
#include <utility>

namespace ohm {

// Owning array whose storage starts on a 16-byte boundary, so that its
// elements can hold 4-lane float vectors.
template <class T>
class AlignedArray {
public:
    static_assert(alignof(T) <= 16, "AlignedArray aligns to 16 bytes only");

    AlignedArray() = default;
    ~AlignedArray() { release(); }
    AlignedArray(const AlignedArray&) = delete;
    AlignedArray& operator=(const AlignedArray&) = delete;
    AlignedArray(AlignedArray&& other) noexcept { swap(other); }
    AlignedArray& operator=(AlignedArray&& other) noexcept {
        AlignedArray tmp(std::move(other));
        swap(tmp);
        return *this;
    }

    // n <= 0 releases the storage; the same n keeps it and its elements;
    // another n gives n default-constructed elements (none kept). When the
    // allocation fails the array is left empty.
    void resize(long n) {
        if (n == m_size) {
            return;
        }
        release();
        if (n <= 0) {
            return;
        }
        char* raw = new (std::nothrow) char[std::size_t(n) * sizeof(T) + 15];
        if (raw == nullptr) {
            return;
        }
        const auto addr = reinterpret_cast<std::uintptr_t>(raw);
        T* data = reinterpret_cast<T*>((addr + 15) & ~std::uintptr_t(15));
        for (long i = 0; i < n; ++i) {
            new (data + i) T();
        }
        m_raw = raw;
        m_data = data;
        m_size = n;
    }

    long size() const { return m_size; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](long i) { return m_data[i]; }
    const T& operator[](long i) const { return m_data[i]; }

    void swap(AlignedArray& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_raw, other.m_raw);
        std::swap(m_size, other.m_size);
    }

private:
    void release() {
        for (long i = 0; i < m_size; ++i) {
            m_data[i].~T();
        }
        delete[] m_raw;
        m_data = nullptr;
        m_raw = nullptr;
        m_size = 0;
    }

    T* m_data = nullptr;
    char* m_raw = nullptr;
    long m_size = 0;
};

} // namespace ohm
