#include "app/EntryTexts.h"

#include <QDateTime>
#include <QLocale>

namespace {

// Position and length of the first conversion of kind ('d' or 's'), and its width.
bool FindConversion(const std::string& fmt, char kind, size_t& start, size_t& length, int& width)
{
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%')
            continue;
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        width = 0;
        while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && width < 1000)
            width = width * 10 + (fmt[j++] - '0');
        if (j < fmt.size() && fmt[j] == kind) {
            start = i;
            length = j + 1 - i;
            return true;
        }
    }
    return false;
}

std::string Replace(const std::string& fmt, char kind, const std::string& value)
{
    size_t start = 0, length = 0;
    int width = 0;
    if (!FindConversion(fmt, kind, start, length, width))
        return fmt;
    std::string padded = value;
    if (static_cast<int>(padded.size()) < width)
        padded.insert(0, width - padded.size(), ' ');
    return fmt.substr(0, start) + padded + fmt.substr(start + length);
}

} // namespace

std::string FormatInt(const std::string& fmt, int64_t value)
{
    return Replace(fmt, 'd', std::to_string(value));
}

std::string FormatStr(const std::string& fmt, const std::string& text)
{
    return Replace(fmt, 's', text);
}

QString GroupedNumber(int64_t value)
{
    QString digits = QString::number(value < 0 ? -(value + 1) + 1ULL : static_cast<uint64_t>(value));
    QString separator = QLocale::system().groupSeparator();
    if (separator.isEmpty())
        separator = QStringLiteral(",");
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, separator);
    return value < 0 ? QStringLiteral("-") + digits : digits;
}

QString SizeText(int64_t size, const std::string& sizeFmt)
{
    if (size < 1024)
        return QString::fromStdString(FormatInt(sizeFmt, size));
    return GroupedNumber(size / 1024) + QStringLiteral(" KB");
}

QString ListTimeFormat(const QString& format)
{
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            // A quoted literal ('' inside it is a quote) passes unchanged.
            const qsizetype start = i;
            for (++i; i < format.size(); ++i) {
                if (format[i] == QLatin1Char('\'')) {
                    if (i + 1 < format.size() && format[i + 1] == QLatin1Char('\''))
                        ++i;
                    else
                        break;
                }
            }
            out += format.mid(start, i + 1 - start);
        } else if (c == QLatin1Char('t')) {
            // The zone: the list has no room for it.
        } else if (c == QLatin1Char('B')) {
            if (!out.endsWith(QLatin1String("AP")))
                out += QLatin1String("AP");
        } else {
            out += c;
        }
    }
    // Brackets that held only the zone go too, and the spaces they leave.
    out.remove(QLatin1String("[]"));
    out.remove(QLatin1String("()"));
    return out.simplified();
}

QString ModifiedText(time_t t, const QLocale& locale)
{
    QDateTime when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t));
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() != QTime(0, 0))
        text += QLatin1Char(' ')
            + locale.toString(when.time(), ListTimeFormat(locale.timeFormat(QLocale::LongFormat)));
    return text;
}

QString ModifiedText(time_t t)
{
    return ModifiedText(t, QLocale::system());
}

QString RatioText(int32_t ratio)
{
    return QStringLiteral("%1%").arg(ratio, 3);
}
