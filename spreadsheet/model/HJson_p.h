#pragma once
// Small rapidjson helpers shared by the library's readers and writers.
// rapidjson asserts when a value is read as a type it does not have, so every
// reader here checks before it gets. Private: included by .cpp files only,
// which keeps rapidjson out of the public headers.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <climits>

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace HJson {

using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

// ---- Reading ----

// Hands a reader's events to a document, reading each number from its text
// exactly (correctly rounded, whatever the C locale). rapidjson's own
// number reading rounds some long decimals one unit off, so a number read,
// written and read again changes its text; its exact mode reads outside its
// tables on some numbers near the smallest doubles. Integers get the same
// types the reader gives them.
class ExactNumbers
{
public:
    explicit ExactNumbers(rapidjson::Document &doc) : m_doc(doc) {}
    bool Null() { return m_doc.Null(); }
    bool Bool(bool b) { return m_doc.Bool(b); }
    bool Int(int i) { return m_doc.Int(i); }
    bool Uint(unsigned u) { return m_doc.Uint(u); }
    bool Int64(int64_t i) { return m_doc.Int64(i); }
    bool Uint64(uint64_t u) { return m_doc.Uint64(u); }
    bool Double(double d) { return m_doc.Double(d); }
    bool String(const char *s, rapidjson::SizeType n, bool copy) { return m_doc.String(s, n, copy); }
    bool Key(const char *s, rapidjson::SizeType n, bool copy) { return m_doc.Key(s, n, copy); }
    bool StartObject() { return m_doc.StartObject(); }
    bool EndObject(rapidjson::SizeType n) { return m_doc.EndObject(n); }
    bool StartArray() { return m_doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return m_doc.EndArray(n); }
    bool RawNumber(const char *s, rapidjson::SizeType n, bool)
    {
        const QByteArray text = QByteArray::fromRawData(s, int(n));
        bool ok = false;
        if (!text.contains('.') && !text.contains('e') && !text.contains('E')) {
            if (text.startsWith('-')) {
                const qlonglong v = text.toLongLong(&ok);
                if (ok)
                    return v >= INT_MIN ? m_doc.Int(int(v)) : m_doc.Int64(v);
            } else {
                const qulonglong v = text.toULongLong(&ok);
                if (ok)
                    return v <= UINT_MAX ? m_doc.Uint(unsigned(v)) : m_doc.Uint64(v);
            }
        }
        const double d = text.toDouble(&ok);
        // Beyond a double's range the reader refuses the text too.
        return (ok || d == 0.0) && qIsFinite(d) && m_doc.Double(d);
    }

private:
    rapidjson::Document &m_doc;
};

// Deepest nesting of objects and arrays that a JSON text from outside
// (mission items, templates, scripts, page files, settings, replies) may
// have; the same as the sheet files allow. A document read within it is
// shallow enough for rapidjson's recursive walks (writing, copying).
constexpr int MaxDepth = 128;

// No depth limit, for a document that is only read, by walks with bounds of
// their own, and never written back or copied: the parse stays iterative,
// and a part nested deeper than the walks go is a value the reader skips.
constexpr int Unbounded = INT_MAX;

// Passes a reader's events on to another handler while counting the levels
// of objects and arrays; the parse stops, with an error, at the first level
// beyond the limit, before the tree grows with it.
template <typename Handler>
class DepthLimit
{
public:
    DepthLimit(Handler &next, int maxDepth)
        : m_next(next)
        , m_maxDepth(maxDepth)
    {
    }
    bool Null() { return m_next.Null(); }
    bool Bool(bool b) { return m_next.Bool(b); }
    bool Int(int i) { return m_next.Int(i); }
    bool Uint(unsigned u) { return m_next.Uint(u); }
    bool Int64(int64_t i) { return m_next.Int64(i); }
    bool Uint64(uint64_t u) { return m_next.Uint64(u); }
    bool Double(double d) { return m_next.Double(d); }
    bool RawNumber(const char *s, rapidjson::SizeType n, bool copy)
    {
        return m_next.RawNumber(s, n, copy);
    }
    bool String(const char *s, rapidjson::SizeType n, bool copy) { return m_next.String(s, n, copy); }
    bool Key(const char *s, rapidjson::SizeType n, bool copy) { return m_next.Key(s, n, copy); }
    bool StartObject() { return open() && m_next.StartObject(); }
    bool EndObject(rapidjson::SizeType n) { --m_depth; return m_next.EndObject(n); }
    bool StartArray() { return open() && m_next.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { --m_depth; return m_next.EndArray(n); }

private:
    bool open() { return ++m_depth <= m_maxDepth; }

    Handler &m_next;
    const int m_maxDepth;
    int m_depth = 0;
};

// Parses a JSON text from outside into doc: iteratively (the reader keeps its
// stack on the heap) and refusing texts nested deeper than maxDepth, so
// neither the parse nor a later write or copy of doc can exhaust the stack.
// Flags are added to the reader's; a leading UTF-8 byte-order mark is skipped
// as rapidjson's own sized parse does. False when the text is no JSON or
// nests too deeply, doc then being null.
template <unsigned Flags = rapidjson::kParseDefaultFlags>
bool parse(rapidjson::Document &doc, const char *text, size_t size, int maxDepth = MaxDepth)
{
    bool parsed = false;
    const auto generate = [&](rapidjson::Document &handler) {
        DepthLimit<rapidjson::Document> limit(handler, maxDepth);
        rapidjson::MemoryStream memory(text, size);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
        rapidjson::Reader reader;
        parsed = !reader.Parse<Flags | rapidjson::kParseIterativeFlag>(stream, limit).IsError();
        return parsed;
    };
    doc.SetNull();
    doc.Populate(generate);
    if (!parsed)
        doc.SetNull();
    return parsed;
}

template <unsigned Flags = rapidjson::kParseDefaultFlags>
bool parse(rapidjson::Document &doc, const QByteArray &utf8, int maxDepth = MaxDepth)
{
    return parse<Flags>(doc, utf8.constData(), size_t(utf8.size()), maxDepth);
}

// Parses a strict JSON text into doc, bounded as parse() is, its numbers
// read exactly; false when the text is no JSON or nests too deep, and doc is
// then null.
inline bool parseExact(rapidjson::Document &doc, const char *text, size_t size,
                       int maxDepth = MaxDepth)
{
    bool parsed = false;
    const auto generate = [&](rapidjson::Document &handler) {
        ExactNumbers exact(handler);
        DepthLimit<ExactNumbers> limit(exact, maxDepth);
        rapidjson::MemoryStream stream(text, size);
        rapidjson::Reader reader;
        parsed = !reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(
            stream, limit).IsError();
        return parsed;
    };
    doc.SetNull();
    doc.Populate(generate);
    if (!parsed)
        doc.SetNull();
    return parsed;
}

// The member of that name; null when obj is no object or has no such member.
inline const rapidjson::Value *member(const rapidjson::Value &obj, const char *key)
{
    if (!obj.IsObject())
        return nullptr;
    const auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

inline rapidjson::Value *member(rapidjson::Value &obj, const char *key)
{
    if (!obj.IsObject())
        return nullptr;
    const auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

// The text of a string value; v must be a string.
inline QString toQString(const rapidjson::Value &v)
{
    return QString::fromUtf8(v.GetString(), int(v.GetStringLength()));
}

// A 32-bit pattern written signed (colours: opaque white is -1) or, by other
// writers, unsigned.
inline bool isWord(const rapidjson::Value &v)
{
    return v.IsInt() || v.IsUint();
}

// v must pass isWord().
inline quint32 toWord(const rapidjson::Value &v)
{
    return v.IsInt() ? quint32(v.GetInt()) : v.GetUint();
}

// The readers below return false, leaving *out alone, when obj has no such
// member or the member is of another JSON type.

inline bool readInt(const rapidjson::Value &obj, const char *key, int *out)
{
    const rapidjson::Value *v = member(obj, key);
    if (!v || !v->IsInt())
        return false;
    *out = v->GetInt();
    return true;
}

inline bool readBool(const rapidjson::Value &obj, const char *key, bool *out)
{
    const rapidjson::Value *v = member(obj, key);
    if (!v || !v->IsBool())
        return false;
    *out = v->GetBool();
    return true;
}

// Any JSON number, integer or not.
inline bool readNumber(const rapidjson::Value &obj, const char *key, double *out)
{
    const rapidjson::Value *v = member(obj, key);
    if (!v || !v->IsNumber())
        return false;
    *out = v->GetDouble();
    return true;
}

inline bool readString(const rapidjson::Value &obj, const char *key, QString *out)
{
    const rapidjson::Value *v = member(obj, key);
    if (!v || !v->IsString())
        return false;
    *out = toQString(*v);
    return true;
}

// Signed or unsigned, as isWord() takes it.
inline bool readWord(const rapidjson::Value &obj, const char *key, quint32 *out)
{
    const rapidjson::Value *v = member(obj, key);
    if (!v || !isWord(*v))
        return false;
    *out = toWord(*v);
    return true;
}

// How isNestingWithin() counts the levels of a document.
enum class Nesting {
    Containers, // only objects and arrays take a level; scalars inside the deepest are fine
    Values,     // every value takes a level, scalars included
};

// Whether no value nests deeper than `depth` levels, the value itself being
// the first. Bounded recursion: the walk stops at the limit, so a hostile
// document cannot exhaust the stack here or later in the recursive writer
// and copy operations.
inline bool isNestingWithin(const rapidjson::Value &v, int depth,
                            Nesting nesting = Nesting::Containers)
{
    if (v.IsObject()) {
        if (depth <= 0)
            return false;
        for (const auto &m : v.GetObject()) {
            if (!isNestingWithin(m.value, depth - 1, nesting))
                return false;
        }
    } else if (v.IsArray()) {
        if (depth <= 0)
            return false;
        for (const rapidjson::Value &e : v.GetArray()) {
            if (!isNestingWithin(e, depth - 1, nesting))
                return false;
        }
    } else if (nesting == Nesting::Values) {
        return depth > 0;
    }
    return true;
}

// ---- Writing ----

// A string value holding a copy of the text.
inline rapidjson::Value stringValue(const QString &text, Allocator &allocator)
{
    const QByteArray utf8 = text.toUtf8();
    return rapidjson::Value(utf8.constData(), rapidjson::SizeType(utf8.size()), allocator);
}

// Adds a copy of the text under key; the key is a literal of static storage.
inline void addString(rapidjson::Value &obj, const char *key, const QString &text,
                      Allocator &allocator)
{
    obj.AddMember(rapidjson::StringRef(key), stringValue(text, allocator), allocator);
}

// Adds a number or a flag under key; the key is a literal of static storage.
inline void addInt(rapidjson::Value &obj, const char *key, int value, Allocator &allocator)
{
    obj.AddMember(rapidjson::StringRef(key), rapidjson::Value(value), allocator);
}

inline void addBool(rapidjson::Value &obj, const char *key, bool value, Allocator &allocator)
{
    obj.AddMember(rapidjson::StringRef(key), rapidjson::Value(value), allocator);
}

// The value as JSON text without white space, UTF-8.
inline QByteArray toCompactJson(const rapidjson::Value &v)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    return QByteArray(buffer.GetString(), int(buffer.GetSize()));
}

} // namespace HJson
