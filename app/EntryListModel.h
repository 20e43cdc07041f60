// The data behind the archive window's list: one record per listed entry, ten columns whose
// texts are made when the view asks for them, sorting by column and type-ahead search.
#pragma once

#include "app/ShellItem.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

class TEntryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 10;

    explicit TEntryListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Column 0 with MatchStartsWith answers through ListViewDataFind; the rest as usual.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
        Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

    // Replaces every record (the view is reset).
    void SetEntries(std::vector<TShellItem>&& entries);
    void ClearEntryList();
    // The record at a list position, or null beyond the end.
    const TShellItem* EntryAt(int row) const;
    const std::vector<TShellItem>& Entries() const { return FEntries; }

    // The text of a cell (empty for a row beyond the end).
    QString CellText(int row, int column) const;

    // Orders the records by column (ties keep archive order; descending reverses everything).
    void SortEntryList(int column, bool descending);

    // Index of the first entry from start on whose name begins with text (ignoring case),
    // going on at the first entry after the last when wrap; -1 when none.
    int ListViewDataFind(const QString& text, int start, bool wrap) const;

    void SetColumnCaptions(const QStringList& captions);
    void SetYesNoTexts(const QString& yes, const QString& no);

private:
    std::vector<TShellItem> FEntries;
    QStringList FColumnCaptions;
    QString FYesText = QStringLiteral("Yes");
    QString FNoText = QStringLiteral("No");
};

// The order of two records by column, as the list sorts them: names, paths, types, attribute
// and CRC texts ignoring ASCII case; dates by their time; sizes and ratio by value. 0 = equal.
int CompareEntries(const TShellItem& a, const TShellItem& b, int column);
