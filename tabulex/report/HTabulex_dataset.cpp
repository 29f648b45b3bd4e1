// The report object's value index and pool of the data-set functions.
#include "tabulex/report/HTabulex.h"

#include <QMutexLocker>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTimingLog.h"

// The index map is touched only while m_dsGetDataMutex is held. Removing a name that has no entry
// does nothing.
void HTabulex::dropDsGetDataIndex(const QString &sourceName)
{
    QMutexLocker lock(&m_dsGetDataMutex);
    m_dsGetDataIndexMap.remove(sourceName);
}

void HTabulex::clearDsGetDataIndex()
{
    QMutexLocker lock(&m_dsGetDataMutex);
    m_dsGetDataIndexMap.clear();
}

void HTabulex::initDsGetDataThreadObject()
{
    HDsGetDataThreadPool &pool = m_dsGetDataThreadPool;
    pool.m_infoList.clear();
    // One list per worker: calcAllDsGetDataMT() turns list i into the task with id i, so the
    // number of lists and the thread limit set below come from the same count.
    for (int i = 0; i < g_dsGetDataThreadCount; ++i)
        pool.m_infoList.append(QList<HDsGetDataInfo>());
    pool.setMaxThreadCount(g_dsGetDataThreadCount);
}

void HTabulex::calcAllDsGetDataMT()
{
    HDsGetDataThreadPool &pool = m_dsGetDataThreadPool;
    // An empty first list counts as no work at all, so the lists have to be filled from index 0.
    if (pool.m_infoList.isEmpty() || pool.m_infoList.first().isEmpty())
        return;
    HTimingLog log;
    qint64 cells = 0;
    for (int i = 0; i < pool.m_infoList.size(); ++i) {
        auto *task = new HDsGetDataTask;
        addMallocCount();
        task->m_id = i;
        task->m_infos = pool.m_infoList.at(i);
        cells += task->m_infos.size();
        pool.start(task, 0);
    }
    // Blocks the caller until the tasks are done or 300000 ms, five minutes, have passed.
    pool.waitForDone(300000);
    pool.removeAllInfo();
    log.addElapsed(QStringLiteral("calcAllDsGetDataMT time: "));
    log.add(QStringLiteral(" thread count: "), pool.maxThreadCount());
    log.add(QStringLiteral(" cell count: "), cells);
}
