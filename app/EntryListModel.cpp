#include "app/EntryListModel.h"

#include "app/EntryTexts.h"
#include "platform/core/AsciiText.h"
#include "platform/desktop/ShellTypeInfo.h"

#include <algorithm>
#include <string_view>

namespace {

int CompareText(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(UpperAsciiChar(a[i]));
        const auto cb = static_cast<unsigned char>(UpperAsciiChar(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename T> int CompareValue(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::string_view TypeOf(const TShellItem& item)
{
    return item.TypeName ? std::string_view(*item.TypeName) : std::string_view();
}

} // namespace

int CompareEntries(const TShellItem& a, const TShellItem& b, int column)
{
    switch (column) {
    case 0:
        return CompareText(a.DisplayName, b.DisplayName);
    case 1:
        return CompareText(a.Path, b.Path);
    case 2:
        return CompareText(TypeOf(a), TypeOf(b));
    case 3:
        return CompareValue(a.ModifiedTime, b.ModifiedTime);
    case 4:
        return CompareValue(a.Unpacked, b.Unpacked);
    case 5:
        return CompareValue(a.Packed, b.Packed);
    case 6:
        return CompareValue(a.Ratio, b.Ratio);
    case 7:
        return CompareText(a.AttrText, b.AttrText);
    case 8:
        return CompareText(a.CrcText, b.CrcText);
    default:
        return 0;
    }
}

TEntryListModel::TEntryListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    FColumnCaptions = { "Filename", "Path", "Type", "Modified", "Unpacked", "Packed", "Ratio", "Attribute",
        "CRC", "Encrypted" };
}

int TEntryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FEntries.size());
}

int TEntryListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString TEntryListModel::CellText(int row, int column) const
{
    const TShellItem* item = EntryAt(row);
    if (!item)
        return {};
    switch (column) {
    case 0:
        return QString::fromStdString(item->DisplayName);
    case 1:
        return QString::fromStdString(item->Path);
    case 2:
        return item->TypeName ? QString::fromStdString(*item->TypeName) : QString();
    case 3:
        return item->ModifiedTime ? ModifiedText(item->ModifiedTime) : QString();
    case 4:
        return QString::number(item->Unpacked);
    case 5:
        return QString::number(item->Packed);
    case 6:
        return RatioText(item->Ratio);
    case 7:
        return QString::fromLatin1(item->AttrText);
    case 8:
        return QString::fromLatin1(item->CrcText);
    case 9:
        return item->Encrypted ? FYesText : FNoText;
    default:
        return {};
    }
}

QVariant TEntryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= FEntries.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return CellText(index.row(), index.column());
    case Qt::DecorationRole:
        if (index.column() == 0)
            return ShellSmallIcon(FEntries[index.row()].IconIndex);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() >= 4 && index.column() <= 6)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TEntryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < FColumnCaptions.size())
        return FColumnCaptions[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

QModelIndexList TEntryListModel::match(
    const QModelIndex& start, int role, const QVariant& value, int hits, Qt::MatchFlags flags) const
{
    const Qt::MatchFlags kind = flags & Qt::MatchTypeMask;
    if (start.column() != 0 || role != Qt::DisplayRole || hits != 1
        || (kind != Qt::MatchStartsWith && kind != Qt::MatchFixedString))
        return QAbstractTableModel::match(start, role, value, hits, flags);
    int row = ListViewDataFind(
        value.toString(), start.isValid() ? start.row() : 0, flags.testFlag(Qt::MatchWrap));
    if (row < 0)
        return {};
    return { index(row, 0) };
}

void TEntryListModel::SetEntries(std::vector<TShellItem>&& entries)
{
    beginResetModel();
    FEntries = std::move(entries);
    endResetModel();
}

void TEntryListModel::ClearEntryList()
{
    beginResetModel();
    FEntries.clear();
    FEntries.shrink_to_fit();
    endResetModel();
}

const TShellItem* TEntryListModel::EntryAt(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= FEntries.size())
        return nullptr;
    return &FEntries[row];
}

void TEntryListModel::SortEntryList(int column, bool descending)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> perm(FEntries.size());
    for (size_t r = 0; r < perm.size(); ++r)
        perm[r] = static_cast<int>(r);
    std::sort(perm.begin(), perm.end(), [this, column, descending](int ia, int ib) {
        const TShellItem& a = FEntries[ia];
        const TShellItem& b = FEntries[ib];
        int result = CompareEntries(a, b, column);
        if (result == 0)
            result = CompareValue(a.Order, b.Order);
        return descending ? result > 0 : result < 0;
    });
    std::vector<TShellItem> sorted;
    sorted.reserve(FEntries.size());
    std::vector<int> newRowOf(FEntries.size());
    for (size_t r = 0; r < perm.size(); ++r) {
        newRowOf[perm[r]] = static_cast<int>(r);
        sorted.push_back(std::move(FEntries[perm[r]]));
    }
    FEntries = std::move(sorted);

    // Selection and focus follow their entries to the new rows.
    const QModelIndexList before = persistentIndexList();
    if (!before.isEmpty()) {
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& old : before) {
            int row = old.row() >= 0 && static_cast<size_t>(old.row()) < newRowOf.size() ? newRowOf[old.row()]
                                                                                         : -1;
            after.push_back(row < 0 ? QModelIndex() : index(row, old.column()));
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TEntryListModel::ListViewDataFind(const QString& text, int start, bool wrap) const
{
    const int count = static_cast<int>(FEntries.size());
    if (count == 0 || text.isEmpty())
        return -1;
    if (start < 0 || start >= count)
        start = 0;
    const QString wanted = text.toUpper();
    int i = start;
    do {
        if (QString::fromStdString(FEntries[i].DisplayName).toUpper().startsWith(wanted))
            return i;
        ++i;
        if (i >= count) {
            if (!wrap)
                return -1;
            i = 0;
        }
    } while (i != start);
    return -1;
}

void TEntryListModel::SetColumnCaptions(const QStringList& captions)
{
    FColumnCaptions = captions;
    while (FColumnCaptions.size() < ColumnCount)
        FColumnCaptions.append(QString());
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void TEntryListModel::SetYesNoTexts(const QString& yes, const QString& no)
{
    FYesText = yes;
    FNoText = no;
    if (!FEntries.empty())
        emit dataChanged(index(0, 9), index(static_cast<int>(FEntries.size()) - 1, 9));
}
