// The custom template chooser: eight one-row templates (faces, occlusions, arches); the result is the chosen
// mould type 4..11.
#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <QList>

class QLabel;
class QWidget;
class ImageAlignMould;
class myPushButton;

class ImageALignMouldDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ImageALignMouldDlg(QWidget *parent = nullptr);

    int m_mouldType = 0;                 // valid after OK
    QLabel *m_labelTitle = nullptr;
    QButtonGroup m_mouldGroup;
    QList<ImageAlignMould *> m_moulds;   // index i is mould type i + 4
    myPushButton *m_btnOk = nullptr;
    myPushButton *m_btnCancel = nullptr;

public slots:
    void OnBnClickedPatientCancel();
    void OnBnClickedPatientOk();

private:
    void initForm();
    void connectButtons();
    QWidget *buildTemplateList(QWidget *parent);
    QWidget *buildTemplateRow(QWidget *parent, const QString &category);
    ImageAlignMould *buildPreview(QWidget *parent, const QString &category, int count);
};
