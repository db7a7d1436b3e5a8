/*
 * Shows a form from which a patient QR code is built live, next to a panel for sorting
 * photographs. A change to a connected form field runs two steps: the log is searched with the
 * form's values to refill the table, then the code is rebuilt without messages. The record button
 * builds the code again with messages on, stores what that code says and adds it to the table,
 * while the Excel button exports by a filter of its own. The database is opened for each task and
 * closed before the table or the workbook is filled.
 */
#include "qrcode/widgets/qrinfodlg.h"

#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "qrcode/patientqrtext.h"
#include "qrcode/qrcodeimage.h"
#include "qrcode/qrrecordworkbook.h"
#include "shell/widgets/basewidget.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/mydateedit.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/uiprompter.h"

#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Base style of a panel, also handed out by panelStyleSheet(). The date edit rules are kept apart
// because only the code panel appends them.
const QString kPanelStyleBase = QStringLiteral(
    "QGroupBox{font-size:16px;font-family:微软雅黑;color:#707271;font-weight:bold;}"
    "QLabel{font-size:14px;font-family:微软雅黑;color:#707271;}"
    "QLineEdit{background-color: transparent;border:1px solid gray;border-radius:5px;font-size:14px;"
    "font-family:微软雅黑;color:#707271;}"
    "QComboBox{background-color: transparent;border:1px solid gray;border-radius:5px;font-size:14px;"
    "font-family:微软雅黑;color:#707271;}"
    "QPushButton{border-image:url(:/image/middlewidget/patient_list/patient_new_btn.png);font-size:18px;"
    "font-family:微软雅黑;color:white;}"
    "QPushButton::hover{border-image:url(:/image/middlewidget/patient_list/patient_new_btn.png);}"
    "QPushhButton::pressed{border-image:url(:/image/middlewidget/patient_list/patient_new_btn.png);}");
const QString kDateEditStyle = QStringLiteral(
    "QDateEdit{background-color: transparent;border:1px solid gray;border-radius:5px;font-size:14px;"
    "font-family:微软雅黑;color:#707271;}"
    "QDateEdit::down-arrow {border:0px;image: url(:/image/topwidget/top_calader1.png);}"
    "QDateEdit::drop-down  {width: 20px;}");
// Label colours for the two required fields: blue while the field is empty, black once it has
// text. refreshRecordTable switches between them.
const QString kRequired = QStringLiteral("color:#0000ff;");
const QString kFilled = QStringLiteral("color:#000000;");

// Refuses the field separator of the patient code as it is typed.
QValidator *noCommaValidator(QObject *parent)
{
    // The pattern must match the whole input, so a comma is rejected wherever it is typed, while
    // empty text passes. A validator does not check text set by the program, such as doctors
    // loaded from the log, so buildPatientQRCode tests the fields again.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^,]*")), parent);
}

} // namespace

QString QRInfoDlg::panelStyleSheet()
{
    return kPanelStyleBase;
}

// The new item has no owner until the caller puts it in a table with setItem, which takes it over.
QTableWidgetItem *QRInfoDlg::centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QRInfoDlg::QRInfoDlg(QWidget *parent)
    : QDialog(parent)
{
    registerQRCodeFileType();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Takes away only the question mark button of the title bar and keeps the dialog's other
    // window flags.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setObjectName(QStringLiteral("QRInfoDlg"));
    setWindowTitle(QStringLiteral("Vexilo图分选"));
    setWindowIcon(QIcon(QStringLiteral(":/image/topwidget/top_qrcode2.png")));
    // Nine tenths of the primary screen, for example 1728 x 972 on a 1920 x 1080 screen. The
    // multiplication comes first because 9 / 10 alone is 0 in integers. Without a screen the
    // default size stays.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect full = screen->geometry();
        resize(full.width() * 9 / 10, full.height() * 9 / 10);
    }
    initLayout();
    // Done after initLayout, so the widgets exist when the main window receives the dialog.
    // Without a main window this step is left out.
    if (MainWindow *window = g_mainWindow)
        window->connectIntake(this);
}

QRInfoDlg::~QRInfoDlg() = default;

void QRInfoDlg::resizeEvent(QResizeEvent *)
{
}

void QRInfoDlg::initLayout()
{
    auto *layout = new QHBoxLayout(this);
    // Equal stretch factors share the width evenly between the two panels.
    layout->addWidget(createCodePanel(), 1);
    layout->addWidget(createSortPanel(), 1);
    layout->setSpacing(5);
    layout->setContentsMargins(5, 5, 5, 5);
}

// Creates the widgets, loads the staff lists, lays out the rows and connects the signals last.
// Keep that order: the first item added to an empty combo box becomes current and emits
// currentTextChanged, and the slot for it reads the comments field and fills the table, which do
// not exist yet when the lists are loaded.
QGroupBox *QRInfoDlg::createCodePanel()
{
    m_groupCode = new QGroupBox(tr("二维码生成"), this);
    m_groupCode->setStyleSheet(kPanelStyleBase + kDateEditStyle);

    m_labelPatientName = new QLabel(QStringLiteral("*患者名字(必填): "), m_groupCode);
    m_labelPatientName->setStyleSheet(kRequired);
    m_editPatientName = new QLineEdit(m_groupCode);
    // Room for eight Chinese characters, measured in the field's own font. The birthday and doctor
    // fields take the same width so that they match.
    const int nameWidth = m_editPatientName->fontMetrics().boundingRect(QStringLiteral("测试测试测试测试")).width();
    m_editPatientName->setFixedWidth(nameWidth);
    m_editPatientName->setValidator(noCommaValidator(m_editPatientName));

    auto *labelID = new QLabel(QStringLiteral("患者ID: "), m_groupCode);
    m_editPatientID = new QLineEdit(m_groupCode);
    // Room for 22 digits; the photographer field uses this width too.
    const int idWidth = m_editPatientID->fontMetrics().boundingRect(QStringLiteral("1234567891234567891234")).width();
    m_editPatientID->setFixedWidth(idWidth);
    m_editPatientID->setValidator(noCommaValidator(m_editPatientID));

    QWidget *birthRow = createBirthRow(nameWidth);

    m_labelDoctor = new QLabel(QStringLiteral("*主治医生(必填): "), m_groupCode);
    m_labelDoctor->setStyleSheet(kRequired);
    m_comboDoctor = new QComboBox(m_groupCode);
    m_comboDoctor->setEditable(true);
    m_comboDoctor->setFixedWidth(nameWidth);
    m_comboDoctor->setValidator(noCommaValidator(m_comboDoctor));

    auto *labelPhotographer = new QLabel(QStringLiteral("拍摄者: "), m_groupCode);
    m_comboPhotographer = new QComboBox(m_groupCode);
    // No comma validator here or on the comments: both are stored with the record but are not part
    // of the code, so a comma in them cannot shift its fields.
    m_comboPhotographer->setEditable(true);
    m_comboPhotographer->setFixedWidth(idWidth);

    fillStaffCombos();

    auto *commentsRow = new baseWidget(m_groupCode);
    commentsRow->setObjectName(QStringLiteral("QRInfoDlg_m_editComments"));
    auto *labelComments = new QLabel(QStringLiteral("备注信息: "), commentsRow);
    // Typing here triggers no refresh, as connectCodePanel does not connect this field. Its text
    // is read at the next refresh or when a record is stored.
    m_lineEditComments = new QLineEdit(commentsRow);
    auto *commentsLayout = new QHBoxLayout(commentsRow);
    commentsLayout->setContentsMargins(0, 0, 0, 0);
    commentsLayout->addWidget(labelComments);
    commentsLayout->addWidget(m_lineEditComments, 1);

    m_pushButtonRecord = new myPushButton(tr("记录"), m_groupCode);
    m_pushButtonRecord->setToolTip(QStringLiteral("记录到数据库"));
    m_pushButtonRecord->setFixedWidth(120);
    m_pushButtonExcel = new myPushButton(tr("导出Excel"), m_groupCode);
    m_pushButtonExcel->setToolTip(QStringLiteral("导出记录到Excel"));
    m_pushButtonExcel->setFixedWidth(120);

    m_tableRecords = new QTableWidget(m_groupCode);
    setupRecordTable(m_tableRecords);

    m_labelQRCode = new QLabel(m_groupCode);
    m_labelQRCode->setObjectName(QStringLiteral("m_labelQRCode"));
    // A label showing a pixmap otherwise asks for at least the pixmap's size, so the dialog could
    // not be made smaller than the last code drawn.
    m_labelQRCode->setMinimumSize(1, 1);

    auto *layout = new QVBoxLayout(m_groupCode);
    layout->setSpacing(5);
    layout->setContentsMargins(5, 5, 5, 5);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(m_labelPatientName);
    row1->addWidget(m_editPatientName);
    row1->addWidget(labelID);
    row1->addWidget(m_editPatientID);
    row1->addWidget(birthRow, 1);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(m_labelDoctor);
    row2->addWidget(m_comboDoctor);
    row2->addWidget(labelPhotographer);
    row2->addWidget(m_comboPhotographer);
    row2->addWidget(commentsRow, 1);
    auto *row3 = new QHBoxLayout;
    row3->addStretch();
    row3->addWidget(m_pushButtonRecord);
    row3->addWidget(m_pushButtonExcel);
    layout->addLayout(row1);
    layout->addLayout(row2);
    layout->addLayout(row3);
    // The picture gets twice the table's share of the spare height; codeCanvas draws to the height
    // that results.
    layout->addWidget(m_tableRecords, 1);
    layout->addWidget(m_labelQRCode, 2);

    connectCodePanel();
    return m_groupCode;
}

// Builds the birthday and gender fields as one row widget. The two radio buttons share this
// parent, which is what makes them exclude each other.
QWidget *QRInfoDlg::createBirthRow(int width)
{
    auto *birthRow = new baseWidget(m_groupCode);
    birthRow->setObjectName(QStringLiteral("QRInfoDlg_m_lineEditPatientBirth"));
    auto *labelBirth = new QLabel(QStringLiteral("患者生日: "), birthRow);
    m_dateEditPatientBirth = new myDateEdit(birthRow);
    m_dateEditPatientBirth->setFixedWidth(width);
    m_dateEditPatientBirth->setCalendarPopup(true);
    m_dateEditPatientBirth->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The birthday is optional, so the field is made nullable and given a null date. formCode and
    // refreshRecordTable turn an invalid date into empty text.
    m_dateEditPatientBirth->setNullable(true);
    m_dateEditPatientBirth->setDate(QDate());
    m_dateEditPatientBirth->setStyleSheet(
        QStringLiteral("QDateEdit::down-arrow {border:0px;image: url(:/image/topwidget/top_calader1.png);}"));
    m_radioMale = new QRadioButton(tr("男"), birthRow);
    m_radioFemale = new QRadioButton(tr("女"), birthRow);
    // One button is checked from the start, so the form has a gender even if the user never
    // touches it.
    m_radioFemale->setChecked(true);
    auto *birthLayout = new QHBoxLayout(birthRow);
    birthLayout->setContentsMargins(0, 0, 0, 0);
    birthLayout->addWidget(labelBirth);
    birthLayout->addWidget(m_dateEditPatientBirth);
    birthLayout->addStretch();
    birthLayout->addWidget(m_radioMale);
    birthLayout->addStretch();
    birthLayout->addWidget(m_radioFemale);
    birthLayout->addStretch();
    return birthRow;
}

// Offers the doctors and photographers found in the log, in the order of the rows and each name
// once: rows with doctors A, B, A give the list A, B. If the database does not open, both lists
// stay empty and the names can still be typed.
void QRInfoDlg::fillStaffCombos()
{
    std::vector<qrcode_record> rows;
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) == 0) {
        // An untouched record serves as the filter, so no form value narrows this search.
        const qrcode_record all;
        db.searchQRCodeRecords(&all, &rows);
        db.closeDataBase();
    }
    for (const qrcode_record &row : rows) {
        if (!row.PatientDoctor.isEmpty() && m_comboDoctor->findText(row.PatientDoctor, Qt::MatchExactly) < 0)
            m_comboDoctor->addItem(row.PatientDoctor);
        if (!row.Photographyer.isEmpty()
            && m_comboPhotographer->findText(row.Photographyer, Qt::MatchExactly) < 0)
            m_comboPhotographer->addItem(row.Photographyer);
    }
    // The first doctor added is already the current text, so the required field counts as filled.
    // The signals are not connected yet, so the label has to be coloured here.
    if (m_comboDoctor->count() > 0)
        m_labelDoctor->setStyleSheet(kFilled);
}

// Connected after the widgets have their first values, so building the form starts no search. The
// radio buttons use clicked, which comes once per user click; toggled would fire for both buttons
// at each change and run the search twice.
void QRInfoDlg::connectCodePanel()
{
    connect(m_editPatientName, &QLineEdit::textChanged, this, &QRInfoDlg::slot_patient_name_text_changed);
    connect(m_editPatientID, &QLineEdit::textChanged, this, &QRInfoDlg::slot_patient_name_text_changed);
    connect(m_dateEditPatientBirth, &QDateEdit::dateChanged, this, &QRInfoDlg::slot_patient_birthday_changed);
    connect(m_radioMale, &QRadioButton::clicked, this, &QRInfoDlg::slot_patient_gender_clicked);
    connect(m_radioFemale, &QRadioButton::clicked, this, &QRInfoDlg::slot_patient_gender_clicked);
    connect(m_comboDoctor, &QComboBox::currentTextChanged, this, &QRInfoDlg::slot_doctor_name_text_changed);
    connect(m_comboPhotographer, &QComboBox::currentTextChanged, this, &QRInfoDlg::slot_doctor_name_text_changed);
    connect(m_pushButtonRecord, &QPushButton::clicked, this, &QRInfoDlg::on_pushButtonRecord_clicked);
    connect(m_pushButtonExcel, &QPushButton::clicked, this, &QRInfoDlg::on_pushButtonExcel_clicked);
}

// Common look of the record and result tables: read-only, whole rows selected one at a time. The
// column count must be set first, because a resize mode can only be given to a column that exists.
// Columns outside fitColumns keep the default mode.
void QRInfoDlg::setupTable(QTableWidget *table, const QStringList &headers, const std::vector<int> &fitColumns)
{
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    QHeaderView *header = table->horizontalHeader();
    for (int column : fitColumns)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    // Stretching overrides the resize mode of the last column, so listing that column in
    // fitColumns has no effect while this is on.
    header->setStretchLastSection(true);
    header->setFixedHeight(30);
    header->setDefaultAlignment(Qt::AlignCenter);
    table->verticalHeader()->setVisible(false);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    table->setFrameShape(QFrame::NoFrame);
    table->setShowGrid(true);
    table->setAlternatingRowColors(true);
}

void QRInfoDlg::setupRecordTable(QTableWidget *table)
{
    // This order must match the item columns in insertRecordRow. It differs from the workbook,
    // where the time comes last; here it is column 5, before photographer and comments.
    setupTable(table,
               {QStringLiteral("患者姓名"), QStringLiteral("患者ID"), QStringLiteral("患者性别"), QStringLiteral("患者生日"),
                QStringLiteral("主治医生"), QStringLiteral("生成时间"), QStringLiteral("拍摄者"), QStringLiteral("备注")},
               {1, 3, 5, 7});
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void QRInfoDlg::setupResultTable(QTableWidget *table)
{
    setupTable(table,
               {QStringLiteral("主治医生"), QStringLiteral("患者姓名"), QStringLiteral("性别"), QStringLiteral("ID"),
                QStringLiteral("生日"), QStringLiteral("生成时间"), QStringLiteral("导出目录")},
               {0, 2, 4, 6});
}

// ---- the patient code

QString QRInfoDlg::genderOfForm() const
{
    // "1" is female and "0" male. This raw value goes into the code, the record and the search
    // filter; patientGenderText makes the readable word for display.
    return m_radioFemale->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

// Reads the form into code fields, with the ends trimmed so that a name of blanks counts as empty.
// The time is taken anew at each call, so two calls can differ; a caller that needs one consistent
// code must keep the result of a single call.
PatientQRText QRInfoDlg::formCode() const
{
    PatientQRText code;
    code.name = m_editPatientName->text().trimmed();
    code.recordNumber = m_editPatientID->text().trimmed();
    const QDate birthday = m_dateEditPatientBirth->date();
    code.birthday = birthday.isValid() ? birthday.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    code.gender = genderOfForm();
    code.doctor = m_comboDoctor->currentText().trimmed();
    code.time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return code;
}

// Draws the code picture with its six fields as text lines below it, sized to the label as it is
// now. fields must be in the order of the code's text, since the captions are matched by position.
QPixmap QRInfoDlg::codeCanvas(const QImage &picture, const QStringList &fields) const
{
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(16);
    const QFontMetrics metrics(font);
    const int h = metrics.ascent() + metrics.descent();
    // The lower bound of 1 keeps the canvas size positive and the division below away from zero
    // when the label has no height.
    const int width = qMax(1, m_labelQRCode->width());
    const int height = qMax(1, m_labelQRCode->height());
    // Leaves seven text lines of height free: six for the fields and one spare. With h = 24 and
    // height = 480 the scale is 1 - 168 / 480 = 0.65.
    const double scale = 1.0 - 7.0 * h / height;
    QRect placed;
    QPixmap canvas = g_app->fitPixmap(QPixmap::fromImage(picture), width, height, scale, placed, 0);

    static const char *const labels[] = {"姓名: ", "病历号: ", "生日: ", "性别: ", "医生: ", "时间: "};
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(QColor(Qt::blue));
    for (int n = 1; n <= 6; ++n) {
        // value() gives empty text for a missing field, where at() would need the index to exist.
        QString value = fields.value(n - 1);
        // The fourth field is the gender, held as "0" or "1" and drawn as a word.
        if (n == 4)
            value = patientGenderText(value);
        // The y value is the text's baseline. With a placed height of 312 and h = 24 the lines sit
        // at 336, 360 and so on to 456, which leaves the last one room for its descenders in a
        // canvas 480 high.
        painter.drawText(placed.left(), placed.height() + n * h, QString::fromUtf8(labels[n - 1]) + value);
    }
    painter.end();
    return canvas;
}

// Builds the code from the form and shows it. On success fields holds the parts of the code text
// and the result is true; on refusal fields is empty, the picture is gone and the result is false.
// showMessages only decides whether the user is told why.
bool QRInfoDlg::buildPatientQRCode(QStringList &fields, bool showMessages)
{
    const PatientQRText code = formCode();
    // The shared way out of each failed check. The old picture is removed so that a code for
    // earlier input does not stay on screen beside a form that no longer matches it.
    auto refuse = [&](const QString &message) {
        if (showMessages)
            g_app->showMessage(message);
        m_labelQRCode->setPixmap(QPixmap());
        fields.clear();
        return false;
    };
    if (code.name.isEmpty())
        return refuse(QStringLiteral("请输入患者名字"));
    if (code.doctor.isEmpty())
        return refuse(QStringLiteral("请输入主治医生"));
    // A comma would shift the fields of the code.
    if (!code.fieldsAcceptable())
        return refuse(QStringLiteral("患者信息中不能含有逗号\",\""));
    // The picture and fields both come from this one text, so what is drawn, captioned and later
    // recorded has the same time.
    const QString text = code.text();
    const QImage picture = createQRCodeImage({text, 300, 300});
    if (picture.isNull())
        return refuse(QStringLiteral("患者信息过长, 无法生成二维码!"));
    // The sort files the photographs under doctor and patient folders: a name the sort would refuse makes no code.
    if (!isValidPatientName(code.name))
        return refuse(QStringLiteral("患者名字不能用作文件夹名: %1").arg(code.name));
    if (!isValidPatientName(code.doctor))
        return refuse(QStringLiteral("主治医生名字不能用作文件夹名: %1").arg(code.doctor));
    // Empty parts must be kept because fields are found by position. A code with neither ID nor
    // birthday, "Li,,,1,Wang,time", gives six parts with the gender at index 3; without the empty
    // ones there would be four, with the gender at index 1.
    fields = text.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
    m_labelQRCode->setPixmap(codeCanvas(picture, fields));
    m_labelQRCode->update();
    return true;
}

void QRInfoDlg::slot_patient_name_text_changed(QString text)
{
    slot_doctor_name_text_changed(text);
}

// Shared by the name, ID, doctor and photographer fields. The signal's text is ignored because
// both steps read the widgets themselves. Messages are off, as a half-typed form would otherwise
// bring one up at each keystroke.
void QRInfoDlg::slot_doctor_name_text_changed(QString)
{
    refreshRecordTable();
    QStringList fields;
    buildPatientQRCode(fields, false);
}

void QRInfoDlg::slot_patient_gender_clicked()
{
    refreshRecordTable();
    QStringList fields;
    buildPatientQRCode(fields, false);
}

void QRInfoDlg::slot_patient_birthday_changed()
{
    slot_patient_gender_clicked();
}

// ---- the record table and the workbook

void QRInfoDlg::refreshRecordTable()
{
    // Lists the log records found with the form's current values and recolours the two required
    // labels. The same trimming as in formCode is used, so the search and the code see equal text.
    const QString name = m_editPatientName->text().trimmed();
    const QString doctor = m_comboDoctor->currentText().trimmed();
    m_labelPatientName->setStyleSheet(name.isEmpty() ? kRequired : kFilled);
    m_labelDoctor->setStyleSheet(doctor.isEmpty() ? kRequired : kFilled);

    qrcode_record filter;
    filter.PatientName = name;
    filter.PatientTrueID = m_editPatientID->text().trimmed();
    // The form has a gender at all times, so this part of the filter is never left blank, unlike
    // the text fields.
    filter.PatientGender = genderOfForm();
    const QDate birthday = m_dateEditPatientBirth->date();
    filter.PatientBirthday = birthday.isValid() ? birthday.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    filter.PatientDoctor = doctor;
    filter.Photographyer = m_comboPhotographer->currentText().trimmed();
    filter.QrComments = m_lineEditComments->text().trimmed();

    std::vector<qrcode_record> rows;
    {
        // The inner block ends the database object's life before the table is filled.
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) == 0) {
            // A failed search may have left rows behind; clearing them shows an empty table
            // instead of a partial result. A database that does not open ends the same way.
            if (db.searchQRCodeRecords(&filter, &rows) < 0)
                rows.clear();
            db.closeDataBase();
        }
    }
    m_tableRecords->setRowCount(0);
    // Painting is held back while rows are inserted one by one, and must be switched on again
    // afterwards or the table would stay frozen.
    m_tableRecords->setUpdatesEnabled(false);
    // Each row goes in at the top, so the table shows the search result in reverse: A, B, C is
    // listed as C, B, A.
    for (const qrcode_record &row : rows)
        insertRecordRow(m_tableRecords, row);
    m_tableRecords->setUpdatesEnabled(true);
}

void QRInfoDlg::insertRecordRow(QTableWidget *table, const qrcode_record &row)
{
    // Inserting at row 0 moves the existing rows down and puts a newly stored record where the
    // user sees it first. The column numbers follow setupRecordTable, and the comments alone are
    // not centred.
    table->insertRow(0);
    table->setItem(0, 0, centredItem(row.PatientName));
    table->setItem(0, 1, centredItem(row.PatientTrueID));
    table->setItem(0, 2, centredItem(patientGenderText(row.PatientGender)));
    table->setItem(0, 3, centredItem(row.PatientBirthday));
    table->setItem(0, 4, centredItem(row.PatientDoctor));
    table->setItem(0, 5, centredItem(row.QRCodeDateTime));
    table->setItem(0, 6, centredItem(row.Photographyer));
    table->setItem(0, 7, new QTableWidgetItem(row.QrComments));
}

void QRInfoDlg::on_pushButtonRecord_clicked()
{
    QStringList fields;
    // Built again with messages on: the live preview is refused silently, so this is where the
    // user learns what is missing. Nothing is stored after a refusal.
    if (!buildPatientQRCode(fields, true))
        return;
    PatientQRText code;
    // Joining with the separator used for the split restores the code text. The record is read
    // from it and not from a new formCode() call, which would take a later time than the code on
    // screen.
    PatientQRText::parse(fields.join(QLatin1Char(',')), code);
    qrcode_record row;
    row.PatientName = code.name;
    row.PatientTrueID = code.recordNumber;
    row.PatientGender = code.gender;
    row.PatientBirthday = code.birthday;
    row.PatientDoctor = code.doctor;
    row.QRCodeDateTime = code.time;
    // Photographer and comments are not in the code, so they come straight from the form.
    row.Photographyer = m_comboPhotographer->currentText().trimmed();
    row.QrComments = m_lineEditComments->text().trimmed();
    int inserted = -1;
    {
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) != 0)
            return;
        inserted = db.insertQRCodeRecord(&row);
        db.closeDataBase();
    }
    // The database has shown its own message; a row that is not stored is not listed.
    if (inserted == 1)
        insertRecordRow(m_tableRecords, row);
}

void QRInfoDlg::on_pushButtonExcel_clicked()
{
    const QString fileName = UiPrompter::instance()->saveFileName(this, tr("另存为"), QStringLiteral("qrcode_record.xlsx"),
                                                                  tr("Excel file (*.xlsx)"));
    // An empty name means that no file was chosen; the database is not opened then.
    if (fileName.isEmpty())
        return;
    // The export has its own filter, so what is typed in the form does not narrow the workbook.
    qrcode_record filter;
    filter.PatientName = QStringLiteral("*");
    std::vector<qrcode_record> rows;
    {
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) != 0)
            return;
        const int searched = db.searchQRCodeRecords(&filter, &rows);
        // Closed before the result is checked, so that a failed search leaves no open database
        // either. After such a failure the chosen file is not touched.
        db.closeDataBase();
        if (searched < 0)
            return;
    }
    // The export shows its own notice for success and failure, so the result is not needed here.
    exportQRRecords(fileName, rows);
}
