// Core tests' stand-ins for the application object: the services (keys, folders, settings) and a recorder of
// the messages the core would show, answering questions from a queue. Nothing here needs a QApplication.
#pragma once

#include "patients/cpatientrecord.h"
#include "shell/apptypes.h"
#include "shell/coremessages.h"
#include "shell/coreservices.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/namerules.h"
#include "platform/platform.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class CoreTestApp : public CoreServices
{
public:
    CoreTestApp() { setCoreServices(this); }
    ~CoreTestApp() override
    {
        if (coreServices() == this)
            setCoreServices(nullptr);
    }

    QByteArray fileKey(int pair) const override
    {
        return pair == 2 ? bytes(m_fileKey2, sizeof m_fileKey2) : bytes(m_fileKey, sizeof m_fileKey);
    }
    QByteArray fileIv(int pair) const override
    {
        return pair == 2 ? bytes(m_fileIv2, sizeof m_fileIv2) : bytes(m_fileIv, sizeof m_fileIv);
    }
    // The same folders the application object derives from its settings.
    QString patientsDir() const override { return toNativePath(m_settings.PatientsDir); }
    QString databaseFile() const override { return joinPath(patientsDir(), QStringLiteral("vexilo.db")); }
    QString userRootDir() const
    {
        return joinPath(Platform::drivePath(QStringLiteral("C:/ProgramData/Vexilo")), QStringLiteral("User"));
    }
    // m_userDir when a test sets it, else the signed-in account's folder as the application derives it.
    QString userDir() const override
    {
        if (!m_userDir.isEmpty())
            return m_userDir;
        return isSafeUserName(m_settings.usrName) ? joinPath(userRootDir(), m_settings.usrName) : QString();
    }
    QString userTempDir() const override { return m_userTempDir; }
    app_settings *settings() override { return &m_settings; }

    // The application object's members of the same names.
    bool writePatientRecordFile(const QString &path) { return ::writePatientRecordFile(path); }
    void migrateCipherFile(const QString &path) { ::migrateCipherFile(path); }
    void migratePatientFiles(const QString &patientsDir, const std::vector<CPatientRecord> &patients)
    {
        ::migratePatientFiles(patientsDir, patients);
    }

    unsigned char m_fileKey[32] {};
    unsigned char m_fileIv[16] {};
    unsigned char m_fileKey2[16] {};
    unsigned char m_fileIv2[16] {};
    app_settings m_settings;
    QString m_userDir;
    QString m_userTempDir;

private:
    static QByteArray bytes(const unsigned char *data, size_t size)
    {
        return QByteArray(reinterpret_cast<const char *>(data), int(size));
    }
};

// The one CoreTestApp of a core test, made by its main(); named like the program's application object so
// the core tests read like the others.
inline CoreTestApp *g_app = nullptr;

class RecordingMessages : public CoreMessages
{
public:
    RecordingMessages() { setCoreMessages(this); }
    ~RecordingMessages() override
    {
        if (coreMessages() == this)
            setCoreMessages(nullptr);
    }

    struct Box
    {
        int kind;
        QString text;
    };

    int messageBox(int kind, const QString &text) override
    {
        boxes.push_back({kind, text});
        if (onBox)
            onBox();
        if (kind == 2 && !answers.empty()) {
            const bool yes = answers.front();
            answers.pop_front();
            return yes ? Yes : No;
        }
        return kind == 2 ? (defaultAnswer ? Yes : No) : Yes;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Box &b : boxes)
            out << b.text;
        return out;
    }
    void clear() { boxes.clear(); }

    std::deque<Box> boxes;
    std::deque<bool> answers;          // for questions, front first
    bool defaultAnswer = true;
    std::function<void()> onBox;       // runs while a box is "open"
};
