#pragma once
// The workbook: owns the pools that cell records index into and, later, the
// sheets of one document. Used from the thread that owns it; no locks.
//
// Pools are created by the constructor with the workbook as owner and live
// as long as it does; entry 0 of each pool is its default, and entries are
// never removed, so an index handed to a cell stays valid.
#include <QByteArray>
#include <QString>
#include <QWidget>

#include "spreadsheet/sheet/HPyExpr.h"

class HTextsLibrary;
class HPenLibrary;
class HPicLibrary;
class HFontLibrary;
class HColumnLibrary;
class HRowLibrary;
class HBarCodeLibrary;

class HSpreadsheet : public QWidget
{
    Q_OBJECT

public:
    explicit HSpreadsheet(QWidget *parent = nullptr);
    ~HSpreadsheet() override;

    HTextsLibrary *textsLibrary() const { return m_textsLibrary; }
    HPenLibrary *penLibrary() const { return m_penLibrary; }
    HPicLibrary *picLibrary() const { return m_picLibrary; }
    HFontLibrary *fontLibrary() const { return m_fontLibrary; }
    HColumnLibrary *columnLibrary() const { return m_columnLibrary; }
    HRowLibrary *rowLibrary() const { return m_rowLibrary; }
    HBarCodeLibrary *barCodeLibrary() const { return m_barCodeLibrary; }

    // Version of the library ("8.2") and its build kind ("net"); no workbook
    // or application object needed.
    static QString verNo();
    static QString verType();
    // g_connFilePath when set, else <platform path>/conn/conn.json.
    static QString getConnFilePath();

    // Base64 of qCompress(in); always 0. `flag` has no effect.
    static int compressStr(const QByteArray &in, QByteArray &out, bool flag = false);
    // Reverses compressStr. Returns 0 on success; on corrupt input, a length
    // prefix that disagrees with the data or output beyond the size limit
    // (setMaxUncompressedSize) `out` is emptied and the result is 1.
    static int uncompressStr(const QByteArray &in, QByteArray &out, bool flag = false);
    static void setMaxUncompressedSize(qint64 bytes);
    static qint64 maxUncompressedSize();

    // Version text of the last template file loaded into this workbook.
    void setVerNo(const QString &verNo) { m_fileVerNo = verNo; }
    const QString &fileVerNo() const { return m_fileVerNo; }

    // Deletes and re-creates the text, pen, picture, font, column and row
    // pools, in that order; the bar-code pool stays.
    void removeAllLib();

public slots:
    // Custom data of cell records are opaque to this library: a derived
    // workbook copies and frees them. The base keeps none.
    virtual void *cloneCustomData(void *p);
    virtual void destroyCustomData(void *p);
    // Text shown for an infinite value; empty here.
    virtual QString showInfiniteStr() const;

protected:
    QString m_fileVerNo;
    HTextsLibrary *m_textsLibrary = nullptr;
    HPenLibrary *m_penLibrary = nullptr;
    HPicLibrary *m_picLibrary = nullptr;
    HFontLibrary *m_fontLibrary = nullptr;
    HColumnLibrary *m_columnLibrary = nullptr;
    HRowLibrary *m_rowLibrary = nullptr;
    HBarCodeLibrary *m_barCodeLibrary = nullptr;
    HPyExpr m_expr;

private:
    void createPools();
    void deletePools();
};
