// The arguments of a host call as the worker reads them from its
// evaluation process: plain values only, a bounded number, read without
// recursion whatever the bytes hold.
#include "spreadsheet/sheet/HScriptWire.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDataStream>
#include <QVariantList>

#include <functional>

namespace {

using HScriptWire::streamed;

bool read(const QByteArray &bytes, QVariantList &args)
{
    QDataStream in(bytes);
    HScriptWire::prepare(in);
    return HScriptWire::readArguments(in, args);
}

TEST(HScriptWireTest, PlainArgumentsGoThroughAsTheyAre)
{
    const QVariantList args { QVariant::fromValue(nullptr), true, 3.5, -7, QStringLiteral("text"),
                              QString() };
    const QByteArray bytes = streamed([&](QDataStream &out) {
        ASSERT_TRUE(HScriptWire::writeArguments(out, args));
    });
    QVariantList back;
    ASSERT_TRUE(read(bytes, back));
    ASSERT_EQ(back.size(), args.size());
    EXPECT_TRUE(back.at(0).isNull());
    EXPECT_EQ(back.at(1), QVariant(true));
    EXPECT_EQ(back.at(2).toDouble(), 3.5);
    EXPECT_EQ(back.at(3).toDouble(), -7.0);
    EXPECT_EQ(back.at(4).toString(), QStringLiteral("text"));
    EXPECT_EQ(back.at(5).toString(), QString());
}

TEST(HScriptWireTest, AnythingElseIsRefused)
{
    // Nesting is no argument, and neither is a seventeenth one.
    QVariantList nested { 1 };
    for (int i = 0; i < 100; ++i)
        nested = QVariantList { QVariant(nested) };
    QVariantList tooMany;
    for (int i = 0; i <= HScriptWire::MaxHostArguments; ++i)
        tooMany << i;
    for (const QVariantList &args : { QVariantList { QVariant(nested) }, tooMany,
                                      QVariantList { QVariantMap { { "a", 1 } } } }) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        HScriptWire::prepare(out);
        EXPECT_FALSE(HScriptWire::writeArguments(out, args));
    }

    // What the reader meets from a process that writes anything.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "empty", QByteArray() },
        { "negative count", streamed([](QDataStream &out) { out << qint32(-1); }) },
        { "seventeen", streamed([](QDataStream &out) { out << qint32(17); }) },
        { "unknown tag", streamed([](QDataStream &out) { out << qint32(1) << quint8(4); }) },
        { "cut short", streamed([](QDataStream &out) { out << qint32(2) << quint8(2) << 1.0; }) },
        { "text cut short",
          streamed([](QDataStream &out) { out << qint32(1) << quint8(3) << quint32(1000); }) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantList args { 1 };
        EXPECT_FALSE(read(c.bytes, args));
        EXPECT_TRUE(args.isEmpty());
    }
    // A nested list the way QDataStream writes one, which a decoder of
    // QVariantList follows three frames a level (a few thousand levels end
    // a process): read flat, it is a count and a tag and nothing deeper.
    // Kept shallow here: making and freeing it recurses as well.
    QVariant deep = QVariantList();
    for (int i = 0; i < 2000; ++i)
        deep = QVariantList { deep };
    const QByteArray bytes = streamed([&](QDataStream &out) { out << deep.toList(); });
    QVariantList args;
    (void)read(bytes, args);
    EXPECT_LE(args.size(), 1);
}

} // namespace
