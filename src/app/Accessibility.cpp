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
    // not needed. Without accessibility that read can only fail, so it may not hold the main
    // thread: one short time-out bounds the whole look-up.
    if (const platform::AXElementRef systemWide = ax->systemWide()) {
        systemWide->setMessagingTimeout(trustProbeTimeout);
        (void)systemWide->attribute(QStringLiteral("AXFocusedApplication"));
    }
    ax->requestTrust();
    if (platform::Workspace *workspace = platform::services().workspace)
        workspace->openURL(QUrl(settingsURL));
}

} // namespace Accessibility
