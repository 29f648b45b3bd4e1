#pragma once
// An item of the parameter bar: a parameter's input control, its label, or
// the bar's search and reset buttons. Geometry in pixels of the bar;
// colours are 32-bit ARGB.
#include <QString>
#include <QtGlobal>

#include "spreadsheet/model/HFont.h"

class HReportParams;

class HBaseReportParam
{
public:
    explicit HBaseReportParam(HReportParams *owner);
    virtual ~HBaseReportParam();

    // Geometry 100, 100, 120 x 24 and visible; name, font and colours stay.
    void initialize();

    HReportParams *owner() const { return m_owner; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    int x() const { return m_x; }
    void setX(int x) { m_x = x; }
    int y() const { return m_y; }
    void setY(int y) { m_y = y; }
    int width() const { return m_width; }
    void setWidth(int width) { m_width = width; }
    int height() const { return m_height; }
    void setHeight(int height) { m_height = height; }
    bool isVisible() const { return m_isVisible; }
    void setVisible(bool b) { m_isVisible = b; }
    const HFont &font() const { return m_font; }
    void setFont(const HFont &font) { m_font = font; }
    // Black text on white until a template says otherwise.
    quint32 fontColor() const { return m_fontColor; }
    void setFontColor(quint32 argb) { m_fontColor = argb; }
    quint32 bkColor() const { return m_bkColor; }
    void setBKColor(quint32 argb) { m_bkColor = argb; }

protected:
    HBaseReportParam(const HBaseReportParam &) = default;
    HBaseReportParam &operator=(const HBaseReportParam &) = default;

private:
    HReportParams *m_owner;
    QString m_name;
    int m_x = 100;
    int m_y = 100;
    int m_width = 120;
    int m_height = 24;
    bool m_isVisible = true;
    HFont m_font;
    quint32 m_fontColor = 0xFF000000;
    quint32 m_bkColor = 0xFFFFFFFF;
};

// A parameter's label, or a button of the bar whose caption is the text.
class HReportParamLabel : public HBaseReportParam
{
public:
    explicit HReportParamLabel(HReportParams *owner);

    const QString &labelName() const { return m_labelName; }
    void setLabelName(const QString &text) { m_labelName = text; }

private:
    QString m_labelName;
};
