#include "app/AppDelegate.h"
#include "app/Log.h"

void AppDelegate::runFlow()
{
    Log::write(QStringLiteral("flow: not available yet"));
}
