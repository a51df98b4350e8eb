#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace Velmora {

/// Starts a flow from a place that cannot await it (a click, a route's hook, a timer). The flow
/// runs on by itself; a failure that escapes it becomes an error toast titled `failureTitle`
/// instead of vanishing with the task.
///
///     connect(button, &QPushButton::clicked, this, [this] { detach(m_workspace->runApi()); });
void detach(QCoro::Task<> task, QString failureTitle = {});
/// The same, with a failure handed to `report` (a program without toasts logs it).
void detach(QCoro::Task<> task, std::function<void(const QString& failure)> report);

} // namespace Velmora
