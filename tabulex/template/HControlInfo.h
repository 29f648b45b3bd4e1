#pragma once
// The input control a report cell may carry: its binding keeps it as one JSON
// text (HDBCellData::controlInfo), the stored form, which the factory turns
// into the class of its "ControlType". The front-end form (exportToJson) is
// what a generated report carries: events and the button script with the
// report parameters put in as script literals, and look-up tables for the
// cells a control fills. The report object is borrowed, never deleted; a
// descriptor lives on the thread of its report object.
#include <QList>
#include <QString>

#include <rapidjson/fwd.h>

#include "spreadsheet/model/HCell.h"

class HTabulex;

// One choice of a data-dictionary control's own list.
class HKeyValue {
public:
    HKeyValue() = default;
    HKeyValue(const QString &key, const QString &value)
        : m_key(key)
        , m_value(value)
    {
    }

    const QString &key() const { return m_key; }
    void setKey(const QString &key) { m_key = key; }
    const QString &value() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }

    bool operator==(const HKeyValue &other) const
    {
        return m_key == other.m_key && m_value == other.m_value;
    }
    bool operator!=(const HKeyValue &other) const { return !(*this == other); }

private:
    QString m_key;
    QString m_value;
};

// A script the front end runs on an event of the control. The type is a
// number the front end tells apart; it is only carried here.
class HControlEvent {
public:
    HTabulex *getTabulex() const { return m_tabulex; }
    void setTabulex(HTabulex *report) { m_tabulex = report; }
    int eventType() const { return m_eventType; }
    void setEventType(int type);
    const QString &eventCode() const { return m_eventCode; }
    void setEventCode(const QString &code);

    bool operator==(const HControlEvent &other) const;
    bool operator!=(const HControlEvent &other) const { return !(*this == other); }

private:
    HTabulex *m_tabulex = nullptr;
    int m_eventType = 0;
    QString m_eventCode;
};

class HControlEvents : public QList<HControlEvent> {
public:
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    // Appends one event per element of the stored-form array, each with the
    // report object given. An element that is no object is skipped; a
    // missing "Type" gives 0 and a missing "Code" an empty code (members of
    // another JSON type count as missing). Anything but an array appends
    // nothing.
    void loadFromJsonData(const rapidjson::Value &value, HTabulex *report);
    // Pushes {"Type", "Code"} per event onto the array, the code with the
    // parameter values of the event's own report object put in.
    void saveToJsonData(rapidjson::Value &array, Allocator &allocator) const;
};

// When the control's value changes, the effect cell shows the value of
// effectCellFieldName in the row of dsName whose currCellFieldName holds the
// control's value.
class HEffectCellText {
public:
    HTabulex *getTabulex() const { return m_tabulex; }
    void setTabulex(HTabulex *report) { m_tabulex = report; }
    const QString &dsName() const { return m_dsName; }
    void setDSName(const QString &name);
    const QString &currCellFieldName() const { return m_currCellFieldName; }
    void setCurrCellFieldName(const QString &name);
    const HCell &effectCell() const { return m_effectCell; }
    void setEffectCell(const HCell &cell);
    const QString &effectCellFieldName() const { return m_effectCellFieldName; }
    void setEffectCellFieldName(const QString &name);

    // All five members; the report object by pointer.
    bool operator==(const HEffectCellText &other) const;
    bool operator!=(const HEffectCellText &other) const { return !(*this == other); }

private:
    HTabulex *m_tabulex = nullptr;
    QString m_dsName;
    QString m_currCellFieldName;
    HCell m_effectCell;
    QString m_effectCellFieldName;
};

class HEffectCellTexts : public QList<HEffectCellText> {
public:
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    // Appends one text per element of the stored-form array, each with the
    // report object given. An element that is no object is skipped; a member
    // that is absent or of another JSON type keeps its default (texts empty,
    // cell coordinates 0). Anything but an array appends nothing.
    void loadFromJsonData(const rapidjson::Value &value, HTabulex *report);
    // Pushes {"RawEffectCellX", "RawEffectCellY", "KVS"} per text whose
    // source the report object has fetched with both fields and at least one
    // row: KVS maps each row's current-cell value to its effect-cell value.
    void saveToJsonData(rapidjson::Value &array, Allocator &allocator) const;
};

// Base of every control kind. The kinds add their members after the base
// ones and read and write them after the base members in the three JSON
// operations. Not copyable: descriptors are made by the factory or on the
// stack and handed around by pointer.
class HControlInfo {
public:
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

    HControlInfo() = default;
    virtual ~HControlInfo();
    HControlInfo(const HControlInfo &) = delete;
    HControlInfo &operator=(const HControlInfo &) = delete;

    // A new descriptor of the class the text's "ControlType" selects (a text
    // control for a number it does not list or when it is missing), with the
    // report object set and the text loaded; null when the text is no JSON
    // object. The caller owns it; it counts as a live object
    // (addMallocCount) until it is deleted.
    static HControlInfo *getControlInfoByJson(const QString &text, HTabulex *report);

    // Appends the stored-form members (no events, no effect-cell texts).
    virtual void saveItemToJson(rapidjson::Value &value, Allocator &allocator) const;
    // Reads the stored-form members present in a JSON object; events and
    // effect-cell texts are appended to those already held and get this
    // descriptor's report object. A member of another JSON type than its
    // writer produces is skipped.
    virtual void loadItemFromJson(const rapidjson::Value &value);
    // Appends the front-end members.
    virtual void exportItemToJson(rapidjson::Value &value, Allocator &allocator) const;

    void exportToJson(rapidjson::Value &value, Allocator &allocator) const;
    // The stored form as compact JSON text.
    void saveToJson(QString &text) const;
    // Parses the text as strict JSON; anything but an object leaves the
    // descriptor unchanged.
    void loadFromJson(const QString &text);

    HTabulex *getTabulex() const { return m_tabulex; }
    void setTabulex(HTabulex *report) { m_tabulex = report; }
    int controlType() const { return m_controlType; }
    void setControlType(int type);
    const QString &controlName() const { return m_controlName; }
    void setControlName(const QString &name);
    bool isAllowNull() const { return m_allowNull; }
    void setAllowNull(bool allow);
    const QString &hint() const { return m_hint; }
    void setHint(const QString &hint);
    const QString &controlShowExpr() const { return m_controlShowExpr; }
    void setControlShowExpr(const QString &expr);
    bool isAffectRow() const { return m_affectRow; }
    void setAffectRow(bool affect);
    const QString &defaultValue() const { return m_defaultValue; }
    void setDefaultValue(const QString &value);

    // Read directly by the engine, which loads the sources they name.
    HEffectCellTexts m_effectCellTexts;

protected:
    // Which of the two written forms a kind's members go into.
    enum class Form { Stored, FrontEnd };
    // Appends the kind's own members after the base ones; saveItemToJson and
    // exportItemToJson call it last, so a kind writes its members in one
    // place and both forms keep the same member order. The base has none.
    virtual void addOwnMembers(rapidjson::Value &value, Allocator &allocator, Form form) const;

private:
    HTabulex *m_tabulex = nullptr;
    int m_controlType = 0;
    QString m_controlName;
    bool m_allowNull = true;
    QString m_hint;
    QString m_controlShowExpr;
    bool m_affectRow = false;
    HControlEvents m_events;
    QString m_defaultValue;
    // Set by the factory, whose descriptors count as live objects.
    bool m_counted = false;
};

class HTextControl : public HControlInfo {
public:
    void loadItemFromJson(const rapidjson::Value &value) override;

    int maxLength() const { return m_maxLength; }
    void setMaxLength(int length);
    int minLength() const { return m_minLength; }
    void setMinLength(int length);

protected:
    void addOwnMembers(rapidjson::Value &value, Allocator &allocator, Form form) const override;

private:
    int m_maxLength = 0;
    int m_minLength = 0;
};

class HNumberControl : public HControlInfo {
public:
    void loadItemFromJson(const rapidjson::Value &value) override;

    bool isAllowDecimal() const { return m_allowDecimal; }
    void setAllowDecimal(bool allow);
    int decimalPlace() const { return m_decimalPlace; }
    void setDecimalPlace(int places);
    bool isAllowNegative() const { return m_allowNegative; }
    void setAllowNegative(bool allow);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }
    double minValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }

protected:
    void addOwnMembers(rapidjson::Value &value, Allocator &allocator, Form form) const override;

private:
    bool m_allowDecimal = false;
    int m_decimalPlace = 0;
    bool m_allowNegative = false;
    double m_maxValue = 0;
    double m_minValue = 0;
};

class HButtonControl : public HControlInfo {
public:
    void loadItemFromJson(const rapidjson::Value &value) override;

    int buttonControlType() const { return m_buttonControlType; }
    void setButtonControlType(int type);
    int firstCellX() const { return m_firstCellX; }
    void setFirstCellX(int x);
    int firstCellY() const { return m_firstCellY; }
    void setFirstCellY(int y);
    const QString &buttonText() const { return m_buttonText; }
    void setButtonText(const QString &text);
    const QString &buttonJS() const { return m_buttonJS; }
    void setButtonJS(const QString &script);

protected:
    // In the front-end form "ButtonJS" gets the parameter values put in
    // when the descriptor has a report object.
    void addOwnMembers(rapidjson::Value &value, Allocator &allocator, Form form) const override;

private:
    int m_buttonControlType = 0;
    int m_firstCellX = 0;
    int m_firstCellY = 0;
    QString m_buttonText;
    QString m_buttonJS;
};

class HDateControl : public HControlInfo {
public:
    void loadItemFromJson(const rapidjson::Value &value) override;

    bool isHasTime() const { return m_hasTime; }
    void setHasTime(bool hasTime);
    int dateType() const { return m_dateType; }
    void setDateType(int type);

protected:
    void addOwnMembers(rapidjson::Value &value, Allocator &allocator, Form form) const override;

private:
    bool m_hasTime = false;
    int m_dateType = 0;
};

class HFileControl : public HControlInfo {
public:
    void loadItemFromJson(const rapidjson::Value &value) override;

    int sizeLimit() const { return m_sizeLimit; }
    void setSizeLimit(int limit);
    const QString &fileType() const { return m_fileType; }
    void setFileType(const QString &type);

protected:
    void addOwnMembers(rapidjson::Value &value, Allocator &allocator, Form form) const override;

private:
    int m_sizeLimit = 0;
    QString m_fileType;
};

// A control whose choices come from a data source (comboDSType 1: dsName,
// keyFieldName, showFieldName) or from its own list (any other type). The
// front-end form leaves the choices out: the engine adds them.
class HDataDictControl : public HControlInfo {
public:
    // A non-empty "CustomComboTexts" replaces the whole list, an empty one
    // keeps it; an element that is no object is skipped, a missing or
    // non-string "Key" or "Value" is empty.
    void loadItemFromJson(const rapidjson::Value &value) override;

    int comboDSType() const { return m_comboDSType; }
    void setComboDSType(int type);
    const QString &dsName() const { return m_dsName; }
    void setDSName(const QString &name);
    const QString &keyFieldName() const { return m_keyFieldName; }
    void setKeyFieldName(const QString &name);
    const QString &showFieldName() const { return m_showFieldName; }
    void setShowFieldName(const QString &name);
    const QList<HKeyValue> &customComboTexts() const { return m_customComboTexts; }
    void setCustomComboTexts(const QList<HKeyValue> &texts) { m_customComboTexts = texts; }

protected:
    // The stored form alone carries the own list.
    void addOwnMembers(rapidjson::Value &value, Allocator &allocator, Form form) const override;

private:
    int m_comboDSType = 0;
    QString m_dsName;
    QString m_keyFieldName;
    QString m_showFieldName;
    QList<HKeyValue> m_customComboTexts;
};

// The data-dictionary kinds differ only by class and by the control type
// that selects them.
class HRadioGroupControl : public HDataDictControl {
};
class HComboBoxControl : public HDataDictControl {
};
class HCustomTextComboBoxControl : public HDataDictControl {
};
class HComboBoxMutliSelControl : public HDataDictControl {
};
class HCustomRadioGroupControl : public HDataDictControl {
};
class HBoolControl : public HDataDictControl {
};
