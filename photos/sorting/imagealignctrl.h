// The sorting controller: runs the sorting of a patient's time points (server classification or the stored
// state "image.align"), keeps the sorting groups and the watermark font panel, writes and reads the state.
#pragma once

#include "photos/sorting/alignfile.h"
#include "photos/sorting/aligninfo.h"

#include <QString>
#include <QWidget>

#include <vector>

class QListWidget;
class fontTools;
class imageAlignGroup;
class myLabelSplite;

class imageAlignCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit imageAlignCtrl(QWidget *parent = nullptr);
    ~imageAlignCtrl() override;

    // Sorts the current patient when its library folder differs from the one sorted last.
    void loadAlign();
    // Empties the sorting page and frees the groups; m_alignDir stays.
    void clearAlign();
    // Sorts every time point under imageAlignDir: the stored state when there is one, otherwise the server's
    // classification of its photographs. Unsaved sorting edits are saved first. Failures per time point are
    // silent; such a time point is asked again on the next run.
    void startAlign(const QString &imageAlignDir);

    // Creates the watermark font panel (hidden, on page) when there is none.
    void createFontTools(QWidget *page);
    // Builds the group's page for a freshly classified group (none yet: photos stay out of the cells).
    void placeGroup(align_group_info *group);
    // Lists the groups of m_groupList after a run.
    void showGroups(const QString &imageAlignDir);

    // Writes the group's state to timePointDir's "image.align" (key pair 1, atomic). False when nothing
    // could be written; the old file then stays.
    bool writeAlignFile(const QString &timePointDir, align_group_info *group);
    // Reads the group's "image.align" under imageAlignDir into group and the font panel; true for a file that
    // deciphers to a JSON object.
    bool readAlignFile(const QString &imageAlignDir, align_group_info *group);
    // Records a picture the user imported into a cell of the shown group and rewrites its state; nothing when
    // no group is shown or the state file cannot be written.
    void recordImportedPicture(const QString &timePointDir, const QString &viewName, const QString &srcPath,
                               myLabelSplite *cell);

    // The watermark settings the state file stores, from the font panel (its defaults when there is none).
    align_text_values labelValues() const;

    int m_groupCount = 0;
    QListWidget *m_listWidget = nullptr;
    QString m_alignDir;                          // image_align folder of the last run; empty forces a run
    std::vector<align_group_info *> m_groupList; // owned
    imageAlignGroup *m_curGroupWidget = nullptr; // the shown group page, null when none
    fontTools *m_fontTools = nullptr;
    // The values of the cell showing a photograph; the default knows no cell values and reports a photograph
    // with a cell as shown with default values.
    AlignCellValuesFn m_cellValues;
};

// The group's folder name split as the sorting run names groups: a 13-character name is a date, "-" and a
// two-digit suffix.
void splitAlignDirName(const QString &name, QString &timeName, QString &timeSuffix);
