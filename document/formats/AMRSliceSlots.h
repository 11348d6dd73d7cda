#pragma once
// The document's 256 slice bitmap slots (Qt-free). A slice stack can be put
// in them to be decoded when it is first wanted: each slot is decoded on its
// first read (the 2D view's renderers, exports, the tools and scripts read
// the slots as before), so that a document whose picture nobody looks at
// never decodes it. A read from any thread is safe: a slot is decoded once.

#include <atomic>
#include <bitset>
#include <functional>
#include <mutex>

class CDIB;

class CAMRSliceSlots {
public:
    static constexpr int kSlots = 256;
    // Makes the bitmap of slice i (null when it cannot: the decoder says why).
    using Decoder = std::function<CDIB*(int)>;

    CAMRSliceSlots() = default;
    CAMRSliceSlots(const CAMRSliceSlots&) = delete;
    CAMRSliceSlots& operator=(const CAMRSliceSlots&) = delete;

    // Slot i, its slice decoded first when it still waits for it.
    CDIB*& operator[](int i)
    {
        Settle(i);
        return m_slots[i];
    }
    CDIB* const& operator[](int i) const
    {
        Settle(i);
        return m_slots[i];
    }
    // The whole table, every waiting slice decoded first.
    operator CDIB**()
    {
        SettleAll();
        return m_slots;
    }
    operator CDIB* const*() const
    {
        SettleAll();
        return m_slots;
    }

    // Slots 0 .. count - 1 wait for their slices from now on (the slots must
    // be empty). The decoder is released once every slot has its slice.
    void SetWaiting(int count, Decoder decoder);
    // Whether slot i still waits for its slice.
    bool IsWaiting(int i) const;
    // Slot i as it stands, not decoded: for replacing or freeing its bitmap
    // (a waiting slot no longer waits).
    CDIB*& Take(int i);

private:
    void Settle(int i) const
    {
        if (m_waitingCount.load(std::memory_order_acquire) != 0)
            SettleSlow(i);
    }
    void SettleAll() const;
    void SettleSlow(int i) const;
    void DecodeLocked(int i) const;

    mutable CDIB* m_slots[kSlots] = {};
    mutable std::recursive_mutex m_mutex;  // a decoder may show a message, which may read the slots
    mutable std::bitset<kSlots> m_waiting;
    mutable std::atomic<int> m_waitingCount{0};
    mutable Decoder m_decoder;
};
