/*
 * Runs the studio's start-up coroutine; an exception it throws is printed to stderr and ends the
 * application with code 1.
 */
#include "app.h"

#include "startup.h"

#include <QCoreApplication>
#include <QMainWindow>

#include <cstdio>
#include <exception>

namespace Velmora {

namespace {

QCoro::Task<> run(QMainWindow& window)
{
    try {
        co_await Studio::start(window);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Velmora could not start: %s\n", error.what());
        // Queued: the event loop may not be running yet.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    }
}

} // namespace

void startStudio(QMainWindow& window)
{
    // Not awaited: this returns at the first suspension, and the sequence goes on in the event
    // loop.
    run(window);
}

const char* studioVersion()
{
    return VELMORA_VERSION;
}

} // namespace Velmora
