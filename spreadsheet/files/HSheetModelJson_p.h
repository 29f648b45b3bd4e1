#pragma once
// The text writers of the JSON template document, shared with models that
// derive from HSheetModelJson and write the same sheets into texts of their
// own (the report model writes a second, smaller text beside the document in
// the same pass). Private to the file-format code: rapidjson stays out of the
// public header.
#include <QByteArray>
#include <QIODevice>

#include <cstring>
#include <limits>

#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include "spreadsheet/files/HSheetModelJson.h"

namespace HModelText {

// The writer's output: the text goes straight into a byte array that grows
// by half its size at a time. Past 256 KiB the array is at once made
// larger than the allocator's largest heap block, so it is mapped and grows
// in place (realloc), untouched room costing nothing: a heap block would be
// copied at each step and leave its old copies behind.
//
// Given a device, the array is only a buffer of BufferSize bytes that is
// written to the device whenever it is full and at finish(): the text then
// never lies in memory whole.
class ByteArrayStream
{
public:
    using Ch = char;
    explicit ByteArrayStream(QByteArray &bytes, QIODevice *device = nullptr)
        : m_bytes(bytes)
        , m_device(device)
    {
    }
    void Put(char c)
    {
        if (m_size == m_bytes.size())
            grow();
        m_data[m_size++] = c;
    }
    void Flush() {}
    // Cuts the array to the text written, or writes the rest of the text to
    // the device and empties the buffer.
    void finish()
    {
        if (m_device) {
            drain();
            m_bytes = QByteArray();
            m_data = nullptr;
            return;
        }
        m_bytes.resize(m_size);
        if (m_bytes.capacity() - m_size > SmallSize)
            m_bytes.squeeze();
    }
    // Whether a write to the device fell short; the text is then incomplete.
    bool failed() const { return m_failed; }

private:
    // What one byte array can hold; a larger text fails as Qt does.
    static constexpr qint64 MaxSize = std::numeric_limits<int>::max() - 64;
    static constexpr qint64 SmallSize = 256 << 10;
    static constexpr qint64 MappedSize = qint64(64) << 20;
    static constexpr int BufferSize = 64 << 10;
    void drain()
    {
        if (m_size > 0 && !m_failed)
            m_failed = m_device->write(m_data, m_size) != m_size;
        m_size = 0;
    }
    void grow()
    {
        if (m_device) {
            if (m_bytes.size() < BufferSize)
                m_bytes.resize(BufferSize);
            else
                drain();
            m_data = m_bytes.data();
            return;
        }
        qint64 next = qint64(m_size) * 3 / 2 + 4096;
        if (next > SmallSize)
            next = qMax(next, MappedSize);
        m_bytes.resize(int(qMin(MaxSize, next)));
        m_data = m_bytes.data();
    }
    QByteArray &m_bytes;
    QIODevice *const m_device;
    char *m_data = nullptr;
    int m_size = 0;
    bool m_failed = false;
};

using TextWriter = rapidjson::Writer<ByteArrayStream>;

inline void writeKey(TextWriter &writer, const char *key)
{
    writer.Key(key, rapidjson::SizeType(strlen(key)));
}

// Writes the members of an object from position `from` on.
inline void writeMembers(TextWriter &writer, const rapidjson::Value &obj, rapidjson::SizeType from)
{
    for (auto m = obj.MemberBegin() + from; m != obj.MemberEnd(); ++m) {
        writer.Key(m->name.GetString(), m->name.GetStringLength());
        m->value.Accept(writer);
    }
}


// Inflates a compressed wrapper's decoded bytes (a 4-byte big-endian length
// and a zlib stream) whole: false unless the stream gives exactly the
// announced length, which must lie within limit. The result grows as data
// arrives, so a length announced but never delivered costs no memory.
bool inflateWrapped(const QByteArray &packed, qint64 limit, QByteArray &out);

} // namespace HModelText

// Member names of the template document that a derived model's text uses
// too, so both spell them alike.
namespace HModelKey {
// Root
constexpr char FileType[] = "FileType";
constexpr char Version[] = "Version";
constexpr char SheetArray[] = "SheetArray";
constexpr char FontList[] = "FontList";
constexpr char ColorList[] = "ColorList";
constexpr char CellMarginList[] = "CellMarginList";
// Sheet objects of the workbook's page header and footer sheets.
constexpr char PageHeader[] = "PageHeader";
constexpr char PageFooter[] = "PageFooter";
// Sheet
constexpr char FixColumnCount[] = "FixColumnCount";
constexpr char FixRowCount[] = "FixRowCount";
constexpr char FixFootColumnCount[] = "FixFootColumnCount";
constexpr char FixFootRowCount[] = "FixFootRowCount";
constexpr char FixFootBeginRow[] = "FixFootBeginRow";
constexpr char RawShapes[] = "RawShapes";
// Cell
constexpr char Hyperlink[] = "Hyperlink";
} // namespace HModelKey

// The sheet object being written as it is produced, and how much of it is
// written: members go out in the order they were added, each once. The large
// arrays ("Columns", "Rows", "Cells") go to `writer` only; every other member
// also goes to `outline` when one is given.
struct HSheetModelJson::SaveSink {
    HModelText::TextWriter &writer;
    HModelText::TextWriter *outline;
    const rapidjson::Value *sheetObj = nullptr;
    rapidjson::SizeType written = 0;
    bool isOpen = false;

    // Writes the members added since the last call.
    void flush(const rapidjson::Value &obj)
    {
        if (!isOpen) {
            writer.StartObject();
            if (outline)
                outline->StartObject();
            isOpen = true;
        }
        HModelText::writeMembers(writer, obj, written);
        if (outline)
            HModelText::writeMembers(*outline, obj, written);
        written = obj.MemberCount();
    }
};
