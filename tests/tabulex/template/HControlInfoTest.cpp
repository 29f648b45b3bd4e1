// Control descriptors as the engine reads them: the factory and the
// effect-cell texts of the stored form.
#include "tabulex/template/HControlInfo.h"

#include <gtest/gtest.h>

#include <memory>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/report/HTabulex.h"
#include "tests/support/TestSupport.h"

namespace {

// One line per effect-cell text: "ds current (x,y) effect", and whether it
// holds the report object given.
QString effectText(const HControlInfo &info, HTabulex *report)
{
    QString out;
    for (const HEffectCellText &t : info.m_effectCellTexts) {
        out += t.dsName() + " " + t.currCellFieldName() + " (" + QString::number(t.effectCell().x())
            + "," + QString::number(t.effectCell().y()) + ") " + t.effectCellFieldName()
            + (t.getTabulex() == report ? "" : " other report") + "\n";
    }
    return out;
}

} // namespace

TEST(HControlInfoTest, Factory)
{
    HTabulex reportObject(nullptr, 1);
    HTabulex *report = &reportObject;
    const struct {
        const char *name;
        const char *text;
        bool made;
        int type;
        const char *effects;
    } cases[] = {
        { "no JSON", "ControlType", false, 0, "" },
        { "JSON array", "[1, 2]", false, 0, "" },
        { "bare object", "{}", true, 0, "" },
        { "type only", R"({"ControlType":10})", true, 10, "" },
        { "two effect-cell texts",
            R"({"ControlType":2,"EffectCellTexts":[)"
            R"({"DSName":"ds1","EffectCellX":3,"EffectCellY":4,"CurrCellFieldName":"ID",)"
            R"("EffectCellFieldName":"NAME"},{"DSName":"ds2"}]})",
            true, 2, "ds1 ID (3,4) NAME\nds2  (0,0) \n" },
        // Members of another JSON type are skipped, not fatal.
        { "wrong member types",
            R"({"ControlType":"2","EffectCellTexts":[7,{"DSName":1,"EffectCellX":"3",)"
            R"("EffectCellY":5,"CurrCellFieldName":"ID"}]})",
            true, 0, " ID (0,5) \n" },
        { "effect-cell texts no array", R"({"EffectCellTexts":{"DSName":"ds1"}})", true, 0, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = mallocCount();
        std::unique_ptr<HControlInfo> info(
            HControlInfo::getControlInfoByJson(QString::fromUtf8(c.text), report));
        ASSERT_EQ(info != nullptr, c.made);
        if (!info) {
            EXPECT_EQ(mallocCount(), before);
            continue;
        }
        EXPECT_EQ(mallocCount(), before + 1);
        EXPECT_EQ(info->getTabulex(), report);
        EXPECT_EQ(info->controlType(), c.type);
        EXPECT_EQ(effectText(*info, report), QString::fromUtf8(c.effects));
        info.reset();
        EXPECT_EQ(mallocCount(), before);
    }
}

TEST(HControlInfoTest, LoadingAppendsEffectCellTexts)
{
    HControlInfo info;
    const QString text = QStringLiteral(R"({"ControlType":3,"EffectCellTexts":[{"DSName":"a"}]})");
    info.loadFromJson(text);
    info.loadFromJson(text);
    info.loadFromJson(QStringLiteral("{\"ControlType\":"));
    EXPECT_EQ(info.controlType(), 3) << "a text that does not parse changes nothing";
    EXPECT_EQ(effectText(info, nullptr), QStringLiteral("a  (0,0) \na  (0,0) \n"));
}
