// The advertisement check apart from the web engine: the empty image, what
// is logged and counted, the queue's overflow count and order, and the check
// under load from many threads while the rules are replaced.
#include "prefs/AdBlocker.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <atomic>
#include <thread>
#include <vector>

namespace velm {
namespace {

TEST(EmptyAdImage, IsTheGifOf44Bytes) {
  const QByteArray& b = EmptyAdImage();
  ASSERT_EQ(b.size(), 44);
  EXPECT_TRUE(b.startsWith("GIF89a"));
  EXPECT_EQ(b.toHex(),
            "47494638396101000100800000ffffff00000021f90401e80300002c00000000010001000002024401003b0a");
  EXPECT_TRUE(b.endsWith(QByteArray::fromHex("003b0a")));
}

std::vector<AdLogRecord> DrainAll(AdBlocker& b) {
  std::vector<AdLogRecord> out;
  b.Drain([&](AdLogRecord&& r) { out.push_back(std::move(r)); });
  return out;
}

TEST(AdBlocker, OffLogsNothingOnLogsEveryRequestAndCountsBlocks) {
  AdBlocker b;
  int drains = 0;
  b.DrainWanted = [&] { ++drains; };
  b.Publish(7, {"/ads/", " banner ", "/ads/x"});
  EXPECT_FALSE(b.CheckAdUrl("http://x.test/ads/1.gif"));  // off
  EXPECT_TRUE(DrainAll(b).empty());
  EXPECT_EQ(b.TakeBlocked(), 0);

  b.SetEnabled(true);
  EXPECT_TRUE(b.CheckAdUrl("http://x.test/ads/x.gif"));
  EXPECT_TRUE(b.CheckAdUrl("https://x.test/banner.js"));
  EXPECT_FALSE(b.CheckAdUrl("https://x.test/page.html"));
  EXPECT_EQ(drains, 1);  // one drain asked for until it runs
  const auto records = DrainAll(b);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].rule, "/ads/");  // the first rule in list order
  EXPECT_EQ(records[1].rule, "banner");
  EXPECT_EQ(records[2].url, "https://x.test/page.html");
  EXPECT_EQ(records[2].rule, "");
  EXPECT_EQ(b.TakeBlocked(), 2);
  EXPECT_EQ(b.TakeBlocked(), 0);
  b.CheckAdUrl("http://x.test/");
  EXPECT_EQ(drains, 2);
}

TEST(AdBlocker, WithoutRulesAsksForThemOnceAndBlocksNothing) {
  AdBlocker b;
  b.SetEnabled(true);
  int asked = 0;
  b.NeedRules = [&] { ++asked; };
  EXPECT_FALSE(b.CheckAdUrl("http://x.test/ads/"));
  EXPECT_FALSE(b.CheckAdUrl("http://x.test/ads/"));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(DrainAll(b).size(), 2u);  // still logged
  b.Publish(1, {"/ads/"});
  EXPECT_TRUE(b.CheckAdUrl("http://x.test/ads/"));
  b.Clear();
  b.CheckAdUrl("http://x.test/ads/");
  EXPECT_EQ(asked, 2);
}

TEST(AdBlocker, FullQueueCountsWhatItRefuses) {
  AdBlocker b(4);
  b.SetEnabled(true);
  b.Publish(1, {"ad"});
  for (int i = 0; i < 10; ++i) b.CheckAdUrl(QStringLiteral("http://x/ad%1").arg(i));
  EXPECT_EQ(b.Overflow(), 6u);
  const auto records = DrainAll(b);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].url, "http://x/ad0");
  EXPECT_EQ(b.TakeBlocked(), 10);  // the count never depends on the log
}

// A queue of several blocks of cells, filled, refusing, then going round
// again: every record comes out once, in order.
TEST(AdBlocker, QueueOfManyBlocksKeepsOrderAcrossTheWrap) {
  BoundedLogQueue<int> q(5000);  // rounded up to 8,192
  ASSERT_EQ(q.Capacity(), 8192u);
  int out = -1;
  EXPECT_FALSE(q.TryPop(out));  // nothing pushed, no cell made
  int next = 0, expected = 0;
  for (int round = 0; round < 3; ++round) {
    for (int value = next; q.TryPush(int(value)); value = ++next) {}
    EXPECT_EQ(q.Overflow(), uint64_t(round + 1));
    for (int i = 0; i < 3000; ++i) {
      ASSERT_TRUE(q.TryPop(out));
      ASSERT_EQ(out, expected++);
    }
  }
  while (q.TryPop(out)) ASSERT_EQ(out, expected++);
  EXPECT_EQ(expected, next);
}

// 8 threads check 1,000,000 URLs each while this thread replaces the rules
// 1,000 times and drains the records: each answer is the answer of the set it
// was checked against, and no block or record goes uncounted.
TEST(AdBlocker, ManyThreadsWhileTheRulesAreReplaced) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 1000000;
  constexpr int kReplacements = 1000;
  constexpr int kTokens = 64;

  // Set g blocks the tokens t with (t + g) % 3 == 0 by the rule "/t<t>/",
  // between rules that match nothing.
  const auto makeSet = [](int g) {
    QStringList rules;
    for (int t = 0; t < kTokens; ++t) {
      if ((t + g) % 3 == 0) rules << QStringLiteral("/t%1/").arg(t);
      rules << QStringLiteral("filler%1-%2").arg(g).arg(t);
    }
    return rules;
  };
  const auto blocks = [](int g, int token) { return (token + g) % 3 == 0; };

  AdBlocker b(1 << 14);
  b.SetEnabled(true);
  ASSERT_EQ(b.Publish(1, makeSet(0))->generation, 1u);  // set g is generation g + 1

  std::atomic<long long> blockedAnswers{0}, wrong{0};
  std::atomic<int> progress{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      QRandomGenerator rng(100 + t);
      QString urls[kTokens];
      for (int k = 0; k < kTokens; ++k) urls[k] = QStringLiteral("http://ads.test/t%1/x.gif").arg(k);
      long long mine = 0, bad = 0;
      for (int i = 0; i < kPerThread; ++i) {
        const int token = int(rng.bounded(kTokens));
        const AdBlocker::Answer a = b.Check(urls[token]);
        mine += a.blocked;
        bad += a.generation == 0 || a.blocked != blocks(int(a.generation) - 1, token);
        if (t == 0 && (i & 255) == 0) progress.store(i, std::memory_order_relaxed);
      }
      blockedAnswers += mine;
      wrong += bad;
    });
  }
  long long drained = 0, counted = 0;
  const auto drain = [&] {
    drained += b.Drain(nullptr);
    counted += b.TakeBlocked();
  };
  for (int g = 1; g <= kReplacements; ++g) {
    // Spread the replacements over the whole run of the checking threads.
    while (progress.load(std::memory_order_relaxed) < g * (kPerThread / (kReplacements + 1))) {
      drain();
      std::this_thread::yield();
    }
    ASSERT_EQ(b.Publish(1, makeSet(g))->generation, quint64(g) + 1);
    drain();
  }
  for (auto& th : threads) th.join();
  drain();

  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(counted, blockedAnswers.load());
  EXPECT_GT(counted, 0);
  EXPECT_EQ(drained + static_cast<long long>(b.Overflow()), static_cast<long long>(kThreads) * kPerThread);
}

}  // namespace
}  // namespace velm
