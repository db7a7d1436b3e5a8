// For tests that compare with today's date: run them away from a date change.
#pragma once

#include <QTime>
#include <QtTest>

// When midnight is less than windowMs away, waits until it has passed, so that a test shorter than that
// sees one date from start to end, whatever the time of day it runs at.
inline void awayFromMidnight(int windowMs = 5000)
{
    const int left = QTime::currentTime().msecsTo(QTime(23, 59, 59, 999)) + 1;
    if (left >= 0 && left < windowMs)
        QTest::qWait(left + 50);
}
