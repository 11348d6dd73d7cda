/*
 * Delays the decoding of slice bitmaps until a slot is read. SetWaiting marks the slots and stores
 * the decoder, reads reach DecodeLocked through the Settle methods, and Take gives up a pending
 * decode. The mutex guards the waiting bits and the decoder; the atomic count mirrors the bits, so
 * that reads skip the mutex once it is 0.
 */
#include "document/formats/AMRSliceSlots.h"

void CAMRSliceSlots::SetWaiting(int count, Decoder decoder)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_waiting.reset();
    for (int i = 0; i < count && i < kSlots; ++i)
        m_waiting.set(static_cast<std::size_t>(i));
    m_decoder = m_waiting.any() ? std::move(decoder) : Decoder();
    m_waitingCount.store(static_cast<int>(m_waiting.count()), std::memory_order_release);
}

bool CAMRSliceSlots::IsWaiting(int i) const
{
    if (i < 0 || i >= kSlots || m_waitingCount.load(std::memory_order_acquire) == 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_waiting.test(static_cast<std::size_t>(i));
}

// Drops the mark without running the decoder, so the slot's old value is returned. i must be 0 to
// 255.
CDIB*& CAMRSliceSlots::Take(int i)
{
    if (m_waitingCount.load(std::memory_order_acquire) != 0) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_waiting.test(static_cast<std::size_t>(i))) {
            m_waiting.reset(static_cast<std::size_t>(i));
            m_waitingCount.store(static_cast<int>(m_waiting.count()), std::memory_order_release);
            if (m_waiting.none())
                m_decoder = Decoder();
        }
    }
    return m_slots[i];
}

// The caller must hold m_mutex.
void CAMRSliceSlots::DecodeLocked(int i) const
{
    const std::size_t k = static_cast<std::size_t>(i);
    if (!m_waiting.test(k))
        return;
    // The slot stops waiting before its decoder runs: a read of it while the
    // decoder's message is shown (on this thread) finds it empty.
    m_waiting.reset(k);
    const Decoder decoder = m_decoder;  // kept alive through the call
    if (m_waiting.none())
        m_decoder = Decoder();  // the stack's bytes go with the last slice
    m_slots[i] = decoder ? decoder(i) : nullptr;
    // Stored after the slot is filled: a thread that reads 0 here takes the slot without the mutex
    // and must find the bitmap in it.
    m_waitingCount.store(static_cast<int>(m_waiting.count()), std::memory_order_release);
}

void CAMRSliceSlots::SettleSlow(int i) const
{
    if (i < 0 || i >= kSlots)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    DecodeLocked(i);
}

void CAMRSliceSlots::SettleAll() const
{
    if (m_waitingCount.load(std::memory_order_acquire) == 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Slots that no longer wait return at once from DecodeLocked.
    for (int i = 0; i < kSlots; ++i)
        DecodeLocked(i);
}
