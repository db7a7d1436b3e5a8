/*
 * Serves the slide list to item views from three parallel vectors (path, icon slot, last-shown
 * stamp), which a change of rows must update together between the begin and end calls. Asking for
 * a row's icon stamps the row and, if the icon was let go or put off, queues one request per path;
 * the answer comes back through setIconOfPath. Methods that store icons stamp their rows first and
 * trim afterwards, so the newest icons outlive older ones. A drag carries just a row number as
 * text.
 */
#include "slideshow/slidelistmodel.h"

#include "shell/filehelpers.h"

#include <QColor>
#include <QFont>
#include <QMimeData>

#include <algorithm>
#include <utility>

const QString &slideListModel::dragFormat()
{
    static const QString format = QStringLiteral("application/x-vexilo-slide-row");
    return format;
}

slideListModel::slideListModel(const QPixmap &blankIcon, QObject *parent)
    : QAbstractListModel(parent)
    , m_blankIcon(blankIcon)
{
}

int slideListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a slide and has no children.
    return parent.isValid() ? 0 : count();
}

QVariant slideListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0 || index.row() >= count())
        return QVariant();
    const QString &path = m_paths[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return fileNameOf(path);
    case Qt::DecorationRole: {
        const iconSlot &slot = m_icons[size_t(index.row())];
        touch(index.row());
        // A null icon alone is not enough to ask: wanted is false for a picture that gave no icon,
        // so such a row stays blank instead of being decoded again at each paint. m_asked keeps
        // repeated paints, or two rows with the same path, from asking twice.
        if (slot.icon.isNull() && slot.wanted && !m_asked.contains(path)) {
            // Asked from a paint: the controller hears of it once the paint is over.
            m_asked.insert(path);
            QMetaObject::invokeMethod(
                const_cast<slideListModel *>(this), [this, path]() { emit iconWanted(path); }, Qt::QueuedConnection);
        }
        return slot.icon.isNull() ? m_blankIcon : slot.icon;
    }
    case Qt::FontRole: {
        static const QFont font(QStringLiteral("Arial"), 10);
        return font;
    }
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    case PathRole:
        return path;
    default:
        return QVariant();
    }
}

Qt::ItemFlags slideListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

Qt::DropActions slideListModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions slideListModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

QStringList slideListModel::mimeTypes() const
{
    return {dragFormat()};
}

QMimeData *slideListModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty() || !indexes.first().isValid())
        return nullptr;
    auto *mime = new QMimeData;
    // Just the first index travels, as decimal text that draggedRow parses back.
    mime->setData(dragFormat(), QByteArray::number(indexes.first().row()));
    return mime;
}

bool slideListModel::canDropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &) const
{
    return false;
}

bool slideListModel::dropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &)
{
    return false;
}

QString slideListModel::pathAt(int row) const
{
    return row >= 0 && row < count() ? m_paths[size_t(row)] : QString();
}

int slideListModel::draggedRow(const QMimeData *mime) const
{
    if (!mime || !mime->hasFormat(dragFormat()))
        return -1;
    bool ok = false;
    const int row = mime->data(dragFormat()).toInt(&ok);
    // The row is checked against the list as it is now: "7" with five slides left gives -1, as
    // does text that is no number.
    return ok && row >= 0 && row < count() ? row : -1;
}

void slideListModel::setSlides(std::vector<QString> paths)
{
    beginResetModel();
    m_paths = std::move(paths);
    m_icons.assign(m_paths.size(), iconSlot());
    m_shown.assign(m_paths.size(), 0);
    // Forgetting the old requests lets a path that is also in the new list be asked for again.
    m_asked.clear();
    endResetModel();
}

void slideListModel::clear()
{
    if (m_paths.empty())
        return;
    setSlides({});
}

void slideListModel::insertSlide(int row, const QString &path, const QPixmap &icon)
{
    row = std::clamp(row, 0, count());
    beginInsertRows(QModelIndex(), row, row);
    m_paths.insert(m_paths.begin() + row, path);
    m_icons.insert(m_icons.begin() + row, iconSlot{icon, false});
    m_shown.insert(m_shown.begin() + row, 0);
    // Stamped before trim runs: with a budget of at least 1, the icon just inserted is the newest
    // and is not the one let go.
    touch(row);
    endInsertRows();
    trim();
}

bool slideListModel::removeSlide(int row)
{
    if (row < 0 || row >= count())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_paths.erase(m_paths.begin() + row);
    m_icons.erase(m_icons.begin() + row);
    m_shown.erase(m_shown.begin() + row);
    endRemoveRows();
    return true;
}

int slideListModel::moveSlide(int from, int to)
{
    if (from < 0 || from >= count())
        return -1;
    // Example with five slides: from 1 to 3 gives at = 3, and beginMoveRows is told 4, since the
    // slide still occupies row 1. From 3 to 1 it is told 1. The erase and insert below use at
    // unchanged, because by then the slide is out of the list.
    const int at = to < 0 || to >= count() ? count() - 1 : to;
    if (at == from)
        return from;
    // beginMoveRows names the row before which the slide goes, counted in the list that still holds it.
    if (!beginMoveRows(QModelIndex(), from, from, QModelIndex(), at > from ? at + 1 : at))
        return -1;
    QString path = std::move(m_paths[size_t(from)]);
    iconSlot icon = std::move(m_icons[size_t(from)]);
    const quint64 shown = m_shown[size_t(from)];
    m_paths.erase(m_paths.begin() + from);
    m_icons.erase(m_icons.begin() + from);
    m_shown.erase(m_shown.begin() + from);
    m_paths.insert(m_paths.begin() + at, std::move(path));
    m_icons.insert(m_icons.begin() + at, std::move(icon));
    m_shown.insert(m_shown.begin() + at, shown);
    endMoveRows();
    return at;
}

void slideListModel::setIcons(int first, const std::vector<QPixmap> &icons)
{
    int last = -1;
    for (size_t i = 0; i < icons.size(); ++i) {
        const int row = first + int(i);
        if (row < 0 || row >= count())
            continue;
        // wanted goes false even for a null icon, which ends the asking for this row.
        m_icons[size_t(row)] = iconSlot{icons[i], false};
        m_asked.remove(m_paths[size_t(row)]);
        touch(row);
        last = row;
    }
    // The signal spans the rows really set: first = -2 with five icons sets and reports rows 0 to
    // 2.
    if (last >= 0)
        emit dataChanged(index(std::max(first, 0)), index(last), {Qt::DecorationRole});
    trim();
}

void slideListModel::setIconOfPath(const QString &path, const QPixmap &icon)
{
    // Removed even if no row has the path any more, so a later slide with it can ask again.
    m_asked.remove(path);
    for (int row = 0; row < count(); ++row) {
        if (m_paths[size_t(row)] == path) {
            m_icons[size_t(row)] = iconSlot{icon, false};
            touch(row);
            emit dataChanged(index(row), index(row), {Qt::DecorationRole});
        }
    }
    trim();
}

void slideListModel::leaveIconsFrom(int row)
{
    for (int r = std::max(row, 0); r < count(); ++r) {
        iconSlot &slot = m_icons[size_t(r)];
        if (slot.icon.isNull())
            slot.wanted = true;
    }
}

void slideListModel::setIconBudget(int icons)
{
    m_iconBudget = std::max(icons, 1);
    trim();
}

int slideListModel::heldIcons() const
{
    return int(std::count_if(m_icons.begin(), m_icons.end(), [](const iconSlot &s) { return !s.icon.isNull(); }));
}

void slideListModel::touch(int row) const
{
    // Counting before storing makes the first stamp 1, leaving 0 for rows never shown or set.
    // Stamps do not repeat, so trim finds a single oldest icon.
    m_shown[size_t(row)] = ++m_clock;
}

void slideListModel::trim()
{
    int held = heldIcons();
    while (held > m_iconBudget) {
        // The icon shown least recently goes; its row asks for it again when it is shown.
        int oldest = -1;
        // An icon is found on each pass: the budget is at least 1, so held is at least 2 here and
        // oldest cannot stay -1.
        for (int row = 0; row < count(); ++row) {
            if (!m_icons[size_t(row)].icon.isNull() && (oldest < 0 || m_shown[size_t(row)] < m_shown[size_t(oldest)]))
                oldest = row;
        }
        m_icons[size_t(oldest)] = iconSlot{QPixmap(), true};
        --held;
    }
}

bool slideListModel::moveFolder(const QString &oldDir, const QString &newDir)
{
    bool changed = false;
    for (QString &path : m_paths) {
        const QString moved = movedPath(path, oldDir, newDir);
        if (moved != path) {
            path = moved;
            changed = true;
        }
    }
    // One signal covers the whole list, changed rows or not; the icon role is left out because the
    // pictures are the same.
    if (changed && count() > 0)
        emit dataChanged(index(0), index(count() - 1), {Qt::DisplayRole, Qt::ToolTipRole, PathRole});
    return changed;
}
