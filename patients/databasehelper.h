// Thin wrapper of the SQLite C interface with a connection of its own (the base of CPatientDB).
#pragma once

#include <string>

struct sqlite3;
struct sqlite3_stmt;

class DataBaseHelper
{
public:
    // The whole result of getTable: the header row first, then the data rows, cols cells each.
    struct ResultTable
    {
        char **cells = nullptr;
        int rows = 0;   // data rows, the header row not counted
        int cols = 0;
    };

    DataBaseHelper();
    virtual ~DataBaseHelper();
    DataBaseHelper(const DataBaseHelper &) = delete;
    DataBaseHelper &operator=(const DataBaseHelper &) = delete;

    // Opens m_handle read-write (created when missing); false keeps the SQLite error text.
    virtual bool openDB(const char *path);
    virtual void closeDB();
    virtual bool execSQL(const char *sql);
    // Binds data as blob parameter 1 and steps once; true when the step reports done.
    virtual bool execBlobSQL(const char *sql, const void *data, int len);
    virtual bool getTable(const char *sql);
    virtual int getRowCount();
    virtual int getColCount();
    // Cell index counted over all rows, the header row included; empty outside the table.
    virtual std::string getCell(int index);
    // Cell (row, col) of the data rows; empty outside the table or for NULL.
    virtual std::string getValue(int row, int col);
    virtual void freeTable();
    // Prepares "SELECT columns FROM table [WHERE where]" into m_stmt.
    virtual bool selectData(const char *table, const char *columns, const char *where);
    // Steps m_stmt: column 0 of the next row as a blob (valid until the next step), null at the end.
    virtual const void *nextBlob(int *length = nullptr);
    virtual void finalizeStmt();

    std::string getLastError() const;
    void setLastError(const std::string &text);

protected:
    ResultTable *m_table = nullptr;
    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    std::string m_errorText;
};
