#pragma once
// Finding a Save/Open dialog in the front application through accessibility, and pointing
// it at a folder by driving its location field with synthetic keys.

#include "dialogjump/DialogTarget.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace DialogJump {

constexpr int maxDepth = 7;
constexpr int maxVisited = 400;
constexpr double messagingTimeout = 0.5;
constexpr int maxDumpLines = 600;

// Deadlines are in the platform clock's uptime seconds.
std::optional<DialogTarget> detect(const std::optional<platform::RunningApp> &app,
                                   std::optional<double> deadline);
// true: Save, false: Open, none: not a file dialog or the deadline passed.
std::optional<bool> inspect(const platform::AXElementRef &window, std::optional<double> deadline);

// Thin reads that never fail loudly.
platform::AXElementRef element(const platform::AXElementRef &e, const QString &attribute);
QList<platform::AXElementRef> children(const platform::AXElementRef &e);
std::optional<QString> string(const platform::AXElementRef &e, const QString &attribute);
// The nearest ancestor that is a sheet or a window.
platform::AXElementRef container(const platform::AXElementRef &e);

// The accessibility tree of an application's focused window, one line per element.
QStringList dump(qint32 pid);
// Why the application's front window is or is not a file dialog: its toolkit ("toolkit: GTK 4"),
// then per candidate window the evidence and the rule that decided ("why: ...").
QStringList explain(qint32 pid);

// Points the dialog at the folder. Returns at once; the work runs on a background queue, and
// `finished` (when given) runs on the main queue once it is over, whether it went there or not.
// Main thread only.
void jump(const DialogTarget &target, const QString &folder, std::function<void()> finished = {});
// Whether the jump into this dialog needs a keystroke that no synthetic key can deliver in this
// session (GTK 4's Open dialog where no keys can be sent): the jump would end at that keystroke.
// Blocking (an accessibility request); background queues.
bool needsUnsendableKey(const DialogTarget &target);

// Replaces the test whether a window of this application is the key window and visible
// (empty: the application's own windows). Main thread only.
using KeyWindowTest = std::function<bool()>;
void setKeyWindowTest(KeyWindowTest test);

} // namespace DialogJump
