// The sorting of one patient's image_align folder without widgets: the groups of its time points with their
// stored state "image.align", and the run that reads or classifies every time point.
#pragma once

#include "photos/sorting/alignfile.h"
#include "photos/sorting/aligninfo.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class sortingSession : public QObject
{
    Q_OBJECT
public:
    // What the session asks of whoever shows its groups. Every call has a default that shows nothing: no page,
    // no cells, the default watermark settings.
    class view
    {
    public:
        virtual ~view() = default;
        // A freshly classified group: build its page and place its photographs (links file_list's cells).
        virtual void placeNewGroup(align_group_info &group);
        // The group leaves the session: its page goes and file_list's cells are unlinked.
        virtual void dropGroup(align_group_info &group);
        // Values of the cell showing entry's photograph; false when it is in no cell.
        virtual bool cellValues(const align_file_info &entry, align_cell_values &values) const;
        // The group's mark text box, written into the group's mark fields too; false when it has none.
        virtual bool markText(align_group_info &group, align_text_values &mark);
        // The watermark settings the state file stores.
        virtual align_text_values labelValues() const;
        // Watermark settings read from a state file, for the font panel.
        virtual void showStoredLabel(const align_text_values &label);
    };

    explicit sortingSession(QObject *parent = nullptr);
    ~sortingSession() override;

    // Not owned; null shows nothing. The view must outlive the session or be unset first.
    void setView(view *v) { m_view = v; }

    // The groups in the order they were created (after a run: folder-name order).
    const std::vector<std::unique_ptr<align_group_info>> &groups() const { return m_groups; }
    // Plain pointers to the groups, in order; valid until the group leaves.
    std::vector<align_group_info *> groupPointers() const;
    // Takes the group; returns it.
    align_group_info *addGroup(std::unique_ptr<align_group_info> group);
    // The view drops the group's page, then the group is freed. Nothing for a group the session does not hold.
    void removeGroup(align_group_info *group);
    // Every group leaves, first to last.
    void clear();

    // The default watermark settings (no font panel): "黑体", 26, 30 degrees, red, 40 %.
    static align_text_values defaultLabelValues();

    // Writes group's state to timePointDir's "image.align" (key pair 1, atomic) from the view's cells, mark
    // text and watermark. False when nothing could be written; the old file then stays.
    bool writeState(const QString &timePointDir, align_group_info &group);
    // Reads the group's "image.align" under imageAlignDir into group (the stored watermark goes to the view
    // first; every cell state gets the view's watermark). True for a file that deciphers to a JSON object.
    bool readState(const QString &imageAlignDir, align_group_info &group);

private:
    view m_noView;
    view *m_view = nullptr;
    std::vector<std::unique_ptr<align_group_info>> m_groups;

    view &shownBy() { return m_view ? *m_view : m_noView; }
};
