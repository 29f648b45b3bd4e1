#pragma once
// A report's list of sub-report names (ordered, duplicates allowed) with a
// slide and a scroll interval, both 0 until set or loaded, stored and
// persisted but interpreted by nothing here. Holds its report object without
// owning it and never dereferences it.
#include <QList>
#include <QObject>
#include <QString>

class HTabulex;

class HSubReportInfo : public QObject
{
public:
    explicit HSubReportInfo(HTabulex *reportObject);
    ~HSubReportInfo() override;

    HTabulex *reportObject() const { return m_reportObject; }

    void setSlideInterval(int interval) { m_slideInterval = interval; }
    int slideInterval() const { return m_slideInterval; }
    void setScrollInterval(int interval) { m_scrollInterval = interval; }
    int scrollInterval() const { return m_scrollInterval; }

    void clearSubReportList();
    void appendSubReport(const QString &name);
    // An index outside the list changes nothing.
    void removeSubReport(int index);
    // The first entry equal to the name (case-sensitive); none is no error.
    void removeSubReport(const QString &name);

    // Replaces text by the compact JSON object of the record.
    void saveToJsonStr(QString &text) const;
    // Empties the names, then reads such a text. Text that is not one JSON
    // object (trailing characters included) leaves the names empty and the
    // intervals as they were; an absent or non-integer interval stays, and a
    // name element that is no object with a string "SubReportName" is
    // skipped.
    void loadFromJsonStr(const QString &text);

private:
    HTabulex *m_reportObject = nullptr;
    QList<QString> m_subReportNames;
    int m_slideInterval = 0;
    int m_scrollInterval = 0;
};
