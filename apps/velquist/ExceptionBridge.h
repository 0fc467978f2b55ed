// Hands the program's exceptions to the engine's exception handler: each one that reaches the event
// loop is recorded with its class name and message and shown by the engine.
#pragma once

#include <QApplication>

#include <exception>

namespace velquist {

class ExceptionBridge {
public:
    // Takes the engine's handler; a null handler makes the bridge do nothing.
    ExceptionBridge();
    ~ExceptionBridge();
    ExceptionBridge(const ExceptionBridge&) = delete;
    ExceptionBridge& operator=(const ExceptionBridge&) = delete;

    static ExceptionBridge* Current();
    // Records the exception being handled (call inside a catch block) and shows it.
    void RecordAndShow(std::exception_ptr exception);

private:
    void* handler_;
};

// The application object: exceptions leaving an event handler pass through the bridge.
class VelquistApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace velquist
