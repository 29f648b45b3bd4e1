#pragma once
// An engine started in this process as far as the mission-folder calls
// care: a private export root under a temporary folder, the started flag
// set; both are undone afterwards so the next test starts at load state.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "engine/HEngineGlobals.h"

class EngineRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        g_NvExportPath = m_dir.path() + QStringLiteral("/export");
        ASSERT_TRUE(QDir().mkpath(g_NvExportPath));
        isEngineStarted = true;
    }
    void TearDown() override
    {
        isEngineStarted = false;
        g_NvExportPath.clear();
    }

    // The state before Nq_InitReportEngine: no root, not started.
    static void unload()
    {
        isEngineStarted = false;
        g_NvExportPath.clear();
    }

    QString root() const { return g_NvExportPath; }
    QString outside() const { return m_dir.path(); }
    static QString missionDir(int id) { return HEngine::missionDir(id); }

    static bool write(const QString &path, const QByteArray &bytes)
    {
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // The names in a folder, sorted; "-" when there is no such folder.
    static QString listing(const QString &dir)
    {
        if (!QFileInfo(dir).isDir())
            return QStringLiteral("-");
        return QDir(dir)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name)
            .join(QLatin1Char(' '));
    }

private:
    QTemporaryDir m_dir;
};
