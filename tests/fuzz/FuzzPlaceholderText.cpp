// The placeholder scans of expander data over filter and query texts of
// templates. Layout: field names as zero-ended chunks (up to three, an empty
// chunk ends the list), then the text (UTF-8). Checks the promises besides
// not crashing or hanging: a split filter joins back to itself, and a query
// keeps its text where no literal is put in.
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdlib>

#include "tabulex/engine/HPlaceholderText.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    QStringList fields;
    for (int k = 0; k < 3; ++k) {
        const QString name = QString::fromUtf8(input.chunk());
        if (name.isEmpty())
            break;
        fields.append(name);
    }
    const QString text = QString::fromUtf8(input.rest());

    const HPlaceholderText::FilterSplit split = HPlaceholderText::splitFilter(text, fields);
    if (split.pieces.size() != split.pieceFields.size() + 1)
        abort();
    QString joined = split.pieces.first();
    for (int p = 0; p < split.pieceFields.size(); ++p) {
        const int field = split.pieceFields.at(p);
        if (field < 0 || field >= fields.size())
            abort();
        joined += QStringLiteral("@{") + fields.at(field) + QLatin1Char('}')
                + split.pieces.at(p + 1);
    }
    if (joined != text)
        abort();

    const QStringList names = HPlaceholderText::parentNames(text);
    if (HPlaceholderText::replaceParents(text, {}) != text)
        abort();
    // Literals that hold placeholders themselves are put in once, never
    // scanned again.
    QHash<QString, QString> literals;
    for (const QString &name : names)
        literals.insert(name, QStringLiteral("'@{parent.") + name + QStringLiteral("}'"));
    (void)HPlaceholderText::replaceParents(text, literals);
    return 0;
}
