/*
 * Backs one expanded cell occurrence: its value as text or script literal, its parent chains, its
 * ids and the scratch data of a level's expansion. The scratch data hangs off one tagged word,
 * m_scratch: zero, a work block that may hold the bands inside it, or a bands block alone. Writers
 * go through work(), rows() and bands(), which allocate on first use; the Read forms hand back a
 * shared empty object instead. The release functions free the parts and keep the word in step. Ids
 * are joined from the parents' ids, so parents must be linked and indexed before setIndex runs on
 * a child.
 */
#include "tabulex/engine/HDBCellExpander.h"

#include <cmath>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HExactNumber.h"
#include "spreadsheet/model/HObjectPool.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HParamValue.h"

namespace {

// Counts as off when the model, its sheet or the report is null, so such a cell takes the
// numberOrString path.
bool isCheckDataTypeFormat(const HDBCellModel *model)
{
    const HDBSheet *sheet = model ? model->m_sheet : nullptr;
    const HTabulex *report = sheet ? sheet->getTabulex() : nullptr;
    return report && report->option().isCheckDataTypeFormat();
}

// A leading "-" gets a blank in front, so that "a -b" never reads as "a--b".
QString spacedNegative(QString text)
{
    if (text.startsWith(QLatin1Char('-')))
        text.prepend(QLatin1Char(' '));
    return text;
}

// A number cell's text enters the script as it stands only when it is a
// plain number, a negative one with a blank in front ("10-" then "-3" is no
// decrement); anything else a data source delivered (text in a number
// column, "1;alert(1)") goes in as a string literal, so it never runs.
QString numberOrString(const QString &text)
{
    if (text.isEmpty())
        return text;
    return HParamValue::isNumberText(text) ? spacedNegative(text) : HParamValue::scriptString(text);
}

} // namespace

void *HDBCellExpander::operator new(std::size_t size)
{
    return HClassPool<HDBCellExpander>::allocate(size);
}

void HDBCellExpander::operator delete(void *p, std::size_t size) noexcept
{
    HClassPool<HDBCellExpander>::deallocate(p, size);
}

void *HExpanderBands::operator new(std::size_t size)
{
    return HClassPool<HExpanderBands>::allocate(size);
}

void HExpanderBands::operator delete(void *p, std::size_t size) noexcept
{
    HClassPool<HExpanderBands>::deallocate(p, size);
}

HDBCellExpander::HDBCellExpander(HDBCellModel *model) : m_model(model) {}

HDBCellExpander::~HDBCellExpander()
{
    releaseWork();
}

// Bit 0 of the scratch word marks a bands block standing alone.
static_assert(alignof(HExpanderBands) > 1 && alignof(HExpanderWork) > 1,
              "bit 0 of a block's address is free");
// For example, bands at address 0x1000 are stored as 0x1001, while a work block at 0x1000 is
// stored as 0x1000.
constexpr std::uintptr_t BandsAlone = 1;

HExpanderWork *HDBCellExpander::workBlock() const
{
    // A zero word turns into a null pointer here, so callers need one null test for both "nothing"
    // and "bands alone".
    return m_scratch & BandsAlone ? nullptr : reinterpret_cast<HExpanderWork *>(m_scratch);
}

HExpanderBands *HDBCellExpander::bandsBlock() const
{
    // The tag has to be masked off first; with it the pointer would lie one byte into the block.
    if (m_scratch & BandsAlone)
        return reinterpret_cast<HExpanderBands *>(m_scratch & ~BandsAlone);
    const HExpanderWork *work = workBlock();
    return work ? work->m_bands.get() : nullptr;
}

// The work block goes with the last thing in it (its bands stay, alone): the
// last level of a large report loads the rows of one expander per output
// cell, and an empty block per expander would stand until the level ends.
void HDBCellExpander::dropEmptyWork()
{
    HExpanderWork *work = workBlock();
    if (!work || work->m_rows || work->m_stretchers || !work->m_mergedList.isEmpty()
        || !work->m_dataRowIds.isEmpty())
        return;
    // The bands are taken out before the delete, as the work block owns them and would free them
    // with itself.
    HExpanderBands *bands = work->m_bands.release();
    delete work;
    m_scratch = bands ? reinterpret_cast<std::uintptr_t>(bands) | BandsAlone : 0;
}

void HDBCellExpander::releaseBands()
{
    // Bands inside a work block are freed without touching the block, since rows, joined bands or
    // row ids may still be in use. References obtained from bands() end here.
    if (m_scratch & BandsAlone) {
        delete bandsBlock();
        m_scratch = 0;
    } else if (HExpanderWork *work = workBlock()) {
        work->m_bands.reset();
    }
}

void HDBCellExpander::releaseWork()
{
    if (m_scratch & BandsAlone)
        delete bandsBlock();
    else
        delete workBlock();
    // Zeroing the word makes a repeated call harmless, such as the destructor's after an explicit
    // release: the second one only deletes a null pointer.
    m_scratch = 0;
}

void HDBCellExpander::clearData()
{
    HExpanderWork *work = workBlock();
    if (!work)
        return;
    // Only the rows go; joined bands, stretchers or row ids keep the work block standing.
    work->m_rows.reset();
    dropEmptyWork();
}

void HDBCellExpander::releaseLevelData()
{
    HExpanderWork *work = workBlock();
    if (!work)
        return;
    work->m_rows.reset();
    // The list has to be emptied before dropEmptyWork, which leaves the block alone as long as an
    // entry is in it.
    work->m_mergedList = QList<HDBCellExpander *>();
    dropEmptyWork();
}

void HDBCellExpander::keepOnlyTextIndex()
{
    HExpanderWork *work = workBlock();
    if (!work || !work->m_rows)
        return;
    std::unique_ptr<HExpanderRows> &rows = work->m_rows;
    if (rows->m_textIndex.isEmpty()) {
        rows.reset();
        // This may delete the work block that the reference rows points into, so nothing may use
        // rows afterwards.
        dropEmptyWork();
        return;
    }
    // A vector keeps its room when cleared; the rows' room goes too.
    rows->m_orderedRows = {};
    rows->m_numberIndex.clear();
    rows->m_rowTexts.clear();
    rows->m_rowNumbers.clear();
    rows->m_rowValues = {};
}

HExpanderWork &HDBCellExpander::work()
{
    if (HExpanderWork *work = workBlock())
        return *work;
    auto work = std::make_unique<HExpanderWork>();
    work->m_bands.reset(bandsBlock()); // bands that stood alone move in
    // The word is stored without the tag, because a clear bit 0 means a work block. It may be
    // overwritten only after the line above has read the bands' address from it.
    m_scratch = reinterpret_cast<std::uintptr_t>(work.release());
    return *workBlock();
}

const HExpanderWork &HDBCellExpander::workRead() const
{
    // One empty block serves every expander without its own, so reading never allocates. A
    // reference to it does not follow a block made later by work(); fetch it again after writing.
    static const HExpanderWork none;
    const HExpanderWork *work = workBlock();
    return work ? *work : none;
}

HExpanderBands &HDBCellExpander::bands()
{
    if (HExpanderBands *bands = bandsBlock())
        return *bands;
    auto bands = std::make_unique<HExpanderBands>();
    // The reference is taken while the pointer still owns the block, as both branches below give
    // the ownership away.
    HExpanderBands &made = *bands;
    // Without a work block the word is zero at this point, because bands standing alone were
    // returned above; overwriting it loses nothing.
    if (HExpanderWork *work = workBlock())
        work->m_bands = std::move(bands);
    else
        m_scratch = reinterpret_cast<std::uintptr_t>(bands.release()) | BandsAlone;
    return made;
}

const HExpanderBands &HDBCellExpander::bandsRead() const
{
    static const HExpanderBands none;
    const HExpanderBands *bands = bandsBlock();
    return bands ? *bands : none;
}

HExpanderRows &HDBCellExpander::rows()
{
    std::unique_ptr<HExpanderRows> &rows = work().m_rows;
    if (!rows)
        rows = std::make_unique<HExpanderRows>();
    return *rows;
}

const HExpanderRows &HDBCellExpander::rowsRead() const
{
    static const HExpanderRows none;
    const HExpanderWork *work = workBlock();
    return work && work->m_rows ? *work->m_rows : none;
}

bool HDBCellExpander::isLeftParentExpander(const HDBCellExpander *e) const
{
    // The walk starts at e's parent, so an expander is not counted as its own left parent.
    for (const HDBCellExpander *p = e ? e->m_leftParent : nullptr; p; p = p->m_leftParent) {
        if (p == this)
            return true;
    }
    return false;
}

bool HDBCellExpander::isTopParentExpander(const HDBCellExpander *e) const
{
    for (const HDBCellExpander *p = e ? e->m_topParent : nullptr; p; p = p->m_topParent) {
        if (p == this)
            return true;
    }
    return false;
}

bool HDBCellExpander::isParentExpander(const HDBCellExpander *e) const
{
    if (!e)
        return false;
    // Both direct parents are compared before either branch is climbed. An ancestor reached by
    // several routes may be visited once per route.
    if (e->m_leftParent == this || e->m_topParent == this)
        return true;
    return isParentExpander(e->m_leftParent) || isParentExpander(e->m_topParent);
}

HDBCellExpander *HDBCellExpander::getParentExpander(HDBCellModel *m,
                                                    QList<HDBCellExpander *> *path,
                                                    QList<int> *indexes)
{
    // Prepending puts the topmost step first. If C has left parent B, and B has left parent A of
    // model m, the search from C leaves path as B, C and returns A, which is not itself in the
    // path.
    auto record = [&] {
        if (path)
            path->prepend(this);
        if (indexes)
            indexes->prepend(m_index);
    };
    // The whole left branch, including the top parents met along it, is searched before this
    // expander's own top parent is tried.
    if (m_leftParent) {
        record();
        if (m_leftParent->m_model == m)
            return m_leftParent;
        if (HDBCellExpander *hit = m_leftParent->getParentExpander(m, path, indexes))
            return hit;
    }
    if (!m_topParent)
        return nullptr;
    record();
    if (m_topParent->m_model == m)
        return m_topParent;
    return m_topParent->getParentExpander(m, path, indexes);
}

QString HDBCellExpander::getCellExpanderValue() const
{
    const HCellData *cell = m_model ? m_model->m_cellData : nullptr;
    // The cell's declared type decides the form, not the type of the loaded value; without a cell
    // the value is treated as text.
    const int type = cell ? int(cell->getDataType()) : int(QVariant::String);

    QString text = plainValue();
    if (text.isEmpty() && cell)
        text = cell->nullConvertStr();
    // An empty operand would leave a hole in the expression, so a numeric cell with neither a
    // value nor a null text counts as 0.
    if (text.isEmpty()
        && (type == QVariant::Int || type == QVariant::LongLong || type == QVariant::Double))
        return QStringLiteral("0");

    switch (type) {
    case QVariant::String:
    case QVariant::Date:
    case QVariant::Time:
    case QVariant::DateTime:
        // The result is run as script: a stored value must stay a literal.
        return HParamValue::scriptString(text);
    case QVariant::Double:
        if (isCheckDataTypeFormat(m_model) && !text.startsWith(QLatin1Char('='))) {
            // Every digit the value has; a text that is no decimal as the
            // double it reads as.
            HDecimal exact;
            return spacedNegative(HDecimal::parse(QStringView(text).trimmed(), exact)
                                          ? exact.valueText()
                                          : HExactNumber::shortestText(text.toDouble()));
        }
        return numberOrString(text);
    case QVariant::Int:
    case QVariant::LongLong:
        // A text starting with "=" is kept out of the conversion, which would turn a text it
        // cannot read into 0.
        if (isCheckDataTypeFormat(m_model) && !text.startsWith(QLatin1Char('='))) {
            bool ok = false;
            qlonglong v = text.trimmed().toLongLong(&ok);
            // The fallback goes through double: "12.7" becomes 12, "abc" becomes 0. The range test
            // comes before the cast, because casting a double that does not fit is undefined;
            // "1e30" therefore gives 0.
            if (!ok) {
                const double d = text.toDouble();
                v = (std::isfinite(d) && std::fabs(d) < 9.0e18) ? qlonglong(d) : 0;
            }
            return spacedNegative(QString::number(v));
        }
        return numberOrString(text);
    default:
        return text;
    }
}

QString HDBCellExpander::getCellExpanderShowValue() const
{
    return m_showText.isEmpty() ? m_value : m_showText;
}

QString HDBCellExpander::plainValue() const
{
    const int spaces = m_model && m_model->m_cellData ? m_model->m_cellData->paragraphSpaceCount()
                                                      : 0;
    if (spaces == 0)
        return m_value;
    // Each line loses the spaces put in front of it; a line without them
    // (a value not set through the engine) stays as it is.
    QString plain;
    plain.reserve(m_value.size());
    const QLatin1Char feed('\n');
    int start = 0;
    for (;;) {
        // The last line has no feed after it and runs to the end of the value. A trailing feed is
        // kept, followed by an empty last line.
        const int next = m_value.indexOf(feed, start);
        const int end = next < 0 ? m_value.size() : next;
        int skip = 0;
        while (skip < spaces && start + skip < end && m_value.at(start + skip) == QLatin1Char(' '))
            ++skip;
        // Indentation is removed whole or not at all. With two spaces, "  a" becomes "a" and "
        // a" becomes " a", but " b" keeps its single space.
        if (skip < spaces)
            skip = 0;
        plain += m_value.midRef(start + skip, end - start - skip);
        if (next < 0)
            break;
        plain += feed;
        start = next + 1;
    }
    return plain;
}

void HDBCellExpander::setIndex(int n)
{
    if (n == m_index && !m_leftParent && !m_topParent)
        return;
    // Returning before m_index is assigned keeps index and ids in agreement: a chained expander
    // changes neither.
    if (m_leftId.isChained() || m_topId.isChained())
        return;
    m_index = n;
    // A root has no parent parts to chain, so both ids hold just its index.
    if (!m_leftParent && !m_topParent) {
        m_leftId = HExpanderId::joined(HExpanderId(), nullptr, n);
        m_topId = m_leftId;
        return;
    }
    // The parent's second id joins the chain only when the parent has a parent on that other side.
    // Under a root left parent with index 2, index 5 gives a left id made of 2 and 5. With a
    // single parent, the id of the other side is left untouched.
    if (const HDBCellExpander *l = m_leftParent)
        m_leftId = l->m_topParent ? HExpanderId::joined(l->m_leftId, &l->m_topId, n)
                                  : HExpanderId::joined(l->m_leftId, nullptr, n);
    if (const HDBCellExpander *t = m_topParent)
        m_topId = t->m_leftParent ? HExpanderId::joined(t->m_leftId, &t->m_topId, n)
                                  : HExpanderId::joined(t->m_topId, nullptr, n);
}

bool HDBCellExpander::isPrimalExpander() const
{
    return m_model && m_model->m_primalExpander == this;
}

QString HDBCellExpander::getXYIndex(bool absCol, bool absRow) const
{
    const HDBExpandEngine *engine = m_model ? m_model->m_engine : nullptr;
    // Without a model or engine both numbers fall back to 0, the same as for an attribute that has
    // no output index.
    const int col = engine ? engine->m_columnIndexes.value(m_firstColumn, 0) : 0;
    const int row = engine ? engine->m_rowIndexes.value(m_firstRow, 0) : 0;
    QString out;
    if (absCol)
        out += QLatin1Char('$');
    out += itos_27(col);
    if (absRow)
        out += QLatin1Char('$');
    out += QString::number(row);
    return out;
}

void HDBCellExpander::getSubExpanders(HDBCellModel *m, HOwnerTable &out)
{
    if (!m)
        return;
    // For its own model the answer is that model's whole owner table, not just what lies below
    // this expander, and it replaces the content of out instead of adding to it.
    if (m_model == m) {
        out = m->m_ownerTable;
        return;
    }
    for (HDBCellExpander *s : qAsConst(m_subExpanders)) {
        const auto it = m->m_ownerTable.constFind(s);
        if (s->m_model == m && it != m->m_ownerTable.constEnd())
            out.insert(s, it.value());
        // Only branches whose model has m among its descendants are entered, which spares walking
        // unrelated subs.
        if (s->m_model && s->m_model->m_subModels.contains(m))
            s->getSubExpanders(m, out);
    }
}

void HDBCellExpander::getSubExpanders(HDBCellModel *m, HExpanderGroups &out)
{
    if (!m)
        return;
    // Unlike the table form, this one has no special case for the expander's own model, and it
    // appends a group for each route by which its owner is reached.
    for (HDBCellExpander *s : qAsConst(m_subExpanders)) {
        const auto it = m->m_ownerTable.constFind(s);
        if (s->m_model == m && it != m->m_ownerTable.constEnd())
            out.append(&it.value());
        if (s->m_model && s->m_model->m_subModels.contains(m))
            s->getSubExpanders(m, out);
    }
}

void HDBCellExpander::getSubExpandersMap(HDBCellModel *m, HExpanderIdMap &out)
{
    HOwnerTable found;
    // As this uses the table form, asking for the expander's own model maps all expanders in that
    // model's owner table.
    getSubExpanders(m, found);
    for (const HExpanderGroup &list : qAsConst(found)) {
        for (HDBCellExpander *e : list)
            out[e->m_leftId][e->m_topId] = e;
    }
}

void deleteExpanderObject(HDBCellExpander *&e)
{
    if (!e)
        return;
    delete e;
    // The reference must be the owning list's own entry: clearing it is what stops a second
    // delete, and pointers copied elsewhere are not cleared.
    e = nullptr;
    minusMallocCount();
}
