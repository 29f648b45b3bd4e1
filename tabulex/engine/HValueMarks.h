#pragma once
#include <QString>
#include <QStringList>

#include <algorithm>

// Values put into a text stand there as marks while the rest of the text is
// resolved, so that no value is read as a token, a reference or a call (the
// plug-in texts' values), or parts of the text as written do while values go
// in around them (a filter's field placeholders). Marks come from the top of
// the private-use area downwards, far from the expression evaluator's own
// marks, which count up from its bottom; the two sets of a text take
// separate ranges.
class HValueMarks
{
public:
    enum Range : ushort { Values = 0xF8FF, References = 0xF4FF };
    HValueMarks(const QString &text, Range top)
        : m_top(top)
    {
        m_usable = std::none_of(text.begin(), text.end(), [this](QChar c) { return isMark(c); });
    }
    // The mark standing for value, or the value itself once marks run out
    // (or when the text held mark characters of its own).
    QString mark(const QString &value)
    {
        if (!m_usable || m_values.size() >= Count)
            return value;
        m_values.append(value);
        return QString(QChar(ushort(m_top - (m_values.size() - 1))));
    }
    // How many characters of text are marks of this set: more than were
    // given out means something put in since brought marks of its own.
    int marksIn(const QString &text) const
    {
        return int(std::count_if(text.begin(), text.end(), [this](QChar c) { return isMark(c); }));
    }
    int markCount() const { return m_values.size(); }
    QString restore(const QString &text) const
    {
        if (m_values.isEmpty())
            return text;
        QString out;
        out.reserve(text.size());
        for (const QChar c : text) {
            const int i = m_top - c.unicode();
            if (isMark(c) && i < m_values.size())
                out += m_values.at(i);
            else
                out += c;
        }
        return out;
    }

private:
    static constexpr int Count = 0x400;
    bool isMark(QChar c) const { return c.unicode() <= m_top && c.unicode() > m_top - Count; }
    ushort m_top;
    bool m_usable = false;
    QStringList m_values;
};
