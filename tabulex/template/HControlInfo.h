#pragma once
// The input control a report cell may carry (its binding's control text,
// HDBCellData::controlInfo), as far as generation reads it so far: the
// control type and the effect-cell texts, whose data sources are loaded
// before expansion. The kinds of control extend this class and read their own
// members in loadItemFromJson after the base ones. The report object is
// borrowed; a descriptor lives on the thread of its report object.
#include <QList>
#include <QString>

#include <rapidjson/fwd.h>

#include "spreadsheet/model/HCell.h"

class HTabulex;

// When the control's value changes, the effect cell shows the value of
// effectCellFieldName in the row of dsName whose currCellFieldName holds the
// control's value.
class HEffectCellText {
public:
    HTabulex *getTabulex() const { return m_tabulex; }
    void setTabulex(HTabulex *report) { m_tabulex = report; }
    const QString &dsName() const { return m_dsName; }
    void setDSName(const QString &name) { m_dsName = name; }
    const QString &currCellFieldName() const { return m_currCellFieldName; }
    void setCurrCellFieldName(const QString &name) { m_currCellFieldName = name; }
    const HCell &effectCell() const { return m_effectCell; }
    void setEffectCell(const HCell &cell) { m_effectCell = cell; }
    const QString &effectCellFieldName() const { return m_effectCellFieldName; }
    void setEffectCellFieldName(const QString &name) { m_effectCellFieldName = name; }

private:
    HTabulex *m_tabulex = nullptr;
    QString m_dsName;
    QString m_currCellFieldName;
    HCell m_effectCell;
    QString m_effectCellFieldName;
};

class HEffectCellTexts : public QList<HEffectCellText> {
public:
    // Appends one text per element of the stored-form array, each with the
    // report object given. An element that is no object is skipped; a member
    // that is absent or of another JSON type keeps its default (texts empty,
    // cell coordinates 0). Anything but an array appends nothing.
    void loadFromJsonData(const rapidjson::Value &value, HTabulex *report);
};

class HControlInfo {
public:
    HControlInfo() = default;
    virtual ~HControlInfo() = default;
    HControlInfo(const HControlInfo &) = delete;
    HControlInfo &operator=(const HControlInfo &) = delete;

    // A new descriptor (counted as a live object: the caller deletes it and
    // counts that) with the report object set and the text loaded; null when
    // the text is no JSON object.
    static HControlInfo *getControlInfoByJson(const QString &text, HTabulex *report);

    // Reads the stored-form members present in a JSON object; effect-cell
    // texts are appended to those already held. A member of another JSON
    // type than its writer produces is skipped.
    virtual void loadItemFromJson(const rapidjson::Value &value);
    // Parses the text as strict JSON; anything but an object leaves the
    // descriptor unchanged.
    void loadFromJson(const QString &text);

    HTabulex *getTabulex() const { return m_tabulex; }
    void setTabulex(HTabulex *report) { m_tabulex = report; }
    int controlType() const { return m_controlType; }
    void setControlType(int type) { m_controlType = type; }

    // Read directly by the engine, which loads the sources they name.
    HEffectCellTexts m_effectCellTexts;

private:
    HTabulex *m_tabulex = nullptr;
    int m_controlType = 0;
};
