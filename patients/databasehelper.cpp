/*
 * Runs SQL on a SQLite handle of its own in three ways: statements without a result, a query whose
 * whole result is held as a table, and one prepared SELECT stepped row by row. At most one table
 * and one prepared SELECT exist at a time; the next getTable or selectData releases its
 * predecessor, and closing releases both before the handle. A failed call leaves its text in
 * m_errorText. Success does not clear it, so getLastError() means something only right after a
 * failure.
 */
#include "patients/databasehelper.h"

// Must stand before the include: the SQLCipher header declares its key functions only when this is
// defined.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace {
const std::size_t kMaxErrorText = 1023;
}

DataBaseHelper::DataBaseHelper() = default;

DataBaseHelper::~DataBaseHelper()
{
    // A virtual call in a destructor runs this class's own closeDB, not an override. It frees the
    // cells, leaving only the struct to delete.
    closeDB();
    delete m_table;
    m_table = nullptr;
}

bool DataBaseHelper::openDB(const char *path)
{
    closeDB();
    const int rc = sqlite3_open_v2(path ? path : "", &m_handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it carries the error text
        // and still has to be closed. Without one, the text comes from the result code.
        setLastError(m_handle ? sqlite3_errmsg(m_handle) : sqlite3_errstr(rc));
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
        return false;
    }
    return true;
}

void DataBaseHelper::closeDB()
{
    freeTable();
    finalizeStmt();
    if (m_handle) {
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
}

bool DataBaseHelper::execSQL(const char *sql)
{
    if (!m_handle || !sql) {
        setLastError("database not open");
        return false;
    }
    char *error = nullptr;
    const int rc = sqlite3_exec(m_handle, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        setLastError(error ? error : sqlite3_errmsg(m_handle));
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool DataBaseHelper::execBlobSQL(const char *sql, const void *data, int len)
{
    if (!m_handle || !sql) {
        setLastError("database not open");
        return false;
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_handle, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        setLastError(sqlite3_errmsg(m_handle));
        sqlite3_finalize(stmt);
        return false;
    }
    // SQLITE_TRANSIENT makes SQLite copy the data, so the caller's buffer need not outlive the
    // call.
    sqlite3_bind_blob(stmt, 1, data, len, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    // The text is read before sqlite3_finalize. A statement that yields a row ends here too,
    // because only SQLITE_DONE counts as success.
    if (rc != SQLITE_DONE)
        setLastError(sqlite3_errmsg(m_handle));
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

bool DataBaseHelper::getTable(const char *sql)
{
    // The struct is kept between calls and only emptied, so after a failure the counts read 0 and
    // the cells read as empty strings.
    if (m_table)
        freeTable();
    else
        m_table = new ResultTable;
    if (!m_handle || !sql) {
        setLastError("database not open");
        return false;
    }
    char *error = nullptr;
    const int rc = sqlite3_get_table(m_handle, sql, &m_table->cells, &m_table->rows, &m_table->cols, &error);
    if (rc != SQLITE_OK) {
        setLastError(error ? error : sqlite3_errmsg(m_handle));
        sqlite3_free(error);
        freeTable();
        return false;
    }
    return true;
}

int DataBaseHelper::getRowCount()
{
    return m_table ? m_table->rows : 0;
}

int DataBaseHelper::getColCount()
{
    return m_table ? m_table->cols : 0;
}

std::string DataBaseHelper::getCell(int index)
{
    if (!m_table || !m_table->cells || index < 0 || index >= (m_table->rows + 1) * m_table->cols)
        return std::string();
    const char *cell = m_table->cells[index];
    return cell ? std::string(cell) : std::string();
}

std::string DataBaseHelper::getValue(int row, int col)
{
    if (!m_table || row < 0 || col < 0 || row >= m_table->rows || col >= m_table->cols)
        return std::string();
    // Skips the header row. With 2 data rows and 3 columns, getValue(1, 2) reads cell (1 + 1) * 3
    // + 2 = 8, the last of the 9 cells.
    return getCell((row + 1) * m_table->cols + col);
}

void DataBaseHelper::freeTable()
{
    if (!m_table)
        return;
    if (m_table->cells)
        sqlite3_free_table(m_table->cells);
    m_table->cells = nullptr;
    m_table->rows = 0;
    m_table->cols = 0;
}

bool DataBaseHelper::selectData(const char *table, const char *columns, const char *where)
{
    finalizeStmt();
    if (!m_handle || !table || !columns) {
        setLastError("database not open");
        return false;
    }
    std::string sql = std::string("SELECT ") + columns + " FROM " + table;
    if (where)
        sql += std::string(" WHERE ") + where;
    if (sqlite3_prepare_v2(m_handle, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK) {
        setLastError(sqlite3_errmsg(m_handle));
        finalizeStmt();
        return false;
    }
    return true;
}

const void *DataBaseHelper::nextBlob(int *length)
{
    if (length)
        *length = 0;
    // Null also results without a statement, on a step error, and for a NULL or zero-length
    // column; the length is 0 in each case.
    if (!m_stmt || sqlite3_step(m_stmt) != SQLITE_ROW)
        return nullptr;
    // The blob is fetched before its size, since sqlite3_column_blob may convert the value and so
    // change its length.
    const void *blob = sqlite3_column_blob(m_stmt, 0);
    if (length)
        *length = sqlite3_column_bytes(m_stmt, 0);
    return blob;
}

void DataBaseHelper::finalizeStmt()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

std::string DataBaseHelper::getLastError() const
{
    return m_errorText;
}

void DataBaseHelper::setLastError(const std::string &text)
{
    // Keeps the first 1023 bytes; shorter text is stored whole.
    m_errorText = text.substr(0, kMaxErrorText);
}
