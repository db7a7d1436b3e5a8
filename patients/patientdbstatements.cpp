/*
 * Runs bound statements and decides where their failure messages go. A message is kept in a list
 * while a holdErrors lives on the thread, else logged while a QuietErrors lives, else shown to the
 * user. The list is per thread, while the quiet count is shared by the process.
 */
#include "patients/patientdbstatements.h"

#include "patients/cpatientdb.h"
#include "shell/coremessages.h"

#include <QSqlError>
#include <QSqlQuery>

// Statements and their failures are for developers: debug and info are off unless QT_LOGGING_RULES turns
// them on ("vexilo.db.debug=true").
Q_LOGGING_CATEGORY(lcPatientDb, "vexilo.db", QtWarningMsg)

namespace {

// How many CPatientDB::QuietErrors live now (GUI thread).
int g_quietErrors = 0;

// Where this thread's failures are kept, while a holdErrors lives on it.
thread_local std::vector<PatientDbSql::heldError> *t_held = nullptr;

} // namespace

CPatientDB::QuietErrors::QuietErrors()
{
    // A count and not a flag, so an inner QuietErrors can end while an outer one still silences
    // messages.
    ++g_quietErrors;
}

CPatientDB::QuietErrors::~QuietErrors()
{
    --g_quietErrors;
}

namespace PatientDbSql {

QVariant textValue(const QString &text)
{
    // QString(QLatin1String("")) is empty but not null, unlike QString().
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString(QLatin1String("")) : value.toString();
}

void showError(const char *zh, const char *en, const QString &errorText)
{
    // Qt refuses a statement on a closed connection without setting an error.
    const QString error = errorText.trimmed().isEmpty() ? QStringLiteral("database not open") : errorText;
    // Tested first, so a lane's thread reaches neither the shared count nor the message service.
    if (t_held) {
        t_held->push_back({zh, en, error, true});
        return;
    }
    if (g_quietErrors == 0)
        coreMessages()->showLangMessageArg(QString::fromUtf8(zh), QString::fromUtf8(en), error);
    else
        qCWarning(lcPatientDb).noquote() << QString::fromUtf8(en).arg(error);
}

void showStdMessage(const char *zh, const char *en)
{
    if (t_held) {
        t_held->push_back({zh, en, QString(), false});
        return;
    }
    if (g_quietErrors == 0)
        coreMessages()->showLangMessageStd(zh, en);
    else
        qCWarning(lcPatientDb) << en;
}

holdErrors::holdErrors(std::vector<heldError> *into)
    : m_previous(t_held)
{
    // into must outlive this object, since failures are appended to it directly.
    t_held = into;
}

holdErrors::~holdErrors()
{
    // Puts the outer list back, so nested objects must end in reverse order, on the thread that
    // made them.
    t_held = m_previous;
}

void showHeldErrors(const std::vector<heldError> &errors)
{
    // Goes through the same two functions again, so a QuietErrors alive at this moment turns these
    // messages into log lines.
    for (const heldError &error : errors) {
        if (error.withText)
            showError(error.zh, error.en, error.errorText);
        else
            showStdMessage(error.zh, error.en);
    }
}

void logStatement(const QString &sql)
{
    qCDebug(lcPatientDb).noquote() << sql;
}

void logError(const QSqlError &error)
{
    qCDebug(lcPatientDb).noquote() << "failed:" << error.text();
}

bool runStatement(QSqlQuery &query, const QString &sql, const QVariantList &values, bool log)
{
    if (log)
        logStatement(sql);
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    if (ok) {
        // Values fill the placeholders in list order.
        for (const QVariant &v : values)
            query.addBindValue(v);
        ok = query.exec();
    }
    if (!ok && log)
        logError(query.lastError());
    return ok;
}

QString globCondition(const QString &column)
{
    // column becomes part of the SQL text, so it must be a column name from the code; the pattern
    // is bound to the placeholder.
    return QStringLiteral("IFNULL(%1, '') GLOB ?").arg(column);
}

} // namespace PatientDbSql
