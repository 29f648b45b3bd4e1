#pragma once
// Small rapidjson helpers shared by the library's readers and writers.
// rapidjson asserts when a value is read as a type it does not have, so every
// reader here checks before it gets. Private: included by .cpp files only,
// which keeps rapidjson out of the public headers.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace HJson {

using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

// ---- Reading ----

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
