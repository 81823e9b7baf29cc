#pragma once
// Reads the activity log of the test run: start() empties it, lines() gives the messages
// written since (without their time stamps).

#include <QStringList>

namespace fakes {

struct LogCapture
{
    void start();
    QStringList lines() const;
};

} // namespace fakes
