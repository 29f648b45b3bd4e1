#include <functional>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HFont.h"
#include "spreadsheet/model/HFontLibrary.h"
#include "spreadsheet/model/HPen.h"
#include "spreadsheet/model/HPenLibrary.h"
#include "spreadsheet/model/HPicLibrary.h"
#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tests/support/TestSupport.h"

namespace {

// A workbook whose custom data are heap ints: clones are counted and every
// destroyed pointer is remembered, so leaks and double frees show.
class CustomDataWorkbook : public HSpreadsheet
{
public:
    void *cloneCustomData(void *p) override
    {
        ++clones;
        return new int(*static_cast<int *>(p));
    }
    void destroyCustomData(void *p) override
    {
        destroyed << p;
        delete static_cast<int *>(p);
    }
    int clones = 0;
    QList<void *> destroyed;
};

QByteArray streamed(const HCellData &cell)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << cell;
    return bytes;
}

QByteArray pngBytes(QRgb colour)
{
    return TestSupport::filledPng(colour, 4, 3);
}

} // namespace

TEST(HCellDataTest, NewRecordDefaults)
{
    HSpreadsheet book;
    HCellData c(&book);
    EXPECT_EQ(c.getTextIndex(), 0);
    EXPECT_EQ(c.getDataType(), QVariant::String);
    EXPECT_EQ(c.m_cellType, HStyle::Text);
    EXPECT_EQ(int(c.alignFlags()), 65);
    EXPECT_EQ(c.m_bkColor, 0xFFFFFFFFu);
    EXPECT_EQ(c.getFontColor(), 0xFF000000u);
    EXPECT_EQ(c.leftCellMargin(), 2);
    EXPECT_EQ(c.topCellMargin(), 0);
    EXPECT_EQ(c.rightCellMargin(), 2);
    EXPECT_EQ(c.bottomCellMargin(), 0);
    EXPECT_EQ(c.m_leftPenIndex + c.m_topPenIndex + c.m_rightPenIndex + c.m_bottomPenIndex, 0);
    EXPECT_EQ(c.bkPicIndex() + c.m_font + c.m_property, 0);
    EXPECT_TRUE(c.isShowZero());
    EXPECT_TRUE(c.isAdaptImageSize());
    EXPECT_TRUE(c.isShowEveryPage());
    EXPECT_FALSE(c.getIsCellGroup() || c.isHidedData() || c.isForceAllowedEdit()
                 || c.m_isExpression || c.isAdaptTextHeight() || c.isAdaptTextWidth()
                 || c.isExtendH() || c.isExtendV() || c.isRawImageScale());
    EXPECT_EQ(c.imageAlignX(), int(Qt::AlignLeft));
    EXPECT_EQ(c.imageAlignY(), int(Qt::AlignTop));
    EXPECT_EQ(c.customCellData(), nullptr);
    EXPECT_TRUE(c.isLineFrame());
}

TEST(HCellDataTest, MarginBytes)
{
    HSpreadsheet book;
    HCellData c(&book);
    c.setLeftCellMargin(5);
    EXPECT_EQ(c.cellMargin(), 0x05000200u);
    c.setBottomCellMargin(0xAB);
    c.setTopCellMargin(7);
    EXPECT_EQ(c.cellMargin(), 0x050702ABu);
    EXPECT_EQ(c.topCellMargin(), 7);
}

TEST(HCellDataTest, PensAreInternedAndShared)
{
    HSpreadsheet book;
    HPenLibrary *pens = book.penLibrary();
    const int before = pens->count();
    const double width = 1.2 * g_logicalDpiX / 72;

    HCellData a(&book);
    const int top = a.setTopPen(width);
    EXPECT_EQ(pens->count(), before + 1);
    EXPECT_EQ(a.m_topPenIndex, top);
    EXPECT_EQ(a.getTopPen()->getPenStyle(), HStyle::NoPen);
    EXPECT_EQ(a.getTopPen()->getWidth(), width);
    EXPECT_EQ(a.getTopPen()->getColor(), QColor(Qt::black));
    EXPECT_EQ(a.setTopPen(width), top); // the same pen again appends nothing
    EXPECT_EQ(pens->count(), before + 1);

    // Four sides of two records with the same pen share one entry.
    HCellData b(&book);
    HCellData c(&book);
    for (HCellData *cell : {&b, &c}) {
        cell->setLeftPen(HStyle::SolidLine, 1.6, Qt::red);
        cell->setTopPen(HStyle::SolidLine, 1.6, Qt::red);
        cell->setRightPen(HStyle::SolidLine, 1.6, Qt::red);
        cell->setBottomPen(HStyle::SolidLine, 1.6, Qt::red);
        EXPECT_TRUE(cell->isLineFrame());
    }
    EXPECT_EQ(pens->count(), before + 2);
    EXPECT_EQ(b.m_leftPenIndex, c.m_bottomPenIndex);

    // Changing one property keeps the other two.
    b.setRightPen(QColor(Qt::blue));
    EXPECT_EQ(b.getRightPen()->getPenStyle(), HStyle::SolidLine);
    EXPECT_EQ(b.getRightPen()->getWidth(), 1.6);
    EXPECT_EQ(b.getRightPen()->getColor(), QColor(Qt::blue));
    EXPECT_FALSE(b.isLineFrame());
    b.setRightPen(QColor(Qt::red));
    EXPECT_TRUE(b.isLineFrame());
}

TEST(HCellDataTest, PicturesAndFontsAreInterned)
{
    HSpreadsheet book;
    HCellData a(&book);
    HCellData b(&book);
    const QByteArray red = pngBytes(0xFFFF0000);
    a.setBkPic(red);
    b.setBkPic(red);
    EXPECT_NE(a.bkPicIndex(), 0);
    EXPECT_EQ(a.bkPicIndex(), b.bkPicIndex());
    EXPECT_EQ(book.picLibrary()->count(), 2);

    // Empty bytes leave the cell's picture alone.
    a.setBkPic(QByteArray());
    EXPECT_EQ(a.bkPicIndex(), b.bkPicIndex());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pic.png"));
    a.saveAsBkPic(path);
    EXPECT_EQ(QImage(path).pixel(1, 1), 0xFFFF0000u);
    a.removeBkPic();
    a.saveAsBkPic(dir.filePath(QStringLiteral("none.png")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.png"))));

    const int fonts = book.fontLibrary()->count();
    HFont bold(QStringLiteral("DejaVu Sans"), 12, QFont::Bold, false);
    a.setFont(bold);
    b.setFont(bold);
    EXPECT_EQ(book.fontLibrary()->count(), fonts + 1);
    EXPECT_EQ(a.m_font, b.m_font);
    EXPECT_EQ(a.getFont()->pointSize(), 12);
    EXPECT_EQ(a.getFont()->weight(), int(QFont::Bold));
}

TEST(HCellDataTest, CommentText)
{
    HSpreadsheet book;
    HCellData c(&book);
    const struct {
        const char *name;
        const char *comment;
        const char *text;
    } cases[] = {
        {"empty", "", ""},
        {"object with t", R"({"t":"abc"})", "abc"},
        {"chinese", R"({"t":"备注"})", "备注"},
        {"plain text", "abc", ""},
        {"empty object", "{}", ""},
        {"t not a string", R"({"t":5})", ""},
        {"array", R"(["t"])", ""},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        c.setComment(QString::fromUtf8(k.comment));
        EXPECT_EQ(c.commentText(), QString::fromUtf8(k.text));
    }
}

TEST(HCellDataTest, StreamRoundTripKeepsEveryField)
{
    HSpreadsheet book;
    HCellData c(&book);
    c.setAlignFlags(HStyle::AlignFlagRight | HStyle::AlignFlagBottom | HStyle::AlignFlagShrink);
    c.m_bkColor = 0x80112233;
    c.setBkPicIndex(65535); // unsigned 16-bit values survive the signed stream fields
    c.setAdaptImageSize(false);
    c.setRawImageScale(true);
    c.m_font = 3;
    c.setFontColor(0xFFABCDEF);
    c.setLetterSpacing(7);
    c.setLineSpacing(40000);
    c.setParagraphSpaceCount(200);
    c.setCellMargin(0x01020304);
    c.setIsCellGroup(true);
    c.setHidedData(true);
    c.setForceAllowedEdit(true);
    c.setTextIndex(123456);
    c.m_leftPenIndex = 1;
    c.m_topPenIndex = 2;
    c.m_rightPenIndex = 3;
    c.m_bottomPenIndex = 50000;
    c.m_cellType = HStyle::FileButton;
    c.m_property = 12;
    c.setDataType(QVariant::Double);
    c.m_isExpression = true;
    c.setShowZero(false);
    c.setNullConvertStr(QStringLiteral("无"));
    c.setAdaptTextHeight(true);
    c.setAdaptTextWidth(true);
    c.setExtendH(true);
    c.setExtendV(true);
    c.setHyperlink(QStringLiteral("https://example.invalid/?a=1"));
    c.setImageAlignX(Qt::AlignHCenter);
    c.setImageAlignY(Qt::AlignVCenter);
    c.setShowEveryPage(false);
    c.setMemo(QStringLiteral("memo"));
    c.setComment(QStringLiteral(R"({"t":"x"})"));
    c.setMoveAlign(HStyle::AlignFlagHCenter);

    const QByteArray bytes = streamed(c);
    int custom = 9;
    HCellData back(&book);
    back.setCustomCellData(&custom);
    QDataStream in(bytes);
    in >> back;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(streamed(back), bytes);
    EXPECT_EQ(back.getDataType(), QVariant::Double);
    EXPECT_EQ(back.bkPicIndex(), 65535);
    EXPECT_EQ(back.lineSpacing(), 40000);
    EXPECT_EQ(back.m_cellType, HStyle::FileButton);
    EXPECT_EQ(back.customCellData(), &custom); // not part of the record form
    EXPECT_EQ(back.spreadsheet(), &book);
}

TEST(HCellDataTest, StreamLayout)
{
    HSpreadsheet book;
    HCellData c(&book);
    const QByteArray bytes = streamed(c);
    // align 65, background, picture 0, adapt-image true, raw-scale false, font 0
    EXPECT_EQ(TestSupport::hexBytes(bytes.left(12)),
              QStringLiteral("00 41 ff ff ff ff 00 00 01 00 00 00"));
    // Null strings are written as 0xffffffff lengths; the record ends with
    // the move alignment.
    EXPECT_EQ(TestSupport::hexBytes(bytes.right(2)), QStringLiteral("00 00"));
    // 61 bytes of fixed fields and four 4-byte null-string markers.
    EXPECT_EQ(bytes.size(), 77);
}

TEST(HCellDataTest, CopyAndAssignCustomData)
{
    CustomDataWorkbook book;
    HCellData a(&book);
    a.setDataType(QVariant::Int);
    a.setCustomCellData(new int(5));

    HCellData copy(a);
    EXPECT_EQ(copy.getDataType(), QVariant::Int);
    ASSERT_NE(copy.customCellData(), nullptr);
    EXPECT_NE(copy.customCellData(), a.customCellData());
    EXPECT_EQ(*static_cast<int *>(copy.customCellData()), 5);

    // Assigning a record without custom data keeps the target's.
    HCellData plain(&book);
    void *kept = copy.customCellData();
    copy = plain;
    EXPECT_EQ(copy.customCellData(), kept);

    // Replacing custom data by a clone hands the old one back to the workbook.
    copy = a;
    EXPECT_EQ(book.destroyed, QList<void *>{kept});
    EXPECT_EQ(*static_cast<int *>(copy.customCellData()), 5);
    EXPECT_NE(copy.customCellData(), a.customCellData());

    const HCellData &same = copy; // through a reference: clang flags a plain self-assignment
    copy = same;                   // self-assignment changes nothing
    EXPECT_EQ(book.destroyed.size(), 1);

    book.destroyCustomData(copy.customCellData());
    book.destroyCustomData(a.customCellData());

    // A plain workbook clones nothing.
    HSpreadsheet plainBook;
    int value = 1;
    HCellData p(&plainBook);
    p.setCustomCellData(&value);
    HCellData q(p);
    EXPECT_EQ(q.customCellData(), nullptr);
}

// The strings, the typography and the custom data live apart from the record
// in an extension made on first use: copies must own theirs, assignments must
// replace or clear it, and a record without one must read the defaults.
TEST(HCellDataTest, RareMembersFollowCopiesAndAssignments)
{
    CustomDataWorkbook book;
    HCellData rich(&book);
    rich.setMemo(QStringLiteral("memo"));
    rich.setComment(QStringLiteral(R"({"t":"c"})"));
    rich.setNullConvertStr(QStringLiteral("-"));
    rich.setHyperlink(QStringLiteral("B2"));
    rich.setLetterSpacing(3);
    rich.setLineSpacing(4);
    rich.setParagraphSpaceCount(5);
    rich.setMoveAlign(HStyle::AlignFlagRight);
    const QByteArray richBytes = streamed(rich);
    const HCellData plain(&book);
    const QByteArray plainBytes = streamed(plain);

    HCellData copy(rich);
    EXPECT_EQ(streamed(copy), richBytes);
    copy.setMemo(QStringLiteral("changed"));
    copy.setLetterSpacing(0);
    EXPECT_EQ(streamed(rich), richBytes) << "the copy has an extension of its own";

    copy = plain;
    EXPECT_EQ(streamed(copy), plainBytes);
    EXPECT_TRUE(copy.memo().isNull() && copy.hyperlink().isNull());
    EXPECT_EQ(copy.moveAlign(), HStyle::AlignFlagDefault);

    // Assigning over a record that carries custom data: the values change,
    // the custom data stays (the source has none to clone).
    HCellData bound(&book);
    bound.setCustomCellData(new int(8));
    void *custom = bound.customCellData();
    bound = rich;
    EXPECT_EQ(streamed(bound), richBytes);
    EXPECT_EQ(bound.customCellData(), custom);
    bound = plain;
    EXPECT_EQ(streamed(bound), plainBytes);
    EXPECT_EQ(bound.customCellData(), custom);
    EXPECT_TRUE(book.destroyed.isEmpty());
    EXPECT_EQ(book.clones, 0);
    book.destroyCustomData(custom);

    // Defaults set on a plain record read back as defaults.
    HCellData zero(&book);
    zero.setLetterSpacing(0);
    zero.setMoveAlign(HStyle::AlignFlagDefault);
    zero.setMemo(QString());
    zero.setCustomCellData(nullptr);
    EXPECT_EQ(streamed(zero), plainBytes);

    // init() keeps the four strings and resets the rest of the extension.
    rich.init();
    EXPECT_EQ(rich.memo(), QStringLiteral("memo"));
    EXPECT_EQ(rich.hyperlink(), QStringLiteral("B2"));
    EXPECT_EQ(rich.letterSpacing() + rich.lineSpacing() + rich.paragraphSpaceCount(), 0);
    EXPECT_EQ(rich.moveAlign(), HStyle::AlignFlagDefault);
}

// A record keeps its workbook pointer in its extension while it has one:
// the pointer must move in and out with the extension, whatever brings it
// or takes it away, and an assignment never takes the source's workbook.
TEST(HCellDataTest, WorkbookStaysWithTheRecordThroughItsExtension)
{
    HSpreadsheet bookA;
    HSpreadsheet bookB;
    HCellData pictured(&bookA);
    pictured.setBkPic(pngBytes(0xFF00FF00));
    pictured.setImageAlignX(Qt::AlignRight);
    pictured.setImageAlignY(Qt::AlignBottom);
    ASSERT_NE(pictured.bkPicIndex(), 0);
    EXPECT_EQ(pictured.spreadsheet(), &bookA);
    const HCellData plainA(&bookA);

    HCellData target(&bookB);
    target.setLeftPen(HStyle::DashLine, 2.0, Qt::red);
    const int pen = target.m_leftPenIndex;
    struct Step
    {
        const char *name;
        std::function<void()> apply;
        bool extended; // picture fields expected from `pictured`
    };
    const Step steps[] = {
        {"assigned a record with an extension", [&] { target = pictured; }, true},
        {"assigned a plain record", [&] { target = plainA; }, false},
        {"given a memo", [&] { target.setMemo(QStringLiteral("m")); }, false},
        {"reset", [&] { target.init(); }, false},
        {"read from a stream", [&] {
             QDataStream in(streamed(pictured));
             in >> target;
         }, true},
    };
    for (const Step &step : steps) {
        step.apply();
        EXPECT_EQ(target.spreadsheet(), &bookB) << step.name;
        EXPECT_EQ(target.bkPicIndex(), step.extended ? pictured.bkPicIndex() : 0) << step.name;
        EXPECT_EQ(target.imageAlignX(), step.extended ? int(Qt::AlignRight) : int(Qt::AlignLeft))
            << step.name;
        EXPECT_EQ(target.imageAlignY(), step.extended ? int(Qt::AlignBottom) : int(Qt::AlignTop))
            << step.name;
        // The pools reached are the record's own workbook's.
        EXPECT_EQ(target.spreadsheet()->penLibrary(), bookB.penLibrary()) << step.name;
    }
    target.m_leftPenIndex = quint16(pen);
    EXPECT_EQ(target.getLeftPen()->getPenStyle(), HStyle::DashLine);

    const HCellData copy(pictured);
    EXPECT_EQ(copy.spreadsheet(), &bookA);
    EXPECT_EQ(copy.bkPicIndex(), pictured.bkPicIndex());
    pictured.removeBkPic();
    pictured.init();
    EXPECT_EQ(pictured.spreadsheet(), &bookA);
    EXPECT_EQ(pictured.imageAlignX(), int(Qt::AlignLeft));
    EXPECT_EQ(copy.imageAlignY(), int(Qt::AlignBottom)) << "the copy has an extension of its own";
}

// A null string and an empty one are different in the stream form; both
// must come back as they went, on records with and without an extension.
TEST(HCellDataTest, EmptyAndNullStringsStayApart)
{
    HSpreadsheet book;
    HCellData null(&book);
    HCellData empty(&book);
    empty.setMemo(QLatin1String(""));
    const QByteArray nullBytes = streamed(null);
    const QByteArray emptyBytes = streamed(empty);
    EXPECT_NE(nullBytes, emptyBytes);
    for (const QByteArray &bytes : {nullBytes, emptyBytes}) {
        HCellData back(&book);
        back.setHyperlink(QStringLiteral("left over"));
        QDataStream in(bytes);
        in >> back;
        EXPECT_EQ(streamed(back), bytes);
        EXPECT_TRUE(back.hyperlink().isNull());
    }
}

// Records come from a pool of their own: made by the ten thousand (more
// than one of its blocks), in place in a container, and deleted partly on
// other threads as the sheet's clean-up does, every record keeps its own
// fields and its extension, and new records never land on live ones.
TEST(HCellDataTest, PooledRecordsStayApartAcrossThreads)
{
    HSpreadsheet book;
    constexpr int Count = 40000;
    std::vector<HCellData *> records;
    records.reserve(Count);
    for (int i = 0; i < Count; ++i) {
        auto *p = new HCellData(&book);
        p->m_textIndex = i;
        p->m_bkColor = quint32(i) * 7u;
        if (i % 1000 == 0)
            p->setComment(QString::number(i));
        records.push_back(p);
    }
    // The odd ones go on two other threads while this one makes more.
    const auto deleteOdd = [&records](int from, int to) {
        for (int i = from | 1; i < to; i += 2) {
            delete records[size_t(i)];
            records[size_t(i)] = nullptr;
        }
    };
    std::thread first(deleteOdd, 0, Count / 2);
    std::thread second(deleteOdd, Count / 2, Count);
    std::vector<HCellData *> more;
    for (int i = 0; i < Count / 4; ++i) {
        auto *p = new HCellData(&book);
        p->m_textIndex = -1 - i;
        more.push_back(p);
    }
    first.join();
    second.join();
    for (int i = 0; i < Count / 4; ++i) {
        auto *p = new HCellData(&book);
        p->m_textIndex = -1 - Count / 4 - i;
        more.push_back(p);
    }

    // A record built in place, as containers build theirs.
    std::vector<HCellData> inPlace(3, HCellData(&book));
    inPlace[1].m_textIndex = 5;

    for (int i = 0; i < Count; i += 2) {
        const HCellData *p = records[size_t(i)];
        ASSERT_EQ(p->m_textIndex, i);
        EXPECT_EQ(p->m_bkColor, quint32(i) * 7u);
        EXPECT_EQ(p->spreadsheet(), &book);
        EXPECT_EQ(p->comment(), i % 1000 == 0 ? QString::number(i) : QString());
    }
    for (size_t i = 0; i < more.size(); ++i)
        ASSERT_EQ(more[i]->m_textIndex, -1 - int(i));
    EXPECT_EQ(inPlace[1].m_textIndex, 5);
    EXPECT_EQ(inPlace[0].spreadsheet(), &book);
    for (HCellData *p : more)
        delete p;
    for (HCellData *p : records)
        delete p;
}
