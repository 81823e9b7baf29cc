#include "app/Accessibility.h"

#include "platform/Accessibility.h"
#include "platform/Services.h"
#include "platform/Workspace.h"

#include <QUrl>

namespace Accessibility {

void requestTrust()
{
    platform::Accessibility *ax = platform::services().accessibility;
    if (!ax || ax->isTrusted()) return;
    // A read through the system-wide element makes the system note that we ask; the value is
    // not needed.
    if (const platform::AXElementRef systemWide = ax->systemWide())
        (void)systemWide->attribute(QStringLiteral("AXFocusedApplication"));
    ax->requestTrust();
    if (platform::Workspace *workspace = platform::services().workspace)
        workspace->openURL(QUrl(settingsURL));
}

} // namespace Accessibility
