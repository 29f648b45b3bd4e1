/*
 * Gathers cells, chains and rules as JSON values in memory and turns them into a page file on
 * request. The building calls append to one of three arrays and return the Builder itself, so they
 * can be strung together, and their order is the order of the elements in the file. Records and
 * loose cells share one helper for position, raw cell and value; a record then adds the relations
 * that tie its cells together. Making the bytes or writing them leaves the Builder unchanged, so
 * more can be added and written again.
 */
#pragma once
// Builds the page files a data check reads, as the page export writes them:
// cells with their value, raw cell and record relations, raw-cell chains and
// the sheet's rules. Records are laid out one per row.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include "spreadsheet/model/HCell.h"

namespace DataCheckPage {

inline QString cellText(const HCell &c)
{
    return QString::number(c.x()) + QLatin1Char(',') + QString::number(c.y());
}

// A null value leaves the cell without a value in the file, while an empty one is written as an
// empty text.
struct Field {
    HCell page;
    HCell raw;
    QString value;
};

class Builder
{
public:
    explicit Builder(const QString &sheetName) : m_sheetName(sheetName) {}

    // One record: its first field is the record's first cell.
    Builder &record(const QList<Field> &fields)
    {
        QString others;
        // Starts at 1 because the first cell doesn't list itself. Each entry ends in a semicolon,
        // so a record on 1,5 and 2,5 gives "2,5;" and a record of one field gives an empty text.
        for (int i = 1; i < fields.size(); ++i)
            others += cellText(fields.at(i).page) + QLatin1Char(';');
        for (int i = 0; i < fields.size(); ++i) {
            QJsonObject cell = plain(fields.at(i));
            if (i == 0)
                cell.insert(QStringLiteral("FirstCellRelation"), others);
            else
                cell.insert(QStringLiteral("CellRelation"), cellText(fields.first().page));
            m_cells.append(cell);
        }
        return *this;
    }
    // A cell that belongs to no record.
    Builder &cell(const Field &field)
    {
        m_cells.append(plain(field));
        return *this;
    }
    Builder &subReport(const HCell &page, const QString &sheet)
    {
        // Such a cell carries no raw cell and no value, only its position and the sheet it names.
        m_cells.append(QJsonObject{{QStringLiteral("N"), QJsonArray{page.x(), page.y()}},
                                   {QStringLiteral("SubReportSheetNames"), QJsonArray{sheet}}});
        return *this;
    }
    // Takes the element as it is, which lets a test place damaged cells among good ones.
    Builder &rawCell(const QJsonValue &anything)
    {
        m_cells.append(anything);
        return *this;
    }
    Builder &chain(const QList<QPair<HCell, QVariant::Type>> &cells)
    {
        // Each call adds one chain of its own. The type is stored as the number of the QVariant
        // type, not as its name.
        QJsonArray chain;
        for (const auto &c : cells)
            chain.append(QJsonObject{
                    {QStringLiteral("RawCell"), QJsonArray{c.first.x(), c.first.y()}},
                    {QStringLiteral("DataType"), int(c.second)}});
        m_chains.append(chain);
        return *this;
    }
    // Each call makes a separate sheet entry holding one info with one item, so two rules of a
    // sheet are never merged. Without a sheet name the rule goes to the page's own sheet.
    Builder &rule(const QString &expr, const QString &message, int type = 0,
                  const QString &sheet = QString())
    {
        const QJsonObject item{{QStringLiteral("DataCheckExpr"), expr},
                               {QStringLiteral("ErrorMessage"), message},
                               {QStringLiteral("ErrorType"), type}};
        m_rules.append(QJsonObject{
                {QStringLiteral("SheetName"), sheet.isEmpty() ? m_sheetName : sheet},
                {QStringLiteral("DataCheckInfos"),
                 QJsonArray{QJsonObject{{QStringLiteral("DataCheckItems"), QJsonArray{item}}}}}});
        return *this;
    }

    QByteArray bytes() const
    {
        const QJsonObject page{{QStringLiteral("SheetName"), m_sheetName},
                               {QStringLiteral("Cells"), m_cells},
                               {QStringLiteral("RawCellChains"), m_chains}};
        QJsonObject root{{QStringLiteral("Pages"), QJsonArray{page}}};
        // A page without rules has no such key at all, rather than an empty list.
        if (!m_rules.isEmpty())
            root.insert(QStringLiteral("SheetDataCheckInfos"), m_rules);
        return QJsonDocument(root).toJson(QJsonDocument::Compact);
    }
    bool write(const QString &path) const
    {
        QFile file(path);
        // The file is flushed and closed when it goes out of scope on return, so a caller can read
        // it straight away.
        return file.open(QIODevice::WriteOnly) && file.write(bytes()) >= 0;
    }

private:
    static QJsonObject plain(const Field &f)
    {
        QJsonObject cell{{QStringLiteral("N"), QJsonArray{f.page.x(), f.page.y()}},
                         {QStringLiteral("R"), cellText(f.raw)}};
        // Tests for null and not for empty: an empty text is a value a rule can be checked
        // against.
        if (!f.value.isNull())
            cell.insert(QStringLiteral("V"), f.value);
        return cell;
    }

    QString m_sheetName;
    QJsonArray m_cells;
    QJsonArray m_chains;
    QJsonArray m_rules;
};

} // namespace DataCheckPage
