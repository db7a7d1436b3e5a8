// Modal advanced search over the stored patients, ten a page, with package import and export of the results.
#pragma once

#include "patients/cpatientrecord.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QComboBox;
class QTableWidgetItem;

namespace Ui {
class CPatientSearchDlg;
}

class CPatientSearchDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    enum SearchType { FirstPage = 0, NextPage = 1, PreviousPage = 2, LastPage = 3 };

    // Builds the form, reads the clinics and shows the first page of all stored patients.
    explicit CPatientSearchDlg(QWidget *parent = nullptr);
    ~CPatientSearchDlg() override;

    // The filter record the controls stand for: every field empty except the filters set.
    CPatientRecord filterRecord() const;
    // Searches the database again with the current filters and shows the page type asks for.
    void runSearch(int type);
    void showPage(const std::vector<CPatientRecord> &results, int page);
    // Number of pages of m_results (0 without results).
    int pageCount() const;
    void on_m_btnSearch_clicked();

    std::vector<CPatientRecord> m_results;   // newest PatientID first, with their visits
    int m_page = 1;                          // counted from 1

public slots:
    void OnTextboxChanged(const QString &text);
    void OnComboxChanged(int index);
    void OnBnClickedButtonPatientSearchPageHome();
    void OnBnClickedButtonPatientSearchPageNext();
    void OnBnClickedButtonPatientSearchPagePre();
    void OnBnClickedButtonPatientSearchPageLast();
    void slot_click_patinet_table(QTableWidgetItem *item);
    void slot_double_click_patinet_table(QTableWidgetItem *item);
    void OnBnClickedButtonPatientImportAll();
    void OnBnClickedButtonPatientExportAll();
    void OnBnClickedButtonPatientExportSel();
    void on_m_btnOK_clicked();
    void on_m_btnCancel_clicked();

private:
    void buildLook();
    void buildTable();
    void connectControls();
    void loadClinics();
    void setPageButtons(bool homePre, bool nextLast);
    // Every stored patient matching filter; the database shows its own message on failure.
    static std::vector<CPatientRecord> search(const CPatientRecord &filter);
    QString askPackageFile();
    // runSearch(FirstPage), or once the job holding the window's busy guard is over.
    void searchFirstPage();

    std::unique_ptr<Ui::CPatientSearchDlg> m_ui;
    bool m_searchWaiting = false;   // a search waits for the end of a job
};
