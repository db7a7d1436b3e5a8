// The slide list of the slide page: the slides in their order, each with its full path and its icon. One model,
// owned by the slide-show controller, shown by the normal and the grid view; only the controller changes it.
// It holds at most iconBudget() icons: beyond that the icon shown least recently is let go, and made again
// (iconWanted) when its row is shown.
#pragma once

#include <QAbstractListModel>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <vector>

class slideListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // A row's full path (as text) is its data of role PathRole; text, tool tip and font come with the usual roles.
    static constexpr int PathRole = Qt::UserRole;
    // The drag format of a slide: its row as text.
    static const QString &dragFormat();

    // blankIcon is what a slide shows until its icon is set (GUI thread only, as every QPixmap).
    explicit slideListModel(const QPixmap &blankIcon = QPixmap(), QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    // Rows are never removed, inserted or moved through the item-model interface, which a view's drag uses: a
    // drop is the views' to hand to the controller. removeRows, insertRows and moveRows keep their refusing
    // defaults; these two refuse too.
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // The paths in slide order; the reference stays valid as long as the model.
    const std::vector<QString> &paths() const { return m_paths; }
    int count() const { return int(m_paths.size()); }
    // The path of row, empty for a row out of range.
    QString pathAt(int row) const;
    // The row the drag mime data names, -1 when it names none.
    int draggedRow(const QMimeData *mime) const;

    // Replaces every row: paths in order, each with the blank icon.
    void setSlides(std::vector<QString> paths);
    void clear();
    // Inserts path at row (clamped to 0..count) with icon (null: the blank icon).
    void insertSlide(int row, const QString &path, const QPixmap &icon = QPixmap());
    // Removes row; false for a row out of range.
    bool removeSlide(int row);
    // Takes the slide of row from out and puts it at row to of the list without it (-1 or past the end: the
    // end). The row it went to, -1 when from is out of range; from itself when nothing moves.
    int moveSlide(int from, int to);
    // icons[i] becomes the icon of row first + i (rows out of range are skipped); one change signal for them.
    void setIcons(int first, const std::vector<QPixmap> &icons);
    // icon becomes the icon of every row whose path is path.
    void setIconOfPath(const QString &path, const QPixmap &icon);
    // The rows from row on get their icons when they are shown (iconWanted), not now.
    void leaveIconsFrom(int row);

    // Icons held at most by default: about 45 MB of 270 x 162 icons.
    static constexpr int kIconBudget = 256;
    // Icons held at most (kIconBudget unless set); at least 1.
    int iconBudget() const { return m_iconBudget; }
    void setIconBudget(int icons);
    // Rows holding an icon now.
    int heldIcons() const;
    // Every path inside the folder oldDir moves to the same place under newDir (a renamed folder). True when a
    // path changed.
    bool moveFolder(const QString &oldDir, const QString &newDir);

signals:
    // The row of path is shown without its icon, which was let go or left for later: the controller makes it and
    // sets it with setIconOfPath. Queued, once until the icon is set or the slides change.
    void iconWanted(const QString &path) const;

private:
    struct iconSlot
    {
        QPixmap icon;          // null: the blank icon
        bool wanted = false;   // made when shown
    };
    // Marks the icon of row as just shown.
    void touch(int row) const;
    // Lets the icons shown least recently go until the budget holds.
    void trim();

    std::vector<QString> m_paths;
    std::vector<iconSlot> m_icons;           // parallel to m_paths
    mutable std::vector<quint64> m_shown;    // parallel to m_paths: when its icon was last set or shown
    mutable quint64 m_clock = 0;
    mutable QSet<QString> m_asked;           // paths whose icon was asked for and is not set yet
    int m_iconBudget = kIconBudget;
    QPixmap m_blankIcon;
};
