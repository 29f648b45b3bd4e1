#pragma once
// The object report scripts reach the report being generated through,
// published to the global script engine as "sheet". It holds no sheet of its
// own: it acts on the current output sheet, design sheet and expand engine,
// which the generation steps switch as they go. Owned by its report object;
// everything it points to is borrowed. Used on the generating thread only.
//
// Cells are addressed as the sheet counts them: column 0 and row 0 are the
// headers, A1 is (1, 1). Every JSON text written is compact UTF-8 with its
// members in a fixed order; JSON read is looked up by member name, and a
// member of another JSON type than expected counts as missing.
#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QString>

class HDBExpandEngine;
class HDBSheet;
class HReportSheet;
class HTabulex;

class HSpreadJSEngine : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit HSpreadJSEngine(HTabulex *report);
    ~HSpreadJSEngine() override;

    // The engine (not null) and its output and design sheets become current.
    void setCurrExpandEngine(HDBExpandEngine *engine);
    // Only the current output sheet changes.
    void setCurrReportSheet(HReportSheet *sheet);

    HTabulex *report() const { return m_report; }
    HDBExpandEngine *currExpandEngine() const { return m_engine; }
    HReportSheet *currReportSheet() const { return m_reportSheet; }
    HDBSheet *currDBSheet() const { return m_dbSheet; }

    // Sets this object as "sheet" of the engine's global object, owned by
    // C++. The engine is remembered, so unpublish finds it again even when
    // the process's global engine has been replaced since.
    void publish(QJSEngine *engine);
    // Removes "sheet" from the engine it was published on, when that engine
    // still exists and "sheet" there is still this object; another report's
    // object published later stays.
    void unpublish();

    // ---- Script operations, in this order in the meta-object ----

    // {"connName","dsName","sqlStr"}, all three non-empty texts: registers
    // the source on the current engine's report object, replacing one of the
    // same name; nothing is fetched. False without engine or on a bad text.
    Q_INVOKABLE bool addDataSource(const QString &dsInfo);
    // The report object's fetched tables are not touched.
    Q_INVOKABLE bool removeDataSource(const QString &dsName);
    // Need no sheet.
    Q_INVOKABLE QString cellIndexToStr(int x, int y);
    Q_INVOKABLE QString cellStrToIndex(const QString &cellStr); // {"x":..,"y":..}
    Q_INVOKABLE void setCellType(int x, int y, int type);
    Q_INVOKABLE int getCellType(int x, int y);
    // The output cell's stored text; its expression flag stays as it was.
    Q_INVOKABLE void setCellText(const QString &cellStr, const QString &text);
    Q_INVOKABLE void setCellText(int x, int y, const QString &text);
    Q_INVOKABLE QString getCellText(const QString &cellStr);
    Q_INVOKABLE QString getCellText(int x, int y);
    // The design cell's text; its expression flag follows a leading "=".
    // Need a current engine (for its design sheet) and output sheet.
    Q_INVOKABLE void setCellRawText(int x, int y, const QString &text);
    Q_INVOKABLE QString getCellRawText(int x, int y);
    Q_INVOKABLE void setCellRawText(const QString &cellStr, const QString &text);
    Q_INVOKABLE QString getCellRawText(const QString &cellStr);
    // Counts of handles, header included.
    Q_INVOKABLE int getColCount();
    // Counts and positions are checked here, not by the sheet: a negative
    // count or a position outside the grid changes nothing; a count that
    // would take the sheet past the loaders' 16384 columns or 1048576 rows
    // is refused with an error in the calling script.
    //
    // What a call makes the report keep (texts, cell records, merged
    // groups, rows, columns) counts against "ScriptReportMemoryMB"; past it
    // the call throws and the report ends with error 3061.
    Q_INVOKABLE void appendColumn(int count);
    Q_INVOKABLE void insertColumn(int colIndex, int count);
    Q_INVOKABLE void removeColumn(int colIndex, int count);
    Q_INVOKABLE int getRowCount();
    Q_INVOKABLE void appendRow(int count);
    Q_INVOKABLE void insertRow(int rowIndex, int count);
    Q_INVOKABLE void removeRow(int rowIndex, int count);
    // A column (row) outside the grid or a negative size changes nothing.
    Q_INVOKABLE void setColWidth(int colIndex, int width);
    Q_INVOKABLE int getColWidth(int colIndex);
    Q_INVOKABLE void setRowHeight(int rowIndex, int height);
    Q_INVOKABLE int getRowHeight(int rowIndex);
    // The same cell as both corners changes nothing.
    Q_INVOKABLE void mergeCells(int x1, int y1, int x2, int y2);
    Q_INVOKABLE void remergeCells(int x1, int y1, int x2, int y2);
    Q_INVOKABLE void setBKColor(int x, int y, int r, int g, int b, int a);
    Q_INVOKABLE QString getBKColor(int x, int y); // {"r","g","b","a"}
    // Any of "fontName", "fontSize", "r", "g", "b", "bold", "italic",
    // "underline" (a size outside 1..409 or a name past 255 characters is
    // refused with an error in the calling script): the font starts from the application's default font, not
    // the cell's, and is set only when a font member is given; the colour
    // only when a colour member is given, a missing component being 0.
    Q_INVOKABLE void setFont(int x, int y, const QString &fontInfo);
    // {"fontName","fontSize","bold","italic","underline","r","g","b"}
    Q_INVOKABLE QString getFont(int x, int y);
    // Codes 1 left (top), 2 centre, 3 right (bottom); setters ignore other
    // codes, getters give 0 for any other stored flag.
    Q_INVOKABLE void setAlignH(int x, int y, int alignFlag);
    Q_INVOKABLE int getAlignH(int x, int y);
    Q_INVOKABLE void setAlignV(int x, int y, int alignFlag);
    Q_INVOKABLE int getAlignV(int x, int y);

private:
    // Charges `bytes` that a call makes the report keep to the report
    // (HTabulex::chargeScriptBytes). False, with the report's error 3061
    // and an error thrown into the calling script, once its
    // "ScriptReportMemoryMB" is spent.
    bool keep(qint64 bytes, const char *operation);
    // Charges a cell record when (x, y) has none yet.
    bool keepCell(int x, int y, const char *operation);
    // Throws a RangeError naming the operation into the calling script:
    // the call asked for more than the report can hold.
    void refuse(const char *operation, const QString &why);

    HTabulex *m_report = nullptr;
    HDBExpandEngine *m_engine = nullptr;
    HReportSheet *m_reportSheet = nullptr;
    HDBSheet *m_dbSheet = nullptr;
    // The script engine "sheet" was set on; null once that engine is gone.
    QPointer<QJSEngine> m_publishedOn;
};
