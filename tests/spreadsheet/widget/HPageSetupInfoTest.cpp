/*
 * Pins down a page set-up record from four sides: its byte stream, its comparison and assignment,
 * its table of paper sizes, and what it sets on a QPrinter. The record tests write with
 * streamed(), read the bytes back and compare, while s_changes supplies one altered member at a
 * time. The printer tests hand a record to initPrinter() and read the outcome from the printer's
 * page layout, with PDF output so that no installed printer is needed. The warning list near the
 * end is shared by a message handler and the last test, which clears it before use.
 */
#include <QByteArray>
#include <QDataStream>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include "spreadsheet/widget/HPageSetupInfo.h"
#include "tests/support/TestSupport.h"

namespace {

// Uses QDataStream's default settings, so numbers are big-endian and 210.0 comes out as 40 6a 40
// followed by zeros.
QByteArray streamed(const HPageSetupInfo &info)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << info;
    return bytes;
}

// One change per member, so a member missed by copying, comparing or
// streaming shows up by name.
const struct {
    const char *name;
    // The value set must differ from the default (210 x 297 mm paper, margins 20, 15, 20, 15), or
    // the inequality check fails. A new member of the record needs a row here, as the loop over
    // this table cannot notice one that has none.
    std::function<void(HPageSetupInfo &)> change;
} s_changes[] = {
    {"print hidden data", [](HPageSetupInfo &i) { i.m_isPrintHidedData = true; }},
    {"print cell lines", [](HPageSetupInfo &i) { i.m_isPrintCellLine = false; }},
    {"paper type", [](HPageSetupInfo &i) { i.m_paperType = QPagedPaintDevice::Custom; }},
    {"paper width", [](HPageSetupInfo &i) { i.m_paperWidth = 100.25; }},
    {"paper height", [](HPageSetupInfo &i) { i.m_paperHeight = 150.5; }},
    {"left margin", [](HPageSetupInfo &i) { i.m_leftMargin = 1; }},
    {"right margin", [](HPageSetupInfo &i) { i.m_rightMargin = 2; }},
    {"top margin", [](HPageSetupInfo &i) { i.m_topMargin = 3; }},
    {"bottom margin", [](HPageSetupInfo &i) { i.m_bottomMargin = 4; }},
    {"orientation", [](HPageSetupInfo &i) { i.m_orientation = QPageLayout::Landscape; }},
    {"centre horizontally", [](HPageSetupInfo &i) { i.m_isCenterH = true; }},
    {"centre vertically", [](HPageSetupInfo &i) { i.m_isCenterV = true; }},
    {"fixed columns", [](HPageSetupInfo &i) { i.m_isPrintFixedCols = true; }},
    {"fixed rows", [](HPageSetupInfo &i) { i.m_isPrintFixedRows = true; }},
};

// The page size of a layout does not turn with its orientation, so a landscape A4 page still
// measures 210 x 297 here.
QSizeF pageMillimetres(const QPrinter &printer)
{
    return printer.pageLayout().pageSize().size(QPageSize::Millimeter);
}

} // namespace

// ---- Record ----

TEST(HPageSetupInfoTest, DefaultRecordStreamsAs41Bytes)
{
    const QByteArray bytes = streamed(HPageSetupInfo());
    // 2 flag bytes, 2 for the paper type, 2 x 8 for the sides, 4 x 4 for the margins, 1 for the
    // orientation and 4 flag bytes make 41. The size is asserted first so that a wrong length
    // stops the test before the long hex comparison.
    ASSERT_EQ(bytes.size(), 41);
    // flags, paper type, 210.0, 297.0, margins left right top bottom,
    // orientation, four flags
    EXPECT_EQ(TestSupport::hexBytes(bytes),
              QStringLiteral("00 01 00 00 40 6a 40 00 00 00 00 00 40 72 90 00 00 00 00 00 "
                             "00 00 00 14 00 00 00 0f 00 00 00 14 00 00 00 0f 00 00 00 00 00"));
}

TEST(HPageSetupInfoTest, EveryMemberIsComparedCopiedAndStreamed)
{
    for (const auto &c : s_changes) {
        SCOPED_TRACE(c.name);
        const HPageSetupInfo defaults;
        HPageSetupInfo changed;
        c.change(changed);
        // Both operators are asked, since one could overlook a member that the other compares.
        EXPECT_FALSE(changed == defaults);
        EXPECT_TRUE(changed != defaults);

        HPageSetupInfo copy;
        copy = changed;
        EXPECT_TRUE(copy == changed);

        HPageSetupInfo read;
        QDataStream in(streamed(changed));
        in >> read;
        // Ok says that the read did not run past the end. A member left out of both directions
        // would still pass here; the next comparison catches it, because it would hold its default
        // in read.
        EXPECT_EQ(in.status(), QDataStream::Ok);
        EXPECT_TRUE(read == changed);
    }
}

TEST(HPageSetupInfoTest, AssignmentKeepsParentAndName)
{
    // Declared before target so that it is destroyed after it; otherwise the owner would try to
    // delete a child that lives on the stack.
    QObject owner;
    HPageSetupInfo target(&owner);
    target.setObjectName(QStringLiteral("target"));
    HPageSetupInfo source;
    source.setObjectName(QStringLiteral("source"));
    source.m_topMargin = 7;

    // Assignment carries over the set-up values but not the QObject identity: parent and object
    // name stay with the target.
    target = source;
    EXPECT_EQ(target.parent(), &owner);
    EXPECT_EQ(target.objectName(), QStringLiteral("target"));
    EXPECT_EQ(target.m_topMargin, 7);
}

// A record comes from outside: a paper number is kept only when it is in
// Qt's paper table, since printing hands it to Qt as a page size id.
TEST(HPageSetupInfoTest, PaperOutsideTheTableReadsAsCustom)
{
    const int last = QPagedPaintDevice::LastPageSize;
    // The stream gives the paper type two bytes, so -1 cannot come back as itself. It has to end
    // as Custom, like 0xFFFF and the number just past the table.
    const struct {
        const char *name;
        int stored;
        int read;
    } cases[] = {
        {"A4", QPagedPaintDevice::A4, QPagedPaintDevice::A4},
        {"custom", QPagedPaintDevice::Custom, QPagedPaintDevice::Custom},
        {"last of the table", last, last},
        {"one past the table", last + 1, QPagedPaintDevice::Custom},
        {"largest number", 0xFFFF, QPagedPaintDevice::Custom},
        {"negative number stored", -1, QPagedPaintDevice::Custom},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HPageSetupInfo info;
        info.m_paperType = c.stored;
        info.m_paperWidth = 123;
        // The orientation takes one byte in the stream; read back as a signed byte, 0xFF would
        // become -1 instead of 255.
        info.m_orientation = 0xFF;
        HPageSetupInfo read;
        QDataStream in(streamed(info));
        in >> read;
        EXPECT_EQ(read.m_paperType, c.read);
        EXPECT_EQ(read.m_paperWidth, 123); // the custom paper's own size
        EXPECT_EQ(read.m_orientation, 255); // zero-extended
        if (c.read != QPagedPaintDevice::Custom)
            continue;
        // The printer gets the record's own size, not a page it keeps from
        // before because the id was refused.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        read.initPrinter(&printer, QStringLiteral("doc"));
        const QSizeF size = pageMillimetres(printer);
        // 123 is the width stored above and 297 the default height, which no case changes.
        EXPECT_NEAR(size.width(), 123, 0.5);
        EXPECT_NEAR(size.height(), 297, 0.5);
    }
}

// ---- Paper list ----

TEST(HPageSetupInfoTest, PaperListPositionsAndSizes)
{
    // Every position maps to a page size that maps back to it.
    for (int position = 0; position <= 30; ++position) {
        SCOPED_TRACE(position);
        // Getting the same position back for all 31 entries also proves that no two positions
        // share a page size.
        const QPagedPaintDevice::PageSize size = HPageSetupInfo::getPaperSizeByIndex(position);
        EXPECT_EQ(HPageSetupInfo::getIndexByPaperSize(size), position);
    }
    // List order is not Qt's numbering: A4 is 0 in the enum but stands at position 4. The two
    // numbers must go through these functions and not be mixed.
    EXPECT_EQ(HPageSetupInfo::getPaperSizeByIndex(4), QPagedPaintDevice::A4);
    EXPECT_EQ(HPageSetupInfo::getPaperSizeByIndex(15), QPagedPaintDevice::B5);
    EXPECT_EQ(HPageSetupInfo::getPaperSizeByIndex(20), QPagedPaintDevice::B10);
    EXPECT_EQ(HPageSetupInfo::getPaperSizeByIndex(30), QPagedPaintDevice::Custom);
    // A position on either side of 0 to 30 falls back to A0, the entry at position 0, and an
    // unlisted page size such as 31 falls back to position 0 in the same way.
    EXPECT_EQ(HPageSetupInfo::getPaperSizeByIndex(31), QPagedPaintDevice::A0);
    EXPECT_EQ(HPageSetupInfo::getPaperSizeByIndex(-1), QPagedPaintDevice::A0);
    EXPECT_EQ(HPageSetupInfo::getIndexByPaperSize(QPagedPaintDevice::A4), 4);
    EXPECT_EQ(HPageSetupInfo::getIndexByPaperSize(QPagedPaintDevice::Custom), 30);
    EXPECT_EQ(HPageSetupInfo::getIndexByPaperSize(QPagedPaintDevice::PageSize(31)), 0);

    const struct {
        QPagedPaintDevice::PageSize size;
        double width, height;
    } sizes[] = {
        {QPagedPaintDevice::A4, 210, 297},          {QPagedPaintDevice::B5, 176, 250},
        {QPagedPaintDevice::Executive, 190.5, 254}, {QPagedPaintDevice::A0, 841, 1189},
        {QPagedPaintDevice::B10, 31, 44},           {QPagedPaintDevice::B2, 500, 707},
        {QPagedPaintDevice::B9, 33, 62},            {QPagedPaintDevice::DLE, 110, 220},
        {QPagedPaintDevice::Ledger, 431.8, 279.4},  {QPagedPaintDevice::Tabloid, 279.4, 431.8},
    };
    for (const auto &c : sizes) {
        SCOPED_TRACE(int(c.size));
        // Starting from zero shows that both sides were really written.
        double width = 0;
        double height = 0;
        HPageSetupInfo::getPaperSizeByType(c.size, &width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }

    // Custom and unknown sizes keep what the caller loaded.
    for (int size : {int(QPagedPaintDevice::Custom), 31, int(QPagedPaintDevice::LastPageSize)}) {
        SCOPED_TRACE(size);
        double width = 123.5;
        double height = 456.5;
        HPageSetupInfo::getPaperSizeByType(QPagedPaintDevice::PageSize(size), &width, &height);
        EXPECT_EQ(width, 123.5);
        EXPECT_EQ(height, 456.5);
    }
}

// ---- Printer ----

TEST(HPageSetupInfoTest, InitPrinterSetsPaperOrientationAndMargins)
{
    // The stored size is 210 x 297 in the listed rows, so Letter arriving as 215.9 x 279.4 shows
    // that the stored size counts for custom paper and not for a listed one.
    const struct {
        const char *name;
        int paperType;
        double paperWidth, paperHeight;
        QSizeF page;
        bool custom;
    } cases[] = {
        {"A4", QPagedPaintDevice::A4, 210, 297, {210, 297}, false},
        {"A3 is 2 mm short", QPagedPaintDevice::A3, 210, 297, {297, 418}, true},
        {"A2 is 2 mm short", QPagedPaintDevice::A2, 210, 297, {420, 592}, true},
        {"custom paper", QPagedPaintDevice::Custom, 100, 150, {100, 150}, true},
        {"letter", QPagedPaintDevice::Letter, 210, 297, {215.9, 279.4}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HPageSetupInfo info;
        info.m_paperType = c.paperType;
        info.m_paperWidth = c.paperWidth;
        info.m_paperHeight = c.paperHeight;
        info.m_orientation = QPageLayout::Landscape;
        // Four different margins, so that any two swapped on their way to the printer show up.
        info.m_leftMargin = 11;
        info.m_rightMargin = 12;
        info.m_topMargin = 13;
        info.m_bottomMargin = 14;

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        info.initPrinter(&printer, QStringLiteral("报表"));

        EXPECT_EQ(printer.docName(), QStringLiteral("报表"));
        const QSizeF page = pageMillimetres(printer);
        EXPECT_NEAR(page.width(), c.page.width(), 0.1);
        EXPECT_NEAR(page.height(), c.page.height(), 0.1);
        // Qt matches a size to a standard page within a small tolerance. 297 x 418 is too far from
        // A3's 297 x 420, so the printer reports it as a custom page.
        EXPECT_EQ(printer.pageLayout().pageSize().id() == QPageSize::Custom, c.custom);
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
        // QMarginsF takes left, top, right, bottom, unlike the record's order of left, right, top,
        // bottom; hence 11, 13, 12, 14.
        EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Millimeter),
                  QMarginsF(11, 13, 12, 14));
    }
}

namespace {
// At file scope because a Qt message handler is a plain function pointer and cannot capture a
// local list.
QStringList s_warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        s_warnings << message;
}
} // namespace

TEST(HPageSetupInfoTest, InitPrinterKeepsAnActivePrintersDocumentName)
{
    // Declared before the printer and painter, so the directory is removed after both have let go
    // of the PDF file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    printer.setDocName(QStringLiteral("first"));
    QPainter painter;
    ASSERT_TRUE(painter.begin(&printer));
    // The test means something only once painting has made the printer active, as that is the
    // state in which QPrinter refuses a new document name.
    ASSERT_EQ(printer.printerState(), QPrinter::Active);

    HPageSetupInfo info;
    info.m_paperType = QPagedPaintDevice::A5;
    // The printer itself would refuse the name with a warning; the record must
    // not even try while a drawer is painting.
    s_warnings.clear();
    // Installed just around the one call and put back before any check can report, so that other
    // output is not swallowed.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    info.initPrinter(&printer, QStringLiteral("second"));
    qInstallMessageHandler(previous);
    painter.end();

    EXPECT_EQ(printer.docName(), QStringLiteral("first"));
    // The paper is still applied while the name is left alone: A5 is 148 mm wide.
    EXPECT_NEAR(pageMillimetres(printer).width(), 148, 0.1);
    // Other warnings raised during the call are let through; the one about the name is what
    // counts.
    for (const QString &w : qAsConst(s_warnings))
        EXPECT_FALSE(w.contains(QLatin1String("setDocName"))) << w.toStdString();
}
