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

QString ModifiedText(time_t t)
{
    QDateTime when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t));
    const QLocale locale = QLocale::system();
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() != QTime(0, 0)) {
        // The long time format of most locales names the zone ("t"); the list has no room for it.
        QString timeFormat = locale.timeFormat(QLocale::LongFormat);
        timeFormat.remove(QLatin1Char('t'));
        text += QLatin1Char(' ') + locale.toString(when.time(), timeFormat.trimmed());
    }
    return text;
}

QString RatioText(int32_t ratio)
{
    return QStringLiteral("%1%").arg(ratio, 3);
}
