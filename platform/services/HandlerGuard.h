// SPDX-License-Identifier: GPL-3.0-or-later
// Handlers are connected through this guard: an exception that leaves a slot is undefined
// behaviour in Qt, so the guard catches it at the handler, reports it once through Dialogs and
// lets the signal return normally, leaving the window usable.
#pragma once

#include <QWidget>

#include <exception>

namespace HandlerGuard {

// Shows the general error report for what `run` threw, over `window`.
void report(QWidget *window, const std::exception_ptr &thrown);

// Runs `work`, reporting anything it throws.
template <typename Work> void run(QWidget *window, Work &&work)
{
    try {
        work();
    } catch (...) {
        report(window, std::current_exception());
    }
}

} // namespace HandlerGuard

// A slot that calls `handler` on `receiver` inside the guard; connect it in place of the handler:
// connect(OSaveBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::OSaveBtnClick)).
// It takes the handler's own parameters, so Qt passes on as many of the signal's as it needs.
template <typename Receiver, typename Class, typename... Args>
auto guarded(Receiver *receiver, void (Class::*handler)(Args...))
{
    return [receiver, handler](Args... args) {
        HandlerGuard::run(receiver, [&] { (receiver->*handler)(args...); });
    };
}
