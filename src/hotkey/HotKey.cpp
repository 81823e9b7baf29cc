/*
 * Ties each system-wide key combination to a handler through a numeric id that is never reused.
 * The constructor makes sure the event handler is installed, registers with the platform and files
 * the handler under the id; a key press comes back as signature and id, is looked up and is queued
 * on the main queue. Suspending gives up only the platform's handle, so resuming can register
 * again under the same id. The file-level tables are shared by all instances and have no lock.
 */
#include "hotkey/HotKey.h"

#include "app/Log.h"
#include "platform/Dispatch.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/KeyEvents.h"
#include "platform/Keyboard.h"
#include "platform/Services.h"

#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <vector>

bool HotKey::primaryUnavailable = false;

namespace {

// Starts at 1 because 0 means "no id" in m_hotKeyID. After 4294967295 is handed out the counter
// wraps to 0, which the next caller takes as exhausted.
quint32 nextID = 1;
bool handlerInstalled = false; // the platform's handler, once installed, stays for the process
// Keyed by id rather than by instance, so an event that arrives after its HotKey is gone finds no
// entry instead of a dangling pointer.
std::map<quint32, HotKey::Handler> registry;
std::set<HotKey *> live; // instances holding a registration, for suspendAll

// Names of keys that type no printable character, in the order the table is built.
const std::vector<std::pair<int, QString>> &specialKeys()
{
    static const std::vector<std::pair<int, QString>> table = {
        {36, QStringLiteral("\u21A9")},   {48, QStringLiteral("\u21E5")},
        {49, QStringLiteral("Space")},    {51, QStringLiteral("\u232B")},
        {53, QStringLiteral("\u238B")},   {117, QStringLiteral("\u2326")},
        {115, QStringLiteral("\u2196")},  {119, QStringLiteral("\u2198")},
        {116, QStringLiteral("\u21DE")},  {121, QStringLiteral("\u21DF")},
        {123, QStringLiteral("\u2190")},  {124, QStringLiteral("\u2192")},
        {126, QStringLiteral("\u2191")},  {125, QStringLiteral("\u2193")},
        {76, QStringLiteral("\u2324")},   {114, QStringLiteral("?\u20DD")},
        {122, QStringLiteral("F1")},      {120, QStringLiteral("F2")},
        {99, QStringLiteral("F3")},       {118, QStringLiteral("F4")},
        {96, QStringLiteral("F5")},       {97, QStringLiteral("F6")},
        {98, QStringLiteral("F7")},       {100, QStringLiteral("F8")},
        {101, QStringLiteral("F9")},      {109, QStringLiteral("F10")},
        {103, QStringLiteral("F11")},     {111, QStringLiteral("F12")},
        {105, QStringLiteral("F13")},     {107, QStringLiteral("F14")},
        {113, QStringLiteral("F15")},     {106, QStringLiteral("F16")},
        {64, QStringLiteral("F17")},      {79, QStringLiteral("F18")},
        {80, QStringLiteral("F19")},      {90, QStringLiteral("F20")},
    };
    return table;
}

// Empty when there is no keyboard service or the code exceeds 16 bits. Without the range check the
// cast would wrap: 65582 would become 46 and be shown as the M key.
QString translate(quint32 keyCode)
{
    platform::Keyboard *keyboard = platform::services().keyboard;
    if (!keyboard || keyCode > std::numeric_limits<quint16>::max())
        return {};
    return keyboard->translate(quint16(keyCode), platform::Keyboard::Layout::current);
}

// The table goes first, then the current layout, then the bare number, so the name is never empty:
// a code 200 that nothing translates becomes "Key 200".
QString keyName(quint32 keyCode)
{
    for (const auto &[code, name] : specialKeys())
        if (quint32(code) == keyCode)
            return name;
    const QString translated = translate(keyCode);
    if (!translated.isEmpty())
        return translated.toUpper();
    return QStringLiteral("Key ") + QString::number(keyCode);
}

} // namespace

HotKey::Registrar HotKey::defaultRegistrar()
{
    // The service is looked up at each call rather than captured, so a registration repeated by
    // resumeAll uses the registrar in place at that time.
    return [](quint32 keyCode, quint32 modifiers, quint32 id) -> std::pair<qint32, std::optional<quint64>> {
        platform::HotKeyRegistrar *registrar = platform::services().hotKeyRegistrar;
        if (!registrar)
            return {platform::HotKeyRegistrar::unavailable, std::nullopt};
        const auto result = registrar->registerHotKey(keyCode, modifiers, signature, id);
        return {result.status, result.handle};
    };
}

// Succeeds at once when already installed. A failure leaves handlerInstalled false, so the next
// registration or test tries again.
qint32 HotKey::installHandlerIfNeeded()
{
    if (handlerInstalled)
        return 0;
    platform::HotKeyRegistrar *registrar = platform::services().hotKeyRegistrar;
    const qint32 status = registrar ? registrar->installHandler(&HotKey::handleHotKeyEvent)
                                    : platform::HotKeyRegistrar::unavailable;
    if (status != 0) {
        Log::write(QStringLiteral("hotkey: InstallEventHandler failed (%1)").arg(status));
        return status;
    }
    handlerInstalled = true;
    return 0;
}

HotKey::HotKey(quint32 keyCode, quint32 modifiers, Registrar registrar, Handler handler)
{
    if (nextID == 0) {
        // Every id up to the largest has been handed out; reusing one could run the wrong handler.
        std::abort();
    }
    // The id is spent even if the registration fails, so a failed attempt leaves a gap in the
    // sequence.
    const quint32 id = nextID++;
    qint32 status = installHandlerIfNeeded();
    if (status == 0) {
        std::optional<quint64> handle;
        if (registrar)
            std::tie(status, handle) = registrar(keyCode, modifiers, id);
        else
            status = platform::HotKeyRegistrar::unavailable;
        // Success needs both status 0 and a handle. A registrar answering 0 without a handle
        // leaves status() at 0 too, so isRegistered() is the one to ask.
        if (status == 0 && handle) {
            m_isRegistered = true;
            m_hotKeyRef = handle;
            m_hotKeyID = id;
            m_keyCode = keyCode;
            m_modifiers = modifiers;
            m_registrar = std::move(registrar);
            registry[id] = std::move(handler);
            live.insert(this);
            return;
        }
    }
    m_status = status;
    Log::write(QStringLiteral("hotkey: could not register ") + displayString(keyCode, modifiers) +
               QStringLiteral(" (status ") + QString::number(status) + QLatin1Char(')'));
}

HotKey::~HotKey() { unregister(); }

// Also 0 when no handle is held, as while suspended or after unregister.
qint32 HotKey::lateRefusal() const
{
    platform::HotKeyRegistrar *registrar = platform::services().hotKeyRegistrar;
    return registrar && m_hotKeyRef ? registrar->refusal(*m_hotKeyRef) : 0;
}

// Can be called repeatedly, as the destructor does after an explicit call. Leaving the live set
// keeps suspendAll and resumeAll from following a dead pointer. A suspended instance has no handle
// to give back, but its handler is still removed.
void HotKey::unregister()
{
    live.erase(this);
    m_suspended = false;
    if (m_hotKeyRef) {
        if (platform::HotKeyRegistrar *registrar = platform::services().hotKeyRegistrar)
            registrar->unregisterHotKey(*m_hotKeyRef);
        m_hotKeyRef.reset();
    }
    if (m_hotKeyID != 0) {
        registry.erase(m_hotKeyID);
        m_hotKeyID = 0;
    }
}

bool HotKey::canRegister(quint32 keyCode, quint32 modifiers)
{
    if (nextID == 0) std::abort(); // as in the constructor: no id is reused
    // The test gets an id of its own but no registry entry, so an event carrying that id would be
    // answered as not handled.
    const quint32 id = nextID++;
    qint32 status = installHandlerIfNeeded();
    if (status == 0) {
        platform::HotKeyRegistrar *registrar = platform::services().hotKeyRegistrar;
        status = registrar ? registrar->testHotKey(keyCode, modifiers, signature, id)
                           : platform::HotKeyRegistrar::unavailable;
    }
    if (status == 0) return true;
    Log::write(QStringLiteral("hotkey: could not register ") + displayString(keyCode, modifiers) +
               QStringLiteral(" (status ") + QString::number(status) + QLatin1Char(')'));
    return false;
}

bool HotKey::canRegister(quint32 keyCode, quint32 modifiers, Registrar registrar)
{
    // The probe's constructor does the registering and logs any failure; the empty handler is
    // never called because handleHotKeyEvent checks for it.
    HotKey probe(keyCode, modifiers, std::move(registrar), Handler());
    const bool registered = probe.isRegistered();
    probe.unregister();
    return registered;
}

void HotKey::suspendAll()
{
    platform::HotKeyRegistrar *registrar = platform::services().hotKeyRegistrar;
    for (HotKey *key : live) {
        if (key->m_suspended || !key->m_hotKeyRef) continue;
        // Calling unregister() here would erase from the set being iterated and drop the handler
        // that resumeAll relies on.
        if (registrar) registrar->unregisterHotKey(*key->m_hotKeyRef);
        key->m_hotKeyRef.reset();
        key->m_suspended = true;
    }
}

void HotKey::resumeAll()
{
    for (HotKey *key : live) {
        if (!key->m_suspended) continue;
        // Cleared before the attempt, so a registration that fails here is not tried again by a
        // later resumeAll.
        key->m_suspended = false;
        if (!key->m_registrar) continue;
        const auto [status, handle] =
            key->m_registrar(key->m_keyCode, key->m_modifiers, key->m_hotKeyID);
        if (status == 0 && handle) {
            key->m_hotKeyRef = handle;
            continue;
        }
        // Someone took the combination while it was released: the registration is lost.
        key->m_isRegistered = false;
        key->m_status = status;
        Log::write(QStringLiteral("hotkey: could not register ") +
                   displayString(key->m_keyCode, key->m_modifiers) + QStringLiteral(" (status ") +
                   QString::number(status) + QLatin1Char(')'));
    }
}

qint32 HotKey::handleHotKeyEvent(quint32 eventSignature, quint32 id)
{
    if (eventSignature != signature)
        return platform::HotKeyRegistrar::eventNotHandled;
    auto it = registry.find(id);
    if (it == registry.end())
        return platform::HotKeyRegistrar::eventNotHandled;
    // Copied because the block runs later, when the registry entry may be gone. A press already
    // queued therefore still runs its handler after unregister().
    Handler handler = it->second;
    if (platform::Dispatch *dispatch = platform::services().dispatch)
        dispatch->main().async([handler] {
            if (handler)
                handler();
        });
    return 0;
}

// The symbols come in a fixed order whatever the bits' values: modifiers 0x0900 with key code 49
// give ⌥⌘Space.
QString HotKey::displayString(quint32 keyCode, quint32 modifiers)
{
    QString text;
    if (modifiers & control)
        text += QStringLiteral("\u2303");
    if (modifiers & option)
        text += QStringLiteral("\u2325");
    if (modifiers & shift)
        text += QStringLiteral("\u21E7");
    if (modifiers & command)
        text += QStringLiteral("\u2318");
    return text + keyName(keyCode);
}

// Bits are mapped one by one because the two sets use different values; other flags are dropped.
// Command with Shift gives 0x0300.
quint32 HotKey::carbonModifiers(quint64 flags)
{
    quint32 bits = 0;
    if (flags & platform::flagCommand)
        bits |= command;
    if (flags & platform::flagOption)
        bits |= option;
    if (flags & platform::flagControl)
        bits |= control;
    if (flags & platform::flagShift)
        bits |= shift;
    return bits;
}

// Modifiers without a counterpart, such as Qt::KeypadModifier, are dropped.
quint32 HotKey::carbonModifiers(Qt::KeyboardModifiers modifiers)
{
    quint32 bits = 0;
    if (modifiers & Qt::MetaModifier)
        bits |= command;
    if (modifiers & Qt::AltModifier)
        bits |= option;
    if (modifiers & Qt::ControlModifier)
        bits |= control;
    if (modifiers & Qt::ShiftModifier)
        bits |= shift;
    return bits;
}

// Nothing is unregistered with the platform, and ids start over. No HotKey should outlive this
// call: an old one with id 1 would, when destroyed, remove the handler of the new id 1.
void HotKey::resetForTesting()
{
    nextID = 1;
    handlerInstalled = false;
    registry.clear();
    live.clear();
    primaryUnavailable = false;
}
