#pragma once
// Stream and JSON helpers shared by the conditional-property readers and
// writers. Private: included by their .cpp files only.
#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QString>

#include "spreadsheet/model/HJson_p.h"

namespace HCondIo {

// Members of the JSON forms, in writer order.
namespace Key {
constexpr char CondPropertys[] = "CondPropertys";
constexpr char Name[] = "Name";
constexpr char CondStr[] = "CondStr";
constexpr char Items[] = "Items";
constexpr char CondPropertyType[] = "CondPropertyType";
constexpr char NewRowHeight[] = "NewRowHeight";
constexpr char NewRowHeightStr[] = "NewRowHeightStr";
constexpr char NewColWidth[] = "NewColWidth";
constexpr char NewColWidthStr[] = "NewColWidthStr";
constexpr char NewFont[] = "NewFont";
constexpr char FontName[] = "Name";
constexpr char FontSize[] = "Size";
constexpr char FontBold[] = "Bold";
constexpr char FontItalic[] = "Italic";
constexpr char FontUnderline[] = "Underline";
constexpr char FontColor[] = "Color";
constexpr char BKColorType[] = "BKColorType";
constexpr char BKColor[] = "BKColor";
constexpr char FrameColor[] = "FrameColor";
constexpr char FrameWidth[] = "FrameWidth";
constexpr char FirstStr[] = "FirstStr";
constexpr char SecondStr[] = "SecondStr";
constexpr char CellStr[] = "CellStr";
} // namespace Key

// Reads that give 0 or empty once the data has ended, so a cut record reads
// as the rest of its fields zeroed; the stream's status tells the caller.
inline qint16 readInt16(QDataStream &in)
{
    qint16 v = 0;
    in >> v;
    return in.status() == QDataStream::Ok ? v : 0;
}

inline qint32 readInt32(QDataStream &in)
{
    qint32 v = 0;
    in >> v;
    return in.status() == QDataStream::Ok ? v : 0;
}

inline QString readText(QDataStream &in)
{
    QString v;
    in >> v;
    return in.status() == QDataStream::Ok ? v : QString();
}

// Qt stores whatever colour spec the bytes name, and a spec outside the
// enumeration is undefined behaviour as soon as the colour is copied: the
// record (a spec byte and five 16-bit values) is checked before Qt reads it,
// and an unknown spec gives a colour never set.
inline QColor readColor(QDataStream &in)
{
    constexpr int RecordSize = 11;
    char raw[RecordSize];
    if (in.readRawData(raw, RecordSize) != RecordSize) {
        in.setStatus(QDataStream::ReadPastEnd);
        return QColor();
    }
    const qint8 spec = qint8(raw[0]);
    if (spec < QColor::Invalid || spec > QColor::ExtendedRgb)
        return QColor();
    QDataStream s(QByteArray::fromRawData(raw, RecordSize));
    s.setVersion(in.version());
    QColor v;
    s >> v;
    return s.status() == QDataStream::Ok ? v : QColor();
}

// ARGB of a colour; one never set stands for opaque black.
inline QRgb argbOf(const QColor &color)
{
    return color.isValid() ? color.rgba() : 0xFF000000u;
}

// The signed 32-bit reading the template writes colours as (white is -1).
inline void addColor(rapidjson::Value &obj, const char *key, QRgb argb,
                     HJson::Allocator &allocator)
{
    HJson::addInt(obj, key, int(qint32(argb)), allocator);
}

inline bool readColor(const rapidjson::Value &obj, const char *key, QColor *out)
{
    quint32 word = 0;
    if (!HJson::readWord(obj, key, &word))
        return false;
    *out = QColor::fromRgba(word);
    return true;
}

} // namespace HCondIo
