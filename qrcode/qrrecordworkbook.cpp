/*
 * Turns log records into an xlsx sheet, one record per row. The header and value functions are
 * matched only by position, so a column that is added or moved must change in both, and in the
 * widths set by the export. The export fills the cells, saves once at the end and reports the
 * outcome as a notice.
 */
#include "qrcode/qrrecordworkbook.h"

#include "patients/cpatientrecord.h"
#include "qrcode/xlsxdocument.h"
#include "shell/coremessages.h"

#include <QColor>

QStringList qrRecordWorkbookHeader()
{
    return {QStringLiteral("患者姓名"), QStringLiteral("患者ID"), QStringLiteral("患者性别"), QStringLiteral("患者生日"),
            QStringLiteral("主治医生"), QStringLiteral("拍摄者"), QStringLiteral("备注"), QStringLiteral("生成时间")};
}

QStringList qrRecordWorkbookValues(const qrcode_record &row)
{
    return {row.PatientName,   row.PatientTrueID, patientGenderText(row.PatientGender),
            row.PatientBirthday, row.PatientDoctor, row.Photographyer,
            row.QrComments,    row.QRCodeDateTime};
}

int exportQRRecords(const QString &fileName, const std::vector<qrcode_record> &rows)
{
    XlsxFormat header;
    header.setFontColor(Qt::black);
    header.setPatternBackgroundColor(QColor(150, 225, 100));
    XlsxFormat cell;
    cell.setFontColor(Qt::black);

    XlsxDocument doc;
    const QString sheet = QStringLiteral("拍摄记录");
    if (!doc.selectSheet(sheet))
        doc.addSheet(sheet);
    for (int column = 1; column <= 8; ++column)
        doc.setColumnWidth(column, 20);
    // Columns count from 1, so this is the comments column; it must follow the loop, which sets it
    // to 20.
    doc.setColumnWidth(7, 50);

    const QStringList titles = qrRecordWorkbookHeader();
    for (size_t i = 0; i < rows.size(); ++i) {
        // The titles go in with the first record, so empty rows still save a workbook, but without
        // a header.
        if (i == 0) {
            for (int c = 0; c < titles.size(); ++c)
                doc.write(1, c + 1, titles.at(c), header);
        }
        const QStringList values = qrRecordWorkbookValues(rows[i]);
        // Record 0 lands in row 2, just below the titles.
        for (int c = 0; c < values.size(); ++c)
            doc.write(int(i) + 2, c + 1, values.at(c), cell);
    }
    if (!doc.saveAs(fileName)) {
        coreMessages()->showMessage(QStringLiteral("保存excel失败! 请确认文件未被占用且有写入权限: %1").arg(fileName));
        return -1;
    }
    coreMessages()->showMessage(QStringLiteral("保存excel成功! 导出数目 %1.").arg(rows.size()));
    return 0;
}
