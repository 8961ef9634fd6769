#include "CBoundedInbox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Inbox = CBoundedInbox<std::string>;

// Offers an entry of cb bytes whose text is its number; returns Offer's answer.
bool OfferNumbered(Inbox& inbox, size_t cb, int n, int* pMade = nullptr)
{
    return inbox.Offer(cb, [&]() {
        if (pMade != nullptr)
            ++*pMade;
        return std::to_string(n);
    });
}

TEST(CBoundedInboxTest, OnlyTheFirstEntrySinceATakeAsksForAWake)
{
    Inbox inbox;
    EXPECT_TRUE(OfferNumbered(inbox, 10, 1));
    EXPECT_FALSE(OfferNumbered(inbox, 10, 2));
    EXPECT_FALSE(OfferNumbered(inbox, 10, 3));
    std::vector<std::string> batch;
    EXPECT_EQ(inbox.TakeAll(batch), 0u);
    EXPECT_EQ(batch, (std::vector<std::string>{ "1", "2", "3" }));
    EXPECT_TRUE(inbox.Empty());
    EXPECT_TRUE(OfferNumbered(inbox, 10, 4));
}

TEST(CBoundedInboxTest, PastEitherBoundEntriesAreCountedNotMadeAndTheCountStartsAgain)
{
    struct Case
    {
        const char* name;
        size_t cbEach;
        size_t nFit;     // entries that fit before the bound
    };
    const Case CASES[] = {
        { "entries", 1, Inbox::LIMIT_ENTRIES },
        { "bytes, exactly full", Inbox::LIMIT_BYTES / 4, 4 },
        { "bytes, one short of a further entry", Inbox::LIMIT_BYTES / 4 + 1, 3 },
    };
    for (const Case& c : CASES)
    {
        SCOPED_TRACE(c.name);
        Inbox inbox;
        int nMade = 0;
        for (size_t i = 0; i < c.nFit; ++i)
            OfferNumbered(inbox, c.cbEach, static_cast<int>(i), &nMade);
        ASSERT_EQ(inbox.Size(), c.nFit);
        EXPECT_FALSE(OfferNumbered(inbox, c.cbEach, -1, &nMade));
        EXPECT_FALSE(OfferNumbered(inbox, 1 + Inbox::LIMIT_BYTES, -2, &nMade));
        EXPECT_EQ(nMade, static_cast<int>(c.nFit));
        EXPECT_EQ(inbox.Size(), c.nFit);

        std::vector<std::string> batch;
        EXPECT_EQ(inbox.TakeAll(batch), 2u);
        EXPECT_EQ(batch.size(), c.nFit);
        EXPECT_EQ(batch.back(), std::to_string(c.nFit - 1));
        // Room again, and the bytes were given back along with the entries.
        batch.clear();
        EXPECT_TRUE(OfferNumbered(inbox, c.cbEach, 7));
        EXPECT_EQ(inbox.TakeAll(batch), 0u);
        EXPECT_EQ(batch, (std::vector<std::string>{ "7" }));
    }
}

} // namespace
