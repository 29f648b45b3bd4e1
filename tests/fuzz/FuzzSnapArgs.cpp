// The chart page renderer's outside input: its command line (lines of the
// input are the arguments), its settings file, the platform option file and
// the colour file, all read from the same bytes. Six arguments always decode,
// any other count never; a decoded text holds no zero character; a setting
// that could stop the run keeps its default; only a colour reaches the
// script; the request rules answer any address.
#include <QByteArray>
#include <QList>
#include <QUrl>

#include <cstdlib>
#include <vector>

#include "services/pagesnap1/HSnapArgs.h"
#include "services/pagesnap1/HSnapConfig.h"
#include "services/pagesnap1/HSnapFilter.h"
#include "services/pagesnap1/HSnapScript.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));

    // argv texts end at their first zero byte, as a real command line does.
    QList<QByteArray> words;
    for (const QByteArray &line : input.split('\n'))
        words.append(QByteArray(line.constData()));
    std::vector<const char *> argv { "Pagesnap1" };
    for (const QByteArray &word : words)
        argv.push_back(word.constData());
    const auto args = HSnapArgs::decode(int(argv.size()), argv.data());
    if (args.has_value() != (argv.size() == 7))
        std::abort();
    if (args && (args->htmlFile.contains(QChar(0)) || args->exportFile.contains(QChar(0))))
        std::abort();
    // A size in range never overflows the view's margin or the picture.
    if (args && args->isSizeInRange()
        && (args->htmlWidth + 16 < 17 || qint64(args->htmlWidth) * args->htmlHeight > HSnapArgs::MaxPixels))
        std::abort();

    const HSnapConfig config = HSnapConfig::fromJson(input);
    if (config.captureInterval < 0 || config.deadline <= 0)
        std::abort();
    const QStringList origins = HSnapOrigins::fromPlatformOption(input);

    const int x = args ? args->pluginX : 0;
    const int y = args ? args->pluginY : 0;
    const QString script = HSnapScript::background(input, false, x, y);
    // "document.body.style.backgroundColor = '#rrggbbaa';"
    if (script.size() != 50 || script.count(QLatin1Char('\'')) != 2)
        std::abort();
    (void)HSnapScript::background(std::nullopt, true, x, y);

    if (args) {
        const HSnapFilter filter(args->htmlFile, origins);
        (void)filter.allows(QUrl(args->exportFile));
        (void)filter.allows(QUrl::fromLocalFile(args->exportFile));
    }
    return 0;
}
