#pragma once
// What the in-process mission suites share: a throw-away installation with
// its logs folder, the script library the report engine needs, the mission
// items every record carries, and the clean-up of the report objects a run
// leaves behind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QStringList>

#include <memory>

#include "tabulex/report/HMission.h"
#include "tabulex/report/HTabulex.h"
#include "tests/support/TestSupport.h"

class MissionFixture : public ::testing::Test
{
protected:
    // Makes the installation; the suite's SetUp saves its templates after.
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::ensureScriptLibrary());
        m_platform = std::make_unique<TestSupport::PlatformDir>();
        ASSERT_TRUE(m_platform->isValid());
        ASSERT_TRUE(QDir().mkpath(m_platform->platformPath() + QStringLiteral("/logs")));
        exportDir = m_platform->root() + QStringLiteral("/export/10001");
    }
    void TearDown() override
    {
        HTabulex::clearOtherTabulexList();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_platform.reset();
    }

    // A record of blank items but the export type, the template, the export
    // folder and the mission id.
    QStringList missionItems(const QString &type, const QString &file) const
    {
        QStringList items;
        for (int i = 0; i < HMission::ItemCount; ++i)
            items << QString();
        items[HMission::ExportTypeItem] = type;
        items[HMission::TemplateFileItem] = file;
        items[HMission::ExportDirItem] = exportDir;
        items[HMission::MissionIdItem] = QStringLiteral("10001");
        return items;
    }

    // Today's log file of the given name.
    QString logFile(const QString &base) const
    {
        return m_platform->platformPath() + QStringLiteral("/logs/") + base
               + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
    }

    std::unique_ptr<TestSupport::PlatformDir> m_platform;
    QString exportDir;
    QString templateFile;
};
