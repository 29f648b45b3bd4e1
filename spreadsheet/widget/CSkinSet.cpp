/*
 * Builds a style-sheet path from the skin folder and a name, reads that file as UTF-8 and hands
 * the text to a widget; each load reads the disk again, so an edited file shows at the next call.
 */
#include "spreadsheet/widget/CSkinSet.h"

#include <QFile>
#include <QWidget>

CSkinSet::CSkinSet(const QString &skinDir)
    : m_skinDir(skinDir)
{
}

QString CSkinSet::getQssFilePath(const QString &name) const
{
    return m_skinDir + QStringLiteral("normal/") + name + QStringLiteral(".qss");
}

QString CSkinSet::getQssConfig(const QString &name) const
{
    QFile file(getQssFilePath(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void CSkinSet::loadQssConfig(QWidget *widget, const QString &name) const
{
    const QString qss = getQssConfig(name);
    if (widget && !qss.isEmpty())
        widget->setStyleSheet(qss);
}
