#include "designbench/HExpanderBench.h"

#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QMetaType>
#include <QThread>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HSanitized.h"
#include "tests/support/TestSupport.h"

namespace {

// Under AddressSanitizer the heap is the sanitizer's, not glibc's.
constexpr bool s_glibcHeap = !g_addressSanitized;

QStringList s_messages;

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_messages << message;
}

// The debug lines written while run runs.
template <typename Run>
QStringList messagesOf(Run run)
{
    s_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    run();
    qInstallMessageHandler(previous);
    return s_messages;
}

// Notes how many expanders are being deleted at once and whether the thread
// that started the deletion deletes any itself. A watched expander holds the
// only reference to its watch, among the values of its rows: the watch ends
// with the expander, on the thread that deletes it.
std::atomic<int> s_deleting{0};
std::atomic<int> s_mostAtOnce{0};
std::atomic<int> s_deletedByCaller{0};
QThread *s_caller = nullptr;

struct DeletionWatch {
    ~DeletionWatch()
    {
        const int now = ++s_deleting;
        int most = s_mostAtOnce;
        while (now > most && !s_mostAtOnce.compare_exchange_weak(most, now)) {
        }
        if (QThread::currentThread() == s_caller)
            ++s_deletedByCaller;
        --s_deleting;
    }
};
using DeletionWatchRef = std::shared_ptr<DeletionWatch>;

} // namespace

Q_DECLARE_METATYPE(DeletionWatchRef)

namespace {

HDBCellExpander *watchedExpander()
{
    auto *e = new HDBCellExpander(nullptr);
    addMallocCount();
    e->rows().m_rowValues.append(QVariant::fromValue(std::make_shared<DeletionWatch>()));
    return e;
}

bool allNull(const HExpanderList &list)
{
    return std::all_of(list.begin(), list.end(), [](HDBCellExpander *e) { return !e; });
}

} // namespace

TEST(HExpanderBenchTest, ParallelDeletionFreesEveryExpanderOnce)
{
    // 65,536 entries make one task: the larger lists are split over several.
    const struct {
        int threads;
        qint64 first, second;
    } cases[] = {
        {2, 10000, 10000},
        {2, 150000, 1},
        {1, 0, 70000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.first << " + "
                                        << c.second);
        const qint64 baseline = mallocCount();
        HExpanderList first;
        HExpanderList second;
        createExpanders(first, c.first);
        createExpanders(second, c.second);
        ASSERT_EQ(first.size(), size_t(c.first));
        EXPECT_EQ(mallocCount(), baseline + c.first + c.second);

        deleteExpanders({&first, &second}, c.threads);
        EXPECT_EQ(first.size(), size_t(c.first)) << "entries stay, null";
        EXPECT_TRUE(allNull(first));
        EXPECT_TRUE(allNull(second));
        EXPECT_EQ(mallocCount(), baseline);

        // A second pass over the null entries deletes nothing.
        deleteExpanders({&first, &second}, c.threads);
        EXPECT_EQ(mallocCount(), baseline);
    }
}

TEST(HExpanderBenchTest, OnlyThePoolsThreadsDelete)
{
    // Three tasks per list: the waiting thread would otherwise be tempted to
    // run the tasks not yet started.
    const int count = 140000;
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const qint64 baseline = mallocCount();
        HExpanderList first;
        HExpanderList second;
        for (int i = 0; i < count; ++i) {
            first.push_back(watchedExpander());
            second.push_back(watchedExpander());
        }
        s_mostAtOnce = 0;
        s_deletedByCaller = 0;
        s_caller = QThread::currentThread();
        deleteExpanders({&first, &second}, threads);
        s_caller = nullptr;
        EXPECT_EQ(s_deletedByCaller, 0);
        EXPECT_GE(s_mostAtOnce, 1);
        EXPECT_LE(s_mostAtOnce, threads);
        EXPECT_EQ(mallocCount(), baseline);
    }
}

TEST(HExpanderBenchTest, RunsOnlyWhenTheMemoryHoldsBothLists)
{
    const qint64 count = 10000;
    const quint64 need = expanderBenchNeedBytes(count);
    const struct {
        const char *name;
        quint64 available;
        bool ran;
    } cases[] = {
        {"room enough", need, true},
        {"one byte short", need - 1, false},
        {"nothing known", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 baseline = mallocCount();
        HExpanderBenchResult result;
        const QStringList lines = messagesOf([&] {
            result = runExpanderBench(count, [&] { return c.available; });
        });
        EXPECT_EQ(result.ran, c.ran);
        EXPECT_EQ(mallocCount(), baseline) << "nothing left alive";
        if (c.ran) {
            ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
            EXPECT_EQ(lines.at(0), "new: " + QString::number(result.newMs));
            EXPECT_EQ(lines.at(1), "delete: " + QString::number(result.deleteMs));
        } else {
            ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
            EXPECT_TRUE(lines.at(0).contains(QString::number(need) + " bytes"))
                << lines.at(0).toStdString();
        }
    }
}

TEST(HExpanderBenchTest, ACountNoMemoryHoldsRunsNothing)
{
    const qint64 huge = std::numeric_limits<qint64>::max();
    EXPECT_EQ(expanderBenchNeedBytes(huge), std::numeric_limits<quint64>::max());
    const QStringList lines = messagesOf([&] {
        EXPECT_FALSE(runExpanderBench(huge, [] { return quint64(1) << 40; }).ran);
    });
    EXPECT_EQ(lines.size(), 1);
}

TEST(HExpanderBenchTest, NeedCoversWhatTheExpandersTake)
{
    if (!s_glibcHeap)
        GTEST_SKIP() << "the heap is the sanitizer's";
    // Enough expanders that the storage's block granularity does not count.
    const qint64 count = 200000;
    const double before = double(processResidentBytes());
    HExpanderList list;
    createExpanders(list, count);
    const double taken = double(processResidentBytes()) - before;
    deleteExpanders({&list}, 1);
    // One list of the two the need is for.
    const double estimate = double(expanderBenchNeedBytes(count)) / 2;
    EXPECT_GE(estimate, taken * 0.95);
    EXPECT_LE(estimate, taken * 1.25);
}

TEST(HExpanderBenchTest, AvailableMemoryIsWithinThePhysicalMemory)
{
    const quint64 available = availableMemoryBytes();
    const quint64 physical = quint64(sysconf(_SC_PHYS_PAGES)) * quint64(sysconf(_SC_PAGESIZE));
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, physical);
}
