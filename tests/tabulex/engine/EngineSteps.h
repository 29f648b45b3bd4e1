#pragma once
// Steps of a generation run that the tests and the fuzz target call in the
// same order. Header only, so the fuzz target takes it without linking the
// test support library.
#include <QMap>
#include <QStringList>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"

namespace EngineSteps {

// An engine on sheet with an empty model map, as generateAllCellModel would
// make it; both counted on the live-object counter like the run's own.
inline HDBExpandEngine *newEngine(HDBSheet *sheet)
{
    auto *engine = new HDBExpandEngine(sheet);
    addMallocCount();
    engine->m_cellModelMap = new QMap<HCell, HDBCellModel *>;
    addMallocCount();
    return engine;
}

// A counted model of the single cell (x, y) bound by b, with the cell's
// record, entered in the engine's model map as the model steps enter it.
inline HDBCellModel *newCellModel(HDBExpandEngine *engine, HDBSheet *sheet, int x, int y,
                                  HDBCellData *b)
{
    auto *m = new HDBCellModel(sheet, engine);
    addMallocCount();
    m->m_anchorCell = HCell(x, y);
    m->m_endCell = m->m_anchorCell;
    m->m_cellData = sheet->getCellDataP(x, y);
    m->m_dbCellData = b;
    engine->m_cellModelMap->insert(m->m_anchorCell, m);
    return m;
}

// A counted model of the list cell (x, y) over source's field, its cell of
// that value type.
inline HDBCellModel *newListModel(HDBExpandEngine *engine, HDBSheet *sheet, int x, int y,
                                  const char *source, const char *field, QVariant::Type dataType)
{
    HDBCellData *b = sheet->getDBCellDataP(HCell(x, y), true);
    b->setDataSourceName(QString::fromUtf8(source));
    b->setFieldName(QString::fromUtf8(field));
    b->setDataAttribution(HDBStyle::DataAttribution_List);
    sheet->getCellDataP(x, y, true)->setDataType(dataType);
    return newCellModel(engine, sheet, x, y, b);
}

// A counted expander of m owned by the engine, under its left parent, with
// the value its cell shows.
inline HDBCellExpander *newExpander(HDBExpandEngine *engine, HDBCellModel *m,
                                    HDBCellExpander *left, const QString &value)
{
    auto *e = new HDBCellExpander(m);
    addMallocCount();
    e->m_leftParent = left;
    e->m_value = value;
    engine->m_allExpanderList.append(e);
    return e;
}

// Deletes an engine of newEngine (and all it owns); null stays null.
inline void deleteEngine(HDBExpandEngine *&engine)
{
    if (!engine)
        return;
    delete engine;
    minusMallocCount();
    engine = nullptr;
}

// The model steps of a generation run: from the sheet's stored cells to
// linked models with their same-row areas, up to the parent check
// (checkCellModelList), which is the caller's like every later step.
inline void buildModels(HDBExpandEngine &engine)
{
    engine.generateUploadPrimaryKeyRawCellList();
    engine.generateCellModelList();
    engine.generateAllUploadCellArray();
    engine.generateNoFieldUploadCellRelationList();
    engine.generateUploadTextCellRelationList();
    engine.generateRawRowCol();
    engine.generateCellModelsRelation();
    engine.checkAllCellModelRowAreaWithSon();
}

// A report parameter of that data type (HReportParam::DataType) with a
// caller-set value, appended to the report's set. A parameter added before
// checkReportParams has its value fixed as the run fixes it (texts become
// SQL literals); one added after keeps the value as given.
inline HReportParam *addParam(HTabulex &report, const char *name, int type, const QString &value)
{
    auto *p = new HReportParam(report.getReportParams());
    p->setName(QString::fromUtf8(name));
    p->setDataType(type);
    p->setValue(value);
    report.getReportParams()->addReportParam(p);
    return p;
}

// Texts that end a script string early when written unescaped: quotes of
// both kinds, backslashes, line breaks and line separators, and injections.
inline QStringList scriptHostileTexts()
{
    return {
        QStringLiteral("O'Brien"),
        QStringLiteral("C:\\dir\\n"),
        QStringLiteral("a'\\'b"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("line1\nline2\r\n"),
        QString(QChar(0x2028)) + QStringLiteral("x") + QChar(0x2029),
        QStringLiteral("');hacked=1;('"),
        QStringLiteral("\");hacked=1;(\""),
    };
}

} // namespace EngineSteps
