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

#include <sys/stat.h>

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
        g_NvPath.clear();
    }

    // The state before Nq_InitReportEngine: no root, not started.
    static void unload()
    {
        isEngineStarted = false;
        g_NvExportPath.clear();
    }

    QString root() const { return g_NvExportPath; }
    QString outside() const { return m_dir.path(); }
    // The installation folder, set and made on first use: the files the
    // library reads by name must lie here or under the export root.
    QString installation() const
    {
        g_NvPath = m_dir.path() + QStringLiteral("/platform");
        QDir().mkpath(g_NvPath);
        return g_NvPath;
    }
    static QString missionDir(int id) { return HEngine::missionDir(id); }

    static bool write(const QString &path, const QByteArray &bytes)
    {
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Files a caller may name that the library must not read, made in dir:
    // outside() + "/elsewhere/" + name with the content (outside both
    // roots), dir/link.json (a link to it), dir/linked (a linked folder
    // leading there), dir/pipe.json (a pipe without a writer) and
    // dir/big.json (BigFileBytes of spaces). Returns the outside file.
    static constexpr int BigFileBytes = 65;
    QString makeRefusedFiles(const QString &dir, const QString &name, const QByteArray &content) const
    {
        const QString elsewhere = outside() + QStringLiteral("/elsewhere");
        const QString secret = elsewhere + QLatin1Char('/') + name;
        const bool made = write(secret, content)
            && write(dir + QStringLiteral("/big.json"), QByteArray(BigFileBytes, ' '))
            && QFile::link(secret, dir + QStringLiteral("/link.json"))
            && QFile::link(elsewhere, dir + QStringLiteral("/linked"))
            && ::mkfifo(QFile::encodeName(dir + QStringLiteral("/pipe.json")).constData(), 0600) == 0;
        return made ? secret : QString();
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
