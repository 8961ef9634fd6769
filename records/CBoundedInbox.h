// CBoundedInbox<T>: what publishers hand to one of the records threads (the record log's,
// the forwarder's), bounded in entries and in bytes, with a count of what it turned away.
// It has no lock of its own: its owner holds one over it, which may guard more (the
// forwarder's also guards its filter).
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

template <typename T>
class CBoundedInbox
{
public:
    static const size_t LIMIT_ENTRIES = 65536;
    static const size_t LIMIT_BYTES = 16 * 1024 * 1024;

    // Adds make() when an entry of cb bytes still fits, else counts one dropped; make is not
    // called then, so a full inbox costs no copy. True when this entry is the first since the
    // last TakeAll: only then need the thread be woken (under Wine each SetEvent is a server
    // call).
    template <typename Make>
    bool Offer(size_t cb, Make&& make)
    {
        if (m_items.size() >= LIMIT_ENTRIES || m_cb + cb > LIMIT_BYTES)
        {
            ++m_nDropped;
            return false;
        }
        const bool bFirst = m_items.empty();
        m_items.push_back(make());
        m_cb += cb;
        return bFirst;
    }

    // Everything into batch (empty before), and how many were dropped since the last take.
    ULONGLONG TakeAll(std::vector<T>& batch)
    {
        batch.swap(m_items);
        m_cb = 0;
        return std::exchange(m_nDropped, 0);
    }

    size_t Size() const { return m_items.size(); }
    bool Empty() const { return m_items.empty(); }

private:
    std::vector<T> m_items;
    size_t m_cb = 0;
    ULONGLONG m_nDropped = 0;
};
