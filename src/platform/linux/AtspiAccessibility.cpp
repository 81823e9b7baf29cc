#include "platform/linux/AtspiAccessibility.h"

#include "platform/linux/AtspiButtonNames.h"
#include "platform/linux/AtspiReplies.h"
#include "platform/linux/AtspiToolkit.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

// How AT-SPI answers the product's attributes
// ------------------------------------------
// Requests go to the accessibility bus (org.a11y.Bus.GetAddress on the session bus, or
// AT_SPI_BUS_ADDRESS) on a private QtDBus connection; each one carries the messaging timeout
// of the element it is made on, and elements found through an element inherit its timeout.
// Anything that fails, times out or is missing reads as absent. Reading an element's children
// also fetches, in one burst of requests, the children's states and roles and the first
// children's names, ids and child lists: a walk then costs about one round trip per element.
//
//   AXRole        GetRole, by the role table in roleName(). DIALOG, ALERT and top-level
//                 FRAME, WINDOW and FILE_CHOOSER → "AXWindow" (X11 has no sheets: every dialog
//                 is a window of its own); the same roles on inner panes → "AXGroup".
//   AXSubrole     "AXStandardWindow" / "AXDialog" for windows, "AXSecureTextField" for
//                 PASSWORD_TEXT, "AXSearchField" for an entry whose toolkit marks it a search
//                 box (attribute xml-roles=searchbox), "AXTabButton" for PAGE_TAB.
//   AXIdentifier  the AccessibleId property. Toolkits without ids (GTK 3, GTK 4, Qt before 6.8)
//                 still say "this is a file chooser" by the FILE_CHOOSER role, or in GTK 4 by a
//                 FILLER named "GtkFileChooserWidget" (AtspiToolkit.h); such an element
//                 reads as "open-panel", the panel identifier, so the classifier weighs it as
//                 the panel it is. Save or Open is still decided by the classifier's own
//                 evidence (name field, confirm title, plain text field).
//   AXTitle       Name (GTK 3 and Qt strip mnemonics: "_Cancel" reads "Cancel"; GTK 4's
//                 "_Save Save" on a button reads "Save").
//   AXDescription Description.
//   AXChildren    GetChildren, keeping only children in state SHOWING (GTK 4, which sets
//                 SHOWING on nothing inside a dialog: VISIBLE): hidden widgets are absent, as
//                 they are from the product's view of a window.
//   AXParent      Parent; the application root is the application element; null is absent.
//   AXFocusedWindow   (application) the top-level child in state ACTIVE; when none is (GTK 4),
//                     the window manager's active window (_NET_ACTIVE_WINDOW) if it is this
//                     application's (_NET_WM_PID), matched to a top-level by title and size.
//   AXMainWindow      (application) the active top-level when it is a FRAME/WINDOW, else the
//                     window manager's active one, else the first showing FRAME/WINDOW, else
//                     the active or first showing top-level.
//   AXFocusedUIElement (application, window) the element in state FOCUSED, searched breadth
//                 first through showing elements of the focused window (inside elements that
//                 manage their descendants, such as tables, the table itself stands in). A
//                 focused non-editable COMBO_BOX around an editable text (KDE's "Name:") reads
//                 as that text.
//   AXFocusedApplication (system-wide) the application owning the active top-level.
//   AXDefaultButton (window) the showing PUSH_BUTTON in state IS_DEFAULT (GTK 4 marks none).
//   AXCancelButton  (window) the showing PUSH_BUTTON named as the toolkit's Cancel, mnemonic
//                 removed, in English or the toolkit's translation (AtspiButtonNames.h):
//                 AT-SPI itself does not say which button cancels.
//   AXDocument    Document.GetAttributeValue("DocURL") of the window, when a toolkit sets it.
//   AXMenuBar     (application) the MENU_BAR within the main window (searched breadth first).
//                 Below it: bar items ("AXMenuBarItem", a MENU or MENU_ITEM whose parent is
//                 the bar), each holding one "AXMenu" whose children are the items. GTK shows
//                 bar item and menu as one MENU object; the bridge adds the menu level. Items of
//                 closed menus count when VISIBLE (they are not SHOWING until the menu opens).
//   AXMenuItemCmdChar, AXMenuItemCmdModifiers  the shortcut part of Action.GetKeyBinding(0)
//                 ("<Control><Shift>c" or "Ctrl+Shift+C"): the key upper-cased, and the
//                 product's modifier bits, Ctrl standing for Command: 1 Shift, 2 Alt/Option,
//                 4 Super/Control, 8 no Command.
//   AXValue       Text.GetText(0, -1), or GetText(0, CharacterCount) when that is empty and
//                 the count is not (GTK 4); for elements without text, Value.CurrentValue.
//   setAttribute("AXValue") EditableText.SetTextContents.
//   performAction("AXPress") Action.DoAction of the action named click/press/activate/
//                 toggle/jump, else of the first action. Any other name that does not begin
//                 with "AX" is the toolkit's own action of that name ("show_location",
//                 "activate"); false when the element has none.
//   equality      same bus name and object path.

namespace platform {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
constexpr int defaultTimeoutMs = 2000;

using namespace atspi; // the role and state numbers, the replies' shapes

std::optional<Ref> refOf(const QVariant &v)
{
    if (!v.canConvert<QDBusArgument>()) return std::nullopt;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentType() != QDBusArgument::StructureType) return std::nullopt;
    QString bus;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> bus >> path;
    arg.endStructure();
    return Ref{bus, path.path()};
}

} // namespace

struct AtspiAccessibility::Impl
{
    std::mutex mutex;
    std::optional<QDBusConnection> bus;
    QHash<QString, qint32> pids; // unique bus name → process, stable for a connection's life
    QSet<QString> withoutAccessibleId;       // applications whose adaptor has no AccessibleId
    QHash<QString, atspi::Toolkit> toolkits; // unique bus name → toolkit of its tree
    std::function<std::optional<atspi::ActiveWindow>()> activeWindow;
    int generation = 0;

    // The toolkit behind an application's tree, read once per application.
    atspi::Toolkit toolkitOf(const QString &busName, int timeoutMs)
    {
        {
            std::lock_guard lock(mutex);
            if (auto it = toolkits.constFind(busName); it != toolkits.constEnd()) return *it;
        }
        QList<QDBusMessage> messages;
        for (const char *property : {"ToolkitName", "Version"}) {
            QDBusMessage m = QDBusMessage::createMethodCall(busName, kRootPath, kProperties,
                                                            QStringLiteral("Get"));
            m.setArguments(
                {QStringLiteral("org.a11y.atspi.Application"), QString::fromLatin1(property)});
            messages.append(m);
        }
        const QList<QDBusMessage> replies = callAll(messages, timeoutMs);
        const auto text = [](const QDBusMessage &r) {
            return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty()
                       ? r.arguments().at(0).value<QDBusVariant>().variant().toString()
                       : QString();
        };
        if (replies.size() < 2 || replies.at(0).type() != QDBusMessage::ReplyMessage)
            return atspi::Toolkit::unknown; // asked again next time
        const atspi::Toolkit toolkit = atspi::toolkitFrom(text(replies.at(0)), text(replies.at(1)));
        std::lock_guard lock(mutex);
        toolkits.insert(busName, toolkit);
        return toolkit;
    }

    bool answersAccessibleId(const QString &busName)
    {
        std::lock_guard lock(mutex);
        return !withoutAccessibleId.contains(busName);
    }
    // Adaptors older than the property answer every read of it with an error: ask them no more.
    void noteAccessibleIdError(const QString &busName, const QDBusMessage &error)
    {
        const QString name = error.errorName();
        // Qt before 6.8 answers UnknownInterface for any property it does not know.
        if (name == QLatin1String("org.freedesktop.DBus.Error.UnknownProperty") ||
            name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
            name == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs") ||
            name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
            name == QLatin1String("org.freedesktop.DBus.Error.NotSupported")) {
            std::lock_guard lock(mutex);
            withoutAccessibleId.insert(busName);
        }
    }

    static QDBusMessage statusCall(const QString &method, const QVariantList &args)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), kProperties, method);
        m.setArguments(args);
        return QDBusConnection::sessionBus().call(m, QDBus::Block, 1000);
    }

    std::optional<QDBusConnection> connection()
    {
        std::lock_guard lock(mutex);
        if (bus && bus->isConnected()) return bus;
        QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
        if (address.isEmpty()) {
            const QDBusMessage m = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
            const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 1500);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                address = reply.arguments().at(0).toString();
        }
        if (address.isEmpty()) return std::nullopt;
        const QString name = QStringLiteral("kestrin-a11y-%1").arg(++generation);
        QDBusConnection c = QDBusConnection::connectToBus(address, name);
        if (!c.isConnected()) {
            QDBusConnection::disconnectFromBus(name);
            return std::nullopt;
        }
        bus = c;
        pids.clear();
        toolkits.clear();
        return bus;
    }

    QDBusMessage call(const Ref &ref, const QString &interface, const QString &method,
                      const QVariantList &args, int timeoutMs)
    {
        const auto c = connection();
        if (!c) return {};
        QDBusMessage m = QDBusMessage::createMethodCall(ref.bus, ref.path, interface, method);
        m.setArguments(args);
        return c->call(m, QDBus::Block, timeoutMs);
    }

    // Starts several requests at once and waits for all; one slow application costs one
    // timeout, not one per request.
    QList<QDBusMessage> callAll(const QList<QDBusMessage> &messages, int timeoutMs)
    {
        QList<QDBusMessage> replies;
        const auto c = connection();
        if (!c) {
            for (qsizetype i = 0; i < messages.size(); ++i)
                replies.append(QDBusMessage());
            return replies;
        }
        QList<QDBusPendingCall> pending;
        for (const QDBusMessage &m : messages)
            pending.append(c->asyncCall(m, timeoutMs));
        for (QDBusPendingCall &p : pending) {
            p.waitForFinished();
            replies.append(p.reply());
        }
        return replies;
    }

    std::optional<qint32> pidOf(const QString &busName, int timeoutMs)
    {
        {
            std::lock_guard lock(mutex);
            if (auto it = pids.constFind(busName); it != pids.constEnd()) return *it;
        }
        const QDBusMessage reply =
            call({QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                 QStringLiteral("org.freedesktop.DBus"),
                 QStringLiteral("GetConnectionUnixProcessID"), {busName}, timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        const qint32 pid = qint32(reply.arguments().at(0).toUInt());
        std::lock_guard lock(mutex);
        pids.insert(busName, pid);
        return pid;
    }

    QList<Ref> applications(int timeoutMs)
    {
        const QDBusMessage reply =
            call({kRegistry, kRootPath}, kAccessible, QStringLiteral("GetChildren"), {}, timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return refList(reply.arguments().at(0));
    }
};

namespace {

class AtspiElement final : public AXElement, public std::enable_shared_from_this<AtspiElement>
{
public:
    // menuOf: the menu of a menu-bar item whose toolkit shows item and menu as one object
    // (GTK); it stands for the same object one level down.
    enum class Kind { object, application, systemWide, menuOf };

    AtspiElement(std::shared_ptr<AtspiAccessibility::Impl> impl, Ref ref, Kind kind, int timeoutMs)
        : m_impl(std::move(impl)), m_ref(std::move(ref)), m_kind(kind), m_timeoutMs(timeoutMs)
    {
        if (kind == Kind::application) m_role = roleApplication;
    }

    void setMessagingTimeout(double seconds) override
    {
        m_timeoutMs = seconds > 0 ? qMax(1, int(seconds * 1000.0 + 0.5)) : defaultTimeoutMs;
    }

    bool isEqual(const AXElement &other) const override
    {
        const auto *o = dynamic_cast<const AtspiElement *>(&other);
        return o && o->m_kind == m_kind && o->m_ref.bus == m_ref.bus && o->m_ref.path == m_ref.path;
    }

    AXValue attribute(const QString &name) const override;
    bool setAttribute(const QString &name, const QString &value) override;
    bool performAction(const QString &action) override;

    const Ref &ref() const { return m_ref; }

private:
    int timeout() const { return m_timeoutMs.load(); }
    atspi::Toolkit toolkit() const { return m_impl->toolkitOf(m_ref.bus, timeout()); }
    bool shown(quint64 states) const { return atspi::isShown(toolkit(), states); }
    QDBusMessage call(const QString &interface, const QString &method,
                      const QVariantList &args = {}) const
    {
        return m_impl->call(m_ref, interface, method, args, timeout());
    }
    std::optional<QVariant> property(const QString &interface, const QString &name) const
    {
        const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {interface, name});
        if (!ok(reply)) return std::nullopt;
        return reply.arguments().at(0).value<QDBusVariant>().variant();
    }
    std::shared_ptr<AtspiElement> make(const Ref &ref) const
    {
        if (ref.isNull()) return nullptr;
        const Kind kind = ref.path == kRootPath ? Kind::application : Kind::object;
        return std::make_shared<AtspiElement>(m_impl, ref, kind, timeout());
    }
    std::optional<QString> text(const QString &interface, const QString &name) const
    {
        const auto v = property(interface, name);
        if (!v || !v->canConvert<QString>()) return std::nullopt;
        return v->toString();
    }

    std::optional<QString> title() const
    {
        {
            std::lock_guard lock(m_factsMutex);
            if (m_name) return m_name;
        }
        auto t = text(kAccessible, QStringLiteral("Name"));
        std::lock_guard lock(m_factsMutex);
        if (t) m_name = t;
        return t;
    }
    std::optional<QString> accessibleId() const
    {
        {
            std::lock_guard lock(m_factsMutex);
            if (m_id) return *m_id;
        }
        if (!m_impl->answersAccessibleId(m_ref.bus)) return std::nullopt;
        const QDBusMessage reply =
            call(kProperties, QStringLiteral("Get"), {kAccessible, QStringLiteral("AccessibleId")});
        std::optional<QString> id;
        if (ok(reply))
            id = reply.arguments().at(0).value<QDBusVariant>().variant().toString();
        else if (reply.type() == QDBusMessage::ErrorMessage)
            m_impl->noteAccessibleIdError(m_ref.bus, reply);
        std::lock_guard lock(m_factsMutex);
        m_id = id;
        return id;
    }
    std::optional<uint> role() const
    {
        const int cached = m_role.load();
        if (cached >= 0) return uint(cached);
        const QDBusMessage reply = call(kAccessible, QStringLiteral("GetRole"));
        if (!ok(reply)) return std::nullopt;
        const uint r = reply.arguments().at(0).toUInt();
        m_role = int(r);
        return r;
    }
    std::optional<quint64> state() const
    {
        const QDBusMessage reply = call(kAccessible, QStringLiteral("GetState"));
        if (!ok(reply)) return std::nullopt;
        return stateMask(reply.arguments().at(0));
    }
    bool isMenuBarItem() const
    {
        const auto parent = property(kAccessible, QStringLiteral("Parent"));
        const auto p = parent ? refOf(*parent) : std::nullopt;
        if (!p || p->isNull()) return false;
        const QDBusMessage reply =
            m_impl->call(*p, kAccessible, QStringLiteral("GetRole"), {}, timeout());
        return ok(reply) && reply.arguments().at(0).toUInt() == roleMenuBar;
    }
    bool isTopLevel() const
    {
        const auto parent = property(kAccessible, QStringLiteral("Parent"));
        const auto p = parent ? refOf(*parent) : std::nullopt;
        return p && p->path == kRootPath;
    }
    QList<Ref> childRefs() const
    {
        {
            // Fetched ahead with this element's facts: used once, then asked afresh.
            std::lock_guard lock(m_factsMutex);
            if (m_childRefs) {
                QList<Ref> refs = std::move(*m_childRefs);
                m_childRefs.reset();
                return refs;
            }
        }
        const QDBusMessage reply = call(kAccessible, QStringLiteral("GetChildren"));
        if (ok(reply)) return refList(reply.arguments().at(0));
        // Older adaptors: by index.
        QList<Ref> out;
        const auto count = property(kAccessible, QStringLiteral("ChildCount"));
        const int n = count ? qMin(count->toInt(), 2000) : 0;
        for (int i = 0; i < n; ++i) {
            const QDBusMessage r = call(kAccessible, QStringLiteral("GetChildAtIndex"), {i});
            if (ok(r))
                if (auto ref = refOf(r.arguments().at(0))) out.append(*ref);
        }
        return out;
    }
    struct Child
    {
        std::shared_ptr<AtspiElement> element;
        quint64 state = 0;
        uint role = 0;
    };
    // The elements made from one burst of requests. The first of them whose children are read
    // fetches the facts of the others' children in the same burst (their child lists came with
    // them): a breadth-first walk then costs about one round trip per level of the tree instead
    // of one per element, which is what a loaded machine or a slow toolkit makes expensive.
    struct Level
    {
        std::mutex mutex;
        std::vector<std::weak_ptr<AtspiElement>> members;
    };
    // How many children one such burst fetches ahead at most: a wide level's later elements,
    // which a bounded walk may never reach, fetch their own.
    static constexpr qsizetype levelBudget = 512;
    // Requests for the facts of each child, sent together. Only the first children get their
    // name and id ahead: a walk reads few of a huge list's rows.
    static constexpr qsizetype prefetchedChildren = 64;
    QList<QDBusMessage> childFactRequests(const QList<Ref> &refs, bool withNames, bool ids) const
    {
        QList<QDBusMessage> messages;
        for (qsizetype i = 0; i < refs.size(); ++i) {
            const Ref &r = refs.at(i);
            messages.append(QDBusMessage::createMethodCall(r.bus, r.path, kAccessible,
                                                           QStringLiteral("GetState")));
            messages.append(QDBusMessage::createMethodCall(r.bus, r.path, kAccessible,
                                                           QStringLiteral("GetRole")));
            if (withNames && i < prefetchedChildren) {
                QDBusMessage name = QDBusMessage::createMethodCall(r.bus, r.path, kProperties,
                                                                   QStringLiteral("Get"));
                name.setArguments({kAccessible, QStringLiteral("Name")});
                messages.append(name);
                if (ids) {
                    QDBusMessage id = QDBusMessage::createMethodCall(r.bus, r.path, kProperties,
                                                                     QStringLiteral("Get"));
                    id.setArguments({kAccessible, QStringLiteral("AccessibleId")});
                    messages.append(id);
                }
                messages.append(QDBusMessage::createMethodCall(r.bus, r.path, kAccessible,
                                                               QStringLiteral("GetChildren")));
            }
        }
        return messages;
    }
    // Turns the replies of childFactRequests into elements with their facts filled in.
    QList<Child> childrenFrom(const QList<Ref> &refs, const QList<QDBusMessage> &replies,
                              bool withNames, bool ids,
                              std::shared_ptr<Level> level = nullptr) const
    {
        QList<Child> out;
        if (withNames && !level) level = std::make_shared<Level>();
        qsizetype at = 0;
        for (qsizetype i = 0; i < refs.size(); ++i) {
            const QDBusMessage &s = replies.at(at++);
            const QDBusMessage &r = replies.at(at++);
            const QDBusMessage *name = nullptr, *id = nullptr, *kids = nullptr;
            if (withNames && i < prefetchedChildren) {
                name = &replies.at(at++);
                if (ids) id = &replies.at(at++);
                kids = &replies.at(at++);
            }
            if (!ok(s)) continue;
            auto e = make(refs.at(i));
            if (!e) continue;
            Child c{e, stateMask(s.arguments().at(0)), ok(r) ? r.arguments().at(0).toUInt() : 0};
            if (ok(r)) e->m_role = int(c.role);
            if (name && ok(*name))
                e->m_name = name->arguments().at(0).value<QDBusVariant>().variant().toString();
            if (kids && ok(*kids)) {
                e->m_childRefs = refList(kids->arguments().at(0));
                e->m_level = level;
            }
            if (id) {
                if (ok(*id))
                    e->m_id = std::optional<QString>(
                        id->arguments().at(0).value<QDBusVariant>().variant().toString());
                else if (id->type() == QDBusMessage::ErrorMessage) {
                    e->m_id = std::optional<QString>();
                    m_impl->noteAccessibleIdError(m_ref.bus, *id);
                }
            }
            out.append(c);
        }
        if (level) {
            std::lock_guard lock(level->mutex);
            for (const Child &c : out)
                if (c.element->m_level) level->members.push_back(c.element);
        }
        return out;
    }
    // The children with their states and roles (and the first ones' names), fetched together.
    QList<Child> childrenWithState(bool withNames = true) const
    {
        {
            std::lock_guard lock(m_factsMutex);
            if (m_childFacts) {
                QList<Child> facts = std::move(*m_childFacts);
                m_childFacts.reset();
                return facts;
            }
        }
        if (withNames && m_level)
            if (auto facts = childrenWithLevel()) return *facts;
        const QList<Ref> refs = childRefs();
        const bool ids = withNames && m_impl->answersAccessibleId(m_ref.bus);
        return childrenFrom(refs,
                            m_impl->callAll(childFactRequests(refs, withNames, ids), timeout()),
                            withNames, ids);
    }
    // This element's children, fetched in one burst with those of the other elements of its
    // level whose child lists are known; none when this one's list is not known.
    std::optional<QList<Child>> childrenWithLevel() const
    {
        const std::shared_ptr<Level> level = m_level;
        std::vector<std::shared_ptr<const AtspiElement>> batch;
        QList<QList<Ref>> refs;
        {
            std::lock_guard levelLock(level->mutex);
            qsizetype total = 0;
            const auto take = [&](const std::shared_ptr<const AtspiElement> &e, bool always) {
                std::lock_guard lock(e->m_factsMutex);
                if (!e->m_childRefs || e->m_childFacts) return false;
                if (!always && total + e->m_childRefs->size() > levelBudget) return false;
                total += e->m_childRefs->size();
                refs.append(std::move(*e->m_childRefs));
                e->m_childRefs.reset();
                batch.push_back(e);
                return true;
            };
            if (!take(shared_from_this(), true)) return std::nullopt;
            for (const auto &weak : level->members)
                if (const auto e = weak.lock(); e && e.get() != this) take(e, false);
        }
        QList<QDBusMessage> messages;
        QList<qsizetype> counts;
        std::vector<bool> ids;
        for (size_t i = 0; i < batch.size(); ++i) {
            ids.push_back(m_impl->answersAccessibleId(batch[i]->m_ref.bus));
            const QList<QDBusMessage> some = batch[i]->childFactRequests(refs.at(i), true, ids[i]);
            counts.append(some.size());
            messages.append(some);
        }
        const QList<QDBusMessage> replies = m_impl->callAll(messages, timeout());
        const auto next = std::make_shared<Level>();
        QList<Child> own;
        qsizetype at = 0;
        for (size_t i = 0; i < batch.size(); ++i) {
            QList<Child> facts = batch[i]->childrenFrom(refs.at(i), replies.mid(at, counts.at(i)),
                                                        true, ids[i], next);
            at += counts.at(i);
            if (i == 0) {
                own = std::move(facts);
                continue;
            }
            std::lock_guard lock(batch[i]->m_factsMutex);
            batch[i]->m_childFacts = std::move(facts);
        }
        return own;
    }
    // Breadth first through showing elements below this one, one level at a time: the
    // requests of a level go out together, so a deep tree costs a few round trips per level.
    std::shared_ptr<AtspiElement>
    find(const std::function<bool(uint role, quint64 state, const AtspiElement &element)> &match,
         int limit) const
    {
        QList<Child> level = childrenWithState(false);
        int visited = 0;
        while (!level.isEmpty() && visited < limit) {
            QList<std::shared_ptr<AtspiElement>> expand;
            for (const Child &c : level) {
                if (visited++ >= limit) break;
                if (!shown(c.state)) continue;
                if (match(c.role, c.state, *c.element)) return c.element;
                if (!hasState(c.state, stateManagesDescendants)) expand.append(c.element);
            }
            if (visited >= limit) break;
            QList<QDBusMessage> childLists;
            for (const auto &e : expand)
                childLists.append(QDBusMessage::createMethodCall(
                    e->m_ref.bus, e->m_ref.path, kAccessible, QStringLiteral("GetChildren")));
            const QList<QDBusMessage> lists = m_impl->callAll(childLists, timeout());
            QList<Ref> refs;
            for (qsizetype i = 0; i < lists.size(); ++i) {
                if (!ok(lists.at(i))) continue;
                refs.append(refList(lists.at(i).arguments().at(0)));
            }
            level = childrenFrom(refs,
                                 m_impl->callAll(childFactRequests(refs, false, false), timeout()),
                                 false, false);
        }
        return nullptr;
    }

    // The window's default button (the showing PUSH_BUTTON in state IS_DEFAULT) or its Cancel
    // button (known by its name only: the toolkit's Cancel, mnemonic removed). Both come from
    // one walk, as a dialog is asked for both at once: the other one waits for its question,
    // once, and a second question walks again.
    std::shared_ptr<AtspiElement> button(bool isDefault) const
    {
        {
            std::lock_guard lock(m_factsMutex);
            auto &waiting = isDefault ? m_defaultButton : m_cancelButton;
            if (waiting) {
                auto e = std::move(*waiting);
                waiting.reset();
                return e;
            }
        }
        // GTK 4 marks no button IS_DEFAULT: a walk for one would read the whole tree for nothing.
        const bool marksDefault = toolkit() != atspi::Toolkit::gtk4;
        if (isDefault && !marksDefault) return nullptr;
        std::shared_ptr<AtspiElement> defaultButton, cancelButton;
        find(
            [&](uint r, quint64 s, const AtspiElement &e) {
                if (r != rolePushButton) return false;
                const auto self = [&] {
                    return std::const_pointer_cast<AtspiElement>(e.shared_from_this());
                };
                if (marksDefault && !defaultButton && hasState(s, stateIsDefault))
                    defaultButton = self();
                if (!cancelButton && atspi::isCancelName(e.title().value_or(QString())))
                    cancelButton = self();
                return (defaultButton || !marksDefault) && cancelButton;
            },
            1500);
        std::lock_guard lock(m_factsMutex);
        if (isDefault)
            m_cancelButton = cancelButton;
        else
            m_defaultButton = defaultButton;
        return isDefault ? defaultButton : cancelButton;
    }

    QList<Child> topLevels() const { return childrenWithState(); }
    std::shared_ptr<AtspiElement> focusedWindow() const
    {
        const QList<Child> all = topLevels();
        for (const Child &c : all)
            if (hasState(c.state, stateActive)) return c.element;
        return activeByWindowManager(all);
    }
    // Toolkits that mark no top-level ACTIVE (GTK 4): the window manager's active window, when
    // it belongs to this application, matched to a top-level by title and size.
    std::shared_ptr<AtspiElement> activeByWindowManager(const QList<Child> &all) const
    {
        if (m_kind != Kind::application || all.isEmpty() || !m_impl->activeWindow) return nullptr;
        const auto active = m_impl->activeWindow();
        if (!active || active->pid <= 0 || m_impl->pidOf(m_ref.bus, timeout()) != active->pid)
            return nullptr;
        QList<atspi::TopLevel> facts;
        QList<QDBusMessage> extents;
        for (const Child &c : all) {
            facts.append({c.role, c.state, c.element->title().value_or(QString())});
            QDBusMessage m = QDBusMessage::createMethodCall(
                c.element->m_ref.bus, c.element->m_ref.path,
                QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"));
            m.setArguments({0u});
            extents.append(m);
        }
        const QList<QDBusMessage> replies = m_impl->callAll(extents, timeout());
        for (qsizetype i = 0; i < replies.size() && i < facts.size(); ++i) {
            if (!ok(replies.at(i))) continue;
            const QDBusArgument arg = replies.at(i).arguments().at(0).value<QDBusArgument>();
            int x = 0, y = 0, w = -1, h = -1;
            arg.beginStructure();
            arg >> x >> y >> w >> h;
            arg.endStructure();
            facts[i].width = w;
            facts[i].height = h;
        }
        const auto index = atspi::pickActive(facts, *active, toolkit());
        return index ? all.at(*index).element : nullptr;
    }
    std::shared_ptr<AtspiElement> mainWindow() const
    {
        const QList<Child> all = topLevels();
        auto isFrame = [](uint r) { return r == roleFrame || r == roleWindow; };
        for (const Child &c : all)
            if (hasState(c.state, stateActive) && isFrame(c.role)) return c.element;
        if (auto active = activeByWindowManager(all)) return active;
        for (const Child &c : all)
            if (shown(c.state) && isFrame(c.role)) return c.element;
        for (const Child &c : all)
            if (hasState(c.state, stateActive)) return c.element;
        for (const Child &c : all)
            if (shown(c.state)) return c.element;
        return nullptr;
    }
    AXValue focusedElement() const
    {
        std::shared_ptr<const AtspiElement> scope = shared_from_this();
        if (m_kind == Kind::application) {
            scope = focusedWindow();
            if (!scope) return {};
        }
        if (const auto s = scope->state(); s && hasState(*s, stateFocused))
            return AXElementRef(std::const_pointer_cast<AtspiElement>(scope)->textPart(*s));
        quint64 focusedState = 0;
        if (auto e = scope->find(
                [&](uint, quint64 s, const AtspiElement &) {
                    focusedState = s;
                    return hasState(s, stateFocused);
                },
                3000))
            return AXElementRef(e->textPart(focusedState));
        return {};
    }
    // The element that takes the text when this focused one is a composite widget around it.
    std::shared_ptr<AtspiElement> textPart(quint64 states)
    {
        const auto r = role();
        if (!r || *r != roleComboBox || hasState(states, stateEditable))
            return shared_from_this();
        const QList<Child> kids = childrenWithState(false);
        QList<atspi::Part> parts;
        for (const Child &c : kids)
            parts.append({c.role, c.state});
        const auto index = atspi::textPartOf(*r, states, parts);
        return index ? kids.at(*index).element : shared_from_this();
    }

    QString roleName(uint r) const;
    std::optional<QString> subroleName(uint r) const;

    std::shared_ptr<AtspiAccessibility::Impl> m_impl;
    Ref m_ref;
    Kind m_kind;
    std::atomic<int> m_timeoutMs;
    mutable std::atomic<int> m_role{-1};
    // Name and AccessibleId as fetched together with the element's parent's children; an
    // element lives for one walk or one jump, so they do not go stale in use.
    mutable std::mutex m_factsMutex;
    mutable std::optional<QString> m_name;
    mutable std::optional<std::optional<QString>> m_id; // known: the id, or known absent
    mutable std::optional<QList<Ref>> m_childRefs;
    // The level this element was made in, and its children when an element of that level
    // fetched them ahead (used once, as the child list).
    mutable std::shared_ptr<Level> m_level;
    mutable std::optional<QList<Child>> m_childFacts;
    // The button the last walk for the other one found (none: found absent), until asked for.
    mutable std::optional<std::shared_ptr<AtspiElement>> m_defaultButton, m_cancelButton;
};

QString AtspiElement::roleName(uint r) const
{
    // Only the facts the role's mapping depends on are asked for.
    RoleFacts facts;
    if (r == roleFrame || r == roleWindow || r == roleFileChooser) facts.topLevel = isTopLevel();
    if (r == roleText || r == roleEntry || r == roleComboBox) facts.states = state().value_or(0);
    if (r == roleMenu || r == roleMenuItem) facts.menuBarItem = isMenuBarItem();
    return axRole(r, facts);
}

std::optional<QString> AtspiElement::subroleName(uint r) const
{
    switch (r) {
    case roleFrame:
    case roleWindow:
        if (isTopLevel()) return QStringLiteral("AXStandardWindow");
        return std::nullopt;
    case roleDialog:
    case roleAlert:
        return QStringLiteral("AXDialog");
    case roleFileChooser:
        if (isTopLevel()) return QStringLiteral("AXDialog");
        return std::nullopt;
    case rolePasswordText:
        return QStringLiteral("AXSecureTextField");
    case rolePageTab:
        return QStringLiteral("AXTabButton");
    case roleText:
    case roleEntry: {
        const QDBusMessage reply = call(kAccessible, QStringLiteral("GetAttributes"));
        if (ok(reply)) {
            const auto attrs = qdbus_cast<QMap<QString, QString>>(reply.arguments().at(0));
            if (attrs.value(QStringLiteral("xml-roles"))
                    .split(QLatin1Char(' '))
                    .contains(QStringLiteral("searchbox")))
                return QStringLiteral("AXSearchField");
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

AXValue AtspiElement::attribute(const QString &name) const
{
    if (m_kind == Kind::systemWide) {
        if (name == QLatin1String("AXRole")) return QStringLiteral("AXSystemWide");
        if (name == QLatin1String("AXFocusedApplication") ||
            name == QLatin1String("AXFocusedUIElement")) {
            // The element's timeout bounds the whole look-up, not each application's answer:
            // with many registered applications (or none answering) it would add up.
            const QDeadlineTimer deadline(timeout());
            for (const Ref &app : m_impl->applications(timeout())) {
                const int left = int(deadline.remainingTime());
                if (left <= 0) break;
                auto e = std::make_shared<AtspiElement>(m_impl, app, Kind::application, left);
                if (e->focusedWindow())
                    return name == QLatin1String("AXFocusedApplication") ? AXValue(AXElementRef(e))
                                                                         : e->focusedElement();
            }
        }
        return {};
    }

    if (m_kind == Kind::menuOf) {
        if (name == QLatin1String("AXRole")) return QStringLiteral("AXMenu");
        if (name == QLatin1String("AXParent"))
            return AXElementRef(
                std::make_shared<AtspiElement>(m_impl, m_ref, Kind::object, timeout()));
        if (name != QLatin1String("AXChildren") && name != QLatin1String("AXTitle")) return {};
    }
    if (name == QLatin1String("AXRole")) {
        const auto r = role();
        return r ? AXValue(roleName(*r)) : AXValue();
    }
    if (name == QLatin1String("AXSubrole")) {
        const auto r = role();
        const auto sub = r ? subroleName(*r) : std::nullopt;
        return sub ? AXValue(*sub) : AXValue();
    }
    if (name == QLatin1String("AXIdentifier")) {
        const auto id = accessibleId();
        if (id && !id->isEmpty()) return *id;
        const auto r = role();
        if (!r) return {};
        const auto implied = atspi::impliedIdentifier(
            toolkit(), *r, *r == roleFiller ? title().value_or(QString()) : QString());
        return implied ? AXValue(*implied) : AXValue();
    }
    if (name == QLatin1String("AXTitle") || name == QLatin1String("AXDescription")) {
        auto t = name == QLatin1String("AXTitle")
                     ? title()
                     : text(kAccessible, QStringLiteral("Description"));
        if (t && name == QLatin1String("AXTitle"))
            if (const auto r = role()) t = atspi::titleFrom(toolkit(), *r, *t);
        return t && !t->isEmpty() ? AXValue(*t) : AXValue();
    }
    if (name == QLatin1String("AXChildren")) {
        // A GTK menu-bar item is also its menu: the menu is one level down, as the product
        // expects (bar → bar item → menu → items).
        if (m_kind == Kind::object && role() == uint(roleMenu) && isMenuBarItem())
            return QList<AXElementRef>{
                std::make_shared<AtspiElement>(m_impl, m_ref, Kind::menuOf, timeout())};
        // Closed menus are not showing, yet their items are there to be read and pressed.
        const auto r = role();
        const bool menu =
            m_kind == Kind::menuOf || (r && (*r == roleMenuBar || *r == roleMenu ||
                                             *r == rolePopupMenu || *r == roleMenuItem));
        QList<AXElementRef> out;
        for (const Child &c : childrenWithState())
            if (menu ? hasState(c.state, stateVisible) : shown(c.state)) out.append(c.element);
        return out;
    }
    if (name == QLatin1String("AXParent")) {
        if (m_kind == Kind::application) return {};
        const auto parent = property(kAccessible, QStringLiteral("Parent"));
        const auto p = parent ? refOf(*parent) : std::nullopt;
        if (!p) return {};
        auto e = make(*p);
        return e ? AXValue(AXElementRef(e)) : AXValue();
    }
    if (name == QLatin1String("AXFocusedUIElement")) return focusedElement();
    if (name == QLatin1String("AXValue")) {
        const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
        const QDBusMessage reply = call(textInterface, QStringLiteral("GetText"), {0, -1});
        if (ok(reply)) {
            const QString all = reply.arguments().at(0).toString();
            if (!all.isEmpty()) return all;
            // GTK 4 answers "" to an end of -1, and the text to an explicit end (which Qt 5
            // answers with "").
            const auto count = property(textInterface, QStringLiteral("CharacterCount"));
            if (!count || count->toInt() <= 0) return all;
            const QDBusMessage counted =
                call(textInterface, QStringLiteral("GetText"), {0, count->toInt()});
            return ok(counted) ? counted.arguments().at(0).toString() : all;
        }
        const auto v =
            property(QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue"));
        return v ? AXValue(QString::number(v->toDouble())) : AXValue();
    }
    if (name == QLatin1String("AXMenuItemCmdChar") ||
        name == QLatin1String("AXMenuItemCmdModifiers")) {
        const QDBusMessage reply =
            call(QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetKeyBinding"), {0});
        const auto shortcut =
            ok(reply) ? AtspiAccessibility::menuShortcut(reply.arguments().at(0).toString())
                      : std::nullopt;
        if (!shortcut) return {};
        return name == QLatin1String("AXMenuItemCmdChar") ? AXValue(shortcut->key)
                                                          : AXValue(shortcut->modifiers);
    }
    if (name == QLatin1String("AXDefaultButton") || name == QLatin1String("AXCancelButton")) {
        const auto e = button(name == QLatin1String("AXDefaultButton"));
        return e ? AXValue(AXElementRef(e)) : AXValue();
    }
    if (name == QLatin1String("AXDocument")) {
        const QDBusMessage reply =
            call(QStringLiteral("org.a11y.atspi.Document"), QStringLiteral("GetAttributeValue"),
                 {QStringLiteral("DocURL")});
        return ok(reply) && !reply.arguments().at(0).toString().isEmpty()
                   ? AXValue(reply.arguments().at(0).toString())
                   : AXValue();
    }
    if (m_kind == Kind::application) {
        if (name == QLatin1String("AXFocusedWindow")) {
            auto w = focusedWindow();
            return w ? AXValue(AXElementRef(w)) : AXValue();
        }
        if (name == QLatin1String("AXMainWindow")) {
            auto w = mainWindow();
            return w ? AXValue(AXElementRef(w)) : AXValue();
        }
        if (name == QLatin1String("AXMenuBar")) {
            auto w = mainWindow();
            auto bar =
                w ? w->find([](uint r, quint64, const AtspiElement &) { return r == roleMenuBar; },
                            200)
                  : nullptr;
            return bar ? AXValue(AXElementRef(bar)) : AXValue();
        }
    }
    return {};
}

bool AtspiElement::setAttribute(const QString &name, const QString &value)
{
    if (name != QLatin1String("AXValue")) return false;
    const QDBusMessage reply = call(QStringLiteral("org.a11y.atspi.EditableText"),
                                    QStringLiteral("SetTextContents"), {value});
    return ok(reply) && reply.arguments().at(0).toBool();
}

bool AtspiElement::performAction(const QString &action)
{
    const bool press = action == QLatin1String("AXPress");
    // Other than the product's press, only the toolkit's own action of that name.
    if (!press && action.startsWith(QLatin1String("AX"))) return false;
    const QString iface = QStringLiteral("org.a11y.atspi.Action");
    const auto count = property(iface, QStringLiteral("NActions"));
    const int n = count ? count->toInt() : 0;
    if (n <= 0) return false;
    int chosen = press ? 0 : -1;
    for (int i = 0; i < n; ++i) {
        const QDBusMessage reply = call(iface, QStringLiteral("GetName"), {i});
        const QString actionName =
            ok(reply) ? reply.arguments().at(0).toString().toLower() : QString();
        if (!press) {
            if (actionName == action.toLower()) {
                chosen = i;
                break;
            }
            continue;
        }
        if (actionName == QLatin1String("click") || actionName == QLatin1String("press") ||
            actionName == QLatin1String("activate") || actionName == QLatin1String("toggle") ||
            actionName == QLatin1String("jump")) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0) return false;
    const QDBusMessage reply = call(iface, QStringLiteral("DoAction"), {chosen});
    return ok(reply) && reply.arguments().at(0).toBool();
}

} // namespace

AtspiAccessibility::AtspiAccessibility() : d(std::make_shared<Impl>()) {}

AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::isTrusted()
{
    const QDBusMessage reply = Impl::statusCall(
        QStringLiteral("Get"), {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    if (!reply.arguments().at(0).value<QDBusVariant>().variant().toBool()) return false;
    return d->connection().has_value();
}

void AtspiAccessibility::requestTrust()
{
    Impl::statusCall(QStringLiteral("Set"),
                     {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                      QVariant::fromValue(QDBusVariant(true))});
}

AXElementRef AtspiAccessibility::systemWide()
{
    return std::make_shared<AtspiElement>(d, Ref{kRegistry, kRootPath},
                                          AtspiElement::Kind::systemWide, defaultTimeoutMs);
}

AXElementRef AtspiAccessibility::application(qint32 pid)
{
    if (pid <= 0) return nullptr;
    for (const Ref &app : d->applications(defaultTimeoutMs)) {
        if (d->pidOf(app.bus, defaultTimeoutMs) == pid)
            return std::make_shared<AtspiElement>(d, app, AtspiElement::Kind::application,
                                                  defaultTimeoutMs);
    }
    return nullptr;
}

std::optional<AtspiAccessibility::MenuShortcut>
AtspiAccessibility::menuShortcut(const QString &binding)
{
    // GTK gives "mnemonic;sequence;shortcut"; Qt gives the shortcut alone.
    const QStringList parts = binding.split(QLatin1Char(';'));
    QString shortcut = (parts.size() >= 3 ? parts.at(2) : parts.value(0)).trimmed();
    if (shortcut.isEmpty()) return std::nullopt;
    bool ctrl = false, shift = false, alt = false, super = false;
    const auto modifier = [&](const QString &name) {
        const QString m = name.toLower();
        ctrl |= m == QLatin1String("control") || m == QLatin1String("primary") ||
                m == QLatin1String("ctrl");
        shift |= m == QLatin1String("shift");
        alt |= m == QLatin1String("alt") || m == QLatin1String("mod1");
        super |= m == QLatin1String("super") || m == QLatin1String("meta");
    };
    QString key;
    if (shortcut.startsWith(QLatin1Char('<'))) {
        while (shortcut.startsWith(QLatin1Char('<'))) {
            const qsizetype end = shortcut.indexOf(QLatin1Char('>'));
            if (end < 0) return std::nullopt;
            modifier(shortcut.mid(1, end - 1));
            shortcut = shortcut.mid(end + 1);
        }
        key = shortcut;
    } else {
        // "Ctrl++" ends in the key "+".
        const bool plusKey =
            shortcut.endsWith(QLatin1String("++")) || shortcut == QLatin1String("+");
        const QStringList items =
            (plusKey ? shortcut.chopped(1) : shortcut).split(QLatin1Char('+'), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i + (plusKey ? 0 : 1) < items.size(); ++i)
            modifier(items.at(i));
        key = plusKey ? QStringLiteral("+") : items.value(items.size() - 1);
    }
    if (key.isEmpty()) return std::nullopt;
    return MenuShortcut{key.toUpper(),
                        (shift ? 1 : 0) | (alt ? 2 : 0) | (super ? 4 : 0) | (ctrl ? 0 : 8)};
}

QString AtspiAccessibility::toolkitName(qint32 pid)
{
    for (const Ref &app : d->applications(defaultTimeoutMs)) {
        if (d->pidOf(app.bus, defaultTimeoutMs) != pid) continue;
        QDBusMessage m =
            QDBusMessage::createMethodCall(app.bus, app.path, kProperties, QStringLiteral("Get"));
        m.setArguments(
            {QStringLiteral("org.a11y.atspi.Application"), QStringLiteral("ToolkitName")});
        const auto c = d->connection();
        if (!c) return {};
        const QDBusMessage reply = c->call(m, QDBus::Block, 500);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            return reply.arguments().at(0).value<QDBusVariant>().variant().toString();
        return {};
    }
    return {};
}

QString AtspiAccessibility::toolkitLabel(qint32 pid)
{
    for (const Ref &app : d->applications(defaultTimeoutMs)) {
        if (d->pidOf(app.bus, defaultTimeoutMs) == pid)
            return atspi::toolkitLabel(d->toolkitOf(app.bus, 500));
    }
    return {};
}

void AtspiAccessibility::setActiveWindowSource(
    std::function<std::optional<atspi::ActiveWindow>()> source)
{
    std::lock_guard lock(d->mutex);
    d->activeWindow = std::move(source);
}

} // namespace platform
