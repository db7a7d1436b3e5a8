// The statement helpers CPatientDB and the QR code log share: bound text values, statement logging without
// values, and failure messages that respect CPatientDB::QuietErrors.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QVariant>

#include <vector>

class QSqlError;
class QSqlQuery;

Q_DECLARE_LOGGING_CATEGORY(lcPatientDb)

namespace PatientDbSql {

// A text value always goes in as text: a null QString would otherwise become NULL, which GLOB never matches.
QVariant textValue(const QString &text);
// Read side of the same rule: NULL (older rows) reads as an empty text.
QString textOf(const QVariant &value);

// The failure message zh/en with %1 the error text, or a log line while a CPatientDB::QuietErrors lives; kept
// instead while a holdErrors lives on the calling thread.
void showError(const char *zh, const char *en, const QString &errorText);
void showStdMessage(const char *zh, const char *en);

// A failure kept to be said later: zh/en are the literals given to showError or showStdMessage.
struct heldError
{
    const char *zh = nullptr;
    const char *en = nullptr;
    QString errorText;
    bool withText = true;   // from showError (errorText is %1); false from showStdMessage
};

// While one lives, the failures of its thread's statements go into *into instead of being said: a disk lane's
// connection, whose messages belong to the GUI thread. Nests; any thread.
class holdErrors
{
public:
    explicit holdErrors(std::vector<heldError> *into);
    ~holdErrors();
    holdErrors(const holdErrors &) = delete;
    holdErrors &operator=(const holdErrors &) = delete;

private:
    std::vector<heldError> *m_previous;
};

// Says the kept failures in their order, as showError and showStdMessage would have (GUI thread).
void showHeldErrors(const std::vector<heldError> &errors);
void logStatement(const QString &sql);
void logError(const QSqlError &error);

// Prepares and runs sql with values; logs the statement (placeholders only) and, on failure, the error.
bool runStatement(QSqlQuery &query, const QString &sql, const QVariantList &values, bool log = true);

// "x GLOB ?" on a column that may hold NULL in older rows: NULL is matched as an empty text.
QString globCondition(const QString &column);

} // namespace PatientDbSql
