#pragma once
// The object report scripts reach the report being generated through,
// published to the global script engine as "sheet". It holds no sheet of its
// own: it acts on the current output sheet, design sheet and expand engine,
// which the generation steps switch as they go. Owned by its report object;
// everything it points to is borrowed.
#include <QObject>
#include <QString>

class HDBExpandEngine;
class HDBSheet;
class HReportSheet;
class HTabulex;

class HSpreadJSEngine : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit HSpreadJSEngine(HTabulex *report);

    // The engine (not null) and its output and design sheets become current.
    void setCurrExpandEngine(HDBExpandEngine *engine);
    // Only the current output sheet changes.
    void setCurrReportSheet(HReportSheet *sheet);

    HDBExpandEngine *currExpandEngine() const { return m_engine; }
    HReportSheet *currReportSheet() const { return m_reportSheet; }
    HDBSheet *currDBSheet() const { return m_dbSheet; }

private:
    HTabulex *m_report = nullptr;
    HDBExpandEngine *m_engine = nullptr;
    HReportSheet *m_reportSheet = nullptr;
    HDBSheet *m_dbSheet = nullptr;
};
