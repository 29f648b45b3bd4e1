#include "spreadsheet/model/HTextsLibrary.h"

#include <algorithm>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/widget/HSpreadsheet.h"

HTextsLibrary::HTextsLibrary(HSpreadsheet *spreadsheet)
    : QObject(spreadsheet)
    , m_texts(new QList<QString>)
    , m_spreadsheet(spreadsheet)
{
    addMallocCount();
    m_texts->append(QString());
    m_indexOfText.insert(QString(), 0);
}

HTextsLibrary::~HTextsLibrary()
{
    clearTexts();
    delete m_texts;
    minusMallocCount();
}

int HTextsLibrary::count() const
{
    return m_texts->size();
}

QString HTextsLibrary::at(int index) const
{
    if (m_texts->isEmpty())
        return QString();
    return m_texts->at(std::clamp(index, 0, m_texts->size() - 1));
}

int HTextsLibrary::findText(const QString &text, bool append)
{
    const auto it = m_indexOfText.constFind(text);
    if (it != m_indexOfText.constEnd())
        return it.value();
    if (!append)
        return -1;
    m_texts->append(text);
    const int index = m_texts->size() - 1;
    m_indexOfText.insert(text, index);
    return index;
}

void HTextsLibrary::clearTexts()
{
    m_texts->clear();
    m_indexOfText.clear();
}
