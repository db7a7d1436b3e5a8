// The application object: settings, folders, signed-in account, file-cipher keys, timers and the HTTP client.
#pragma once

#include "account/widgets/chttpops.h"
#include "shell/apptypes.h"
#include "shell/coremessages.h"
#include "shell/coreservices.h"
#include "shell/namerules.h"

#include <QApplication>
#include <QPixmap>
#include <QString>
#include <QTranslator>

#include <string>
#include <vector>

class CPatientRecord;
struct image_time_info;
class MainWindow;
class QLabel;
class QRect;
class QTimer;

class CalyraApplication : public QApplication, public CoreMessages, public CoreServices
{
public:
    CalyraApplication(int &argc, char **argv);
    ~CalyraApplication() override;

    // Timers and login state
    void createTimers();
    void deleteTimers();
    void startKeepAlive();
    void stopKeepAlive();
    void setLoginState(int state, const QString &userName, const QString &nickname, int gender,
                       const QString &email, const QString &sessionId, const QString &clinic);
    void onKeepAliveTimeout();
    void keepAliveTick();
    // Stops the keep-alive, shows text, then runs the sign-in dialog; deferred while isBusy(), and dropped when
    // the user has signed in again meanwhile. A lost or refused sign-in is said once: while one re-sign-in is
    // pending or its dialog is open, further calls do nothing.
    void forceReLogin(const QString &text);
    // The same for a refusal met inside other work (a request's caller): the notice never shows inside that
    // call, at the earliest once the event loop turns.
    void forceReLoginLater(const QString &text);
    // True from a forceReLogin until its sign-in dialog has closed or someone signed in.
    bool reLoginPending() const { return m_reLoginPending; }
    void pollHandOff();

    // True while a job holds the window's busy guard (busyGuard) or a modal dialog runs: the timers then defer
    // their work.
    bool isBusy() const;
    // The window's busy guard (busyGuard) for a job whose start and end lie in different calls.
    void beginBusy();
    void endBusy();

    // Start-up
    bool initApplication();
    void registerFileType();
    bool loadTranslator();
    // Applies the compiled-in style sheet ":/css/QWebViewStyle.css" to the whole program; false when it cannot
    // be read. The constructor calls it.
    bool loadStyleSheet();

    // Settings files and folders
    bool writeSettingsFile(const QString &path, bool lastLoginOnly);
    bool loadSettingsFile(const QString &path, bool lastLoginOnly);
    bool setPatientsDir(const QString &dir);
    bool loadStartupSettings();
    bool createConfigFolders();
    bool chooseWorkRoot();
    bool createLocalPatientsDir();
    void setWorkRoot(const QString &path);
    QString workRoot();
    QString localPatientsDir();
    QString patientsDir() const override;
    QString databaseFile() const override;
    QString userRootDir() const;
    QString lastLoginIniFile() const;
    QString userDir() const override;
    QString userTempDir() const override;
    QString userConfigFile(const QString &userName) const;
    QString userHeadImageFile() const;
    QString tempHeadImageFile() const;

    // Message boxes (kind 1 notice, kind 2 question); the text functions come from CoreMessages.
    int messageBox(int kind, const QString &text) override;
    void splitDate(const std::string &text, int &year, int &month, int &day) const;
    QString genderText(const QString &code) const;   // patientGenderText
    std::string genderCode(const std::string &text) const;
    void setLabelPixmap(QLabel *label, const std::string &imagePath, int alignment);

    // Enciphered files (key pair 1 writes, key pair 2 only reads older files)
    QByteArray fileKey(int pair) const override;
    QByteArray fileIv(int pair) const override;
    app_settings *settings() override { return &m_settings; }
    // False when the file could not be written; it then stays as it was.
    bool writePatientRecordFile(const QString &path);
    void migrateCipherFile(const QString &path);
    // Migrates the patients' files inside patientsDir (the folder of the database that lists them).
    void migratePatientFiles(const QString &patientsDir, const std::vector<CPatientRecord> &patients);

    // Pictures
    QPixmap loadPixmapOriented(const QString &path);
    QPixmap loadPixmapFitted(const QString &path, int width, int height, int vAlign);
    QPixmap fitPixmap(const QPixmap &source, int width, int height, double scale, QRect &drawn, int vAlign);

    app_settings m_settings;
    unsigned char m_fileKey[32] {};
    unsigned char m_fileIv[16] {};
    unsigned char m_fileKey2[16] {};
    unsigned char m_fileIv2[16] {};
    QString m_workRoot;
    QTimer *m_keepAliveTimer = nullptr;
    QTimer *m_instanceTimer = nullptr;
    user_info m_userInfo;
    int m_keepAliveFailures = 0;
    cHttpOps m_httpOps;
    QTranslator m_translator;
    MainWindow *m_mainWindow = nullptr;

private:
    // Marks a re-sign-in as pending and stops the keep-alive; false when one is pending already.
    bool claimReLogin();
    // The deferred part of forceReLogin: dropped when someone signed in after signIns.
    void reLoginUnlessSignedInSince(const QString &text, quint64 signIns);

    bool m_keepAliveRunning = false;
    bool m_reLoginPending = false;
    quint64 m_signIns = 0;   // sign-ins so far
};

extern CalyraApplication *g_app;

// Sort order of the photo library's time points: true when b's date is after a's (strict, earliest first).
bool compareTimePointDate(const image_time_info &a, const image_time_info &b);
