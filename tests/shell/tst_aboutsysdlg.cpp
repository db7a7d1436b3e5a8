// Tests of the About dialog: version line, logo and title.
#include "shell/widgets/aboutsysdlg.h"

#include "resources/vexiloresources.h"
#include "common/teststartup.h"

#include <QLabel>
#include <QtTest>

// The dialog is built but not shown. The labels are found by object name, so renaming one in the
// form breaks this test.
class tst_AboutSysDlg : public QObject
{
    Q_OBJECT

private slots:
    void contents();
};

void tst_AboutSysDlg::contents()
{
    // The resources are registered before the dialog is built, so that its logo can be loaded
    // while it is constructed.
    initVexiloResources();
    AboutSysDlg dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("关于"));
    QCOMPARE(dlg.size(), QSize(523, 155));
    // The title bar must have no question mark button.
    QVERIFY(!(dlg.windowFlags() & Qt::WindowContextHelpButtonHint));
    auto *version = dlg.findChild<QLabel *>(QStringLiteral("label_version"));
    QVERIFY(version);
    QCOMPARE(version->text(), QStringLiteral("Vexilo, Version 1.2.0 Build 1152"));
    auto *logo = dlg.findChild<QLabel *>(QStringLiteral("label_logo"));
    QVERIFY(logo);
    QCOMPARE(logo->size(), QSize(64, 64));
    // ReturnByValue selects the overload that returns a pixmap and not a pointer.
    const QPixmap pixmap = logo->pixmap(Qt::ReturnByValue);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.width(), 64);
    QVERIFY(!dlg.findChild<QLabel *>(QStringLiteral("label_copyright"))->text().isEmpty());
}

VEXILO_TEST_MAIN(tst_AboutSysDlg)
#include "tst_aboutsysdlg.moc"
