#pragma once
// FiberAxis: the values of one coordinate of a fibre's points (X, Y or Z),
// with the part of std::vector<float>'s interface that the fibre code uses.
//
// Its values are either its own, or a run of values in a block that the
// fibres read from one file share, so that a store of many fibres is made
// and released with a few allocations instead of three per fibre. The block
// lives as long as any axis uses it. Only the axis that was made on a run
// sees it: a copy always owns its values, so writing through operator[] or
// data() never changes another axis. Growing past a shared run first copies
// it into own values; shrinking keeps the run.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class FiberAxis {
public:
    using value_type = float;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = float&;
    using const_reference = const float&;
    using pointer = float*;
    using const_pointer = const float*;
    using iterator = float*;
    using const_iterator = const float*;

    FiberAxis() = default;
    FiberAxis(std::initializer_list<float> values) : m_own(values) { Own(); }
    // The `count` values at `first`, which lie in the block that `block`
    // keeps alive.
    FiberAxis(std::shared_ptr<const void> block, float* first, std::size_t count)
        : m_block(std::move(block)), m_data(count > 0 ? first : nullptr), m_size(count)
    {
        if (m_size == 0)
            m_block.reset();
    }

    FiberAxis(const FiberAxis& other) : m_own(other.begin(), other.end()) { Own(); }
    FiberAxis(FiberAxis&& other) noexcept
        : m_own(std::move(other.m_own)), m_block(std::move(other.m_block)), m_data(other.m_data), m_size(other.m_size)
    {
        if (!m_block)
            Own();
        other.Reset();
    }
    FiberAxis& operator=(const FiberAxis& other)
    {
        if (this != &other) {
            // other may be a run of this axis's own block: copy before letting go.
            std::vector<float> values(other.begin(), other.end());
            m_block.reset();
            m_own = std::move(values);
            Own();
        }
        return *this;
    }
    FiberAxis& operator=(FiberAxis&& other) noexcept
    {
        if (this != &other) {
            m_own = std::move(other.m_own);
            m_block = std::move(other.m_block);
            m_data = other.m_data;
            m_size = other.m_size;
            if (!m_block)
                Own();
            other.Reset();
        }
        return *this;
    }
    FiberAxis& operator=(std::initializer_list<float> values)
    {
        m_block.reset();
        m_own.assign(values);
        Own();
        return *this;
    }
    ~FiberAxis() = default;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    float* data() { return m_data; }
    const float* data() const { return m_data; }
    float& operator[](std::size_t i) { return m_data[i]; }
    const float& operator[](std::size_t i) const { return m_data[i]; }
    float* begin() { return m_data; }
    float* end() { return m_data + m_size; }
    const float* begin() const { return m_data; }
    const float* end() const { return m_data + m_size; }
    // True while the values are a run of a shared block.
    bool shared() const { return static_cast<bool>(m_block); }

    void reserve(std::size_t count)
    {
        if (count <= m_size)
            return;
        Unshare();
        m_own.reserve(count);
        Own();
    }
    void resize(std::size_t count, float value = 0.0f)
    {
        if (m_block && count <= m_size) {
            m_size = count;
            if (m_size == 0)
                Reset();
            return;
        }
        Unshare();
        m_own.resize(count, value);
        Own();
    }
    void push_back(float value)
    {
        Unshare();
        m_own.push_back(value);
        Own();
    }
    void clear()
    {
        m_block.reset();
        m_own.clear();
        Own();
    }

    friend bool operator==(const FiberAxis& a, const FiberAxis& b)
    {
        return a.m_size == b.m_size && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator!=(const FiberAxis& a, const FiberAxis& b) { return !(a == b); }

private:
    // The values are those of m_own.
    void Own()
    {
        m_data = m_own.data();
        m_size = m_own.size();
    }
    // Copies a shared run into own values and lets go of the block.
    void Unshare()
    {
        if (!m_block)
            return;
        m_own.assign(m_data, m_data + m_size);
        m_block.reset();
        Own();
    }
    void Reset()
    {
        m_block.reset();
        m_own = {};
        Own();
    }

    std::vector<float> m_own;             // the values when not shared
    std::shared_ptr<const void> m_block;  // the shared block, or none
    float* m_data = nullptr;              // the values
    std::size_t m_size = 0;
};
