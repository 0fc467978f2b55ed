// The exception bridge.
#include "ExceptionBridge.h"

#include "EngineText.h"

#include "korvanel/foundation/Exceptions.h"

#include <cxxabi.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace velquist {

namespace {

ExceptionBridge* gBridge = nullptr;

QString Demangled(const std::type_info* type) {
    if (type == nullptr)
        return QStringLiteral("unknown");
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
}

} // namespace

ExceptionBridge::ExceptionBridge() : handler_(ExceptionHandlerGet()) { gBridge = this; }

ExceptionBridge::~ExceptionBridge() {
    if (gBridge == this)
        gBridge = nullptr;
    handler_ = nullptr;
}

ExceptionBridge* ExceptionBridge::Current() { return gBridge; }

void ExceptionBridge::RecordAndShow(std::exception_ptr exception) {
    auto* handler = static_cast<KvExceptionHandler*>(handler_);
    if (handler == nullptr || !exception)
        return;
    QString typeName, message;
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        typeName = Demangled(&typeid(e));
        message = QString::fromUtf8(e.what());
    } catch (...) {
        // Not an exception class of the library: its type is named, its message is empty.
        typeName = Demangled(abi::__cxa_current_exception_type());
    }
    const StrW type = Borrow(typeName);
    const StrW text = Borrow(message);
    ExceptionHandlerAddRecord(handler, &type, &text);
    ExceptionHandlerShowException(handler, static_cast<uint32_t>(gettid()));
}

bool VelquistApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (ExceptionBridge* bridge = ExceptionBridge::Current())
            bridge->RecordAndShow(std::current_exception());
        else
            throw;
    }
    return false;
}

} // namespace velquist
