// The exception bridge.
#include "ExceptionBridge.h"

#include "EngineText.h"

#include "korvanel/foundation/Exceptions.h"

#include <cxxabi.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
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

// The engine's own exception class, as the C++ run time names its type.
constexpr std::string_view kEngineExceptionType = "10CException";
// What a C++ throw is called among structured exceptions; parameter 1 is the thrown object.
constexpr uint32_t kCppThrowCode = 0xE06D7363;

// The thrown object an exception pointer holds (the C++ library keeps exactly that pointer).
const void* ThrownObject(const std::exception_ptr& exception) {
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    const void* object = nullptr;
    std::memcpy(&object, &exception, sizeof object);
    return object;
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
        const std::type_info* type = abi::__cxa_current_exception_type();
        if (type != nullptr && type->name() == kEngineExceptionType) {
            // The engine knows its own exceptions by address and keeps their whole record.
            KvExceptionRecord record{};
            record.code = kCppThrowCode;
            record.flags = 1;
            record.parameterCount = 3;
            record.parameters[1] = reinterpret_cast<uintptr_t>(ThrownObject(exception));
            ExceptionHandlerAddFromSEH(handler, &record);
            ExceptionHandlerShowException(handler, static_cast<uint32_t>(gettid()));
            return;
        }
        // Neither a standard nor an engine exception: its type is named, its message is empty.
        typeName = Demangled(type);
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
