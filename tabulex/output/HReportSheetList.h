#pragma once
// The output sheets of the report object's last generation run, in the order
// they were generated. The sheets are owned by their expand engines (one
// owner per sheet): the list only borrows them, and clear() drops the
// pointers.
#include <QList>
#include <QString>

class HSheet;
class HTabulex;

class HReportSheetList : public QList<HSheet *> {
public:
    explicit HReportSheetList(HTabulex *report) : m_report(report) {}
    HReportSheetList(const HReportSheetList &) = delete;
    HReportSheetList &operator=(const HReportSheetList &) = delete;

    void clear() { QList<HSheet *>::clear(); }
    // Exact, case-sensitive names.
    bool contains(const QString &name) const { return find(name) != nullptr; }
    HSheet *find(const QString &name) const;
    HTabulex *report() const { return m_report; }

private:
    HTabulex *m_report = nullptr;
};
