/*
 * Provides a keep-alive that sends nothing and reports -1.
 */
#include "account/chttpops.h"

cHttpOps::cHttpOps(QObject *parent)
    : QObject(parent)
{
}

int cHttpOps::keepAlive(QString &errorText)
{
    errorText.clear();
    return -1;
}
